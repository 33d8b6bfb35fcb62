// The player: its store, the playback controller and what the frame mounts.

export { AudioProvider } from "./AudioProvider";
export type { AudioProviderProps } from "./AudioProvider";
export { AudioEngineContext, useAudioEngine, useTogglePlayback } from "./audioEngineContext";
export type { AudioEngineValue } from "./audioEngineContext";
export { playerStore, usePlayerStore } from "./playerStore";
export type { PlaybackContext, PlayerState, QueueItem, RepeatMode, ShuffleMode } from "./store";
export { installPlayerNotices } from "./notices";
export { startDesktopMedia } from "./desktopMedia";
export { getSoundSettingsStore } from "./soundSettings";
