// The player: its store, the playback controller and what the frame mounts.

export { AudioProvider } from "./AudioProvider";
export type { AudioProviderProps } from "./AudioProvider";
export { AudioEngineContext, useAudioEngine, useTogglePlayback } from "./audioEngineContext";
export type { AudioEngineValue } from "./audioEngineContext";
export { jamBinding, playerStore, usePlayerStore } from "./playerStore";
export type { JamBindingApi, JamCommand } from "./jam";
export { createPlayerStore } from "./store";
export type { PlaybackContext, PlaybackContextType, PlayerState, QueueItem, QueueSource, RepeatMode, ShuffleMode } from "./store";
export { installPlayerNotices } from "./notices";
export { startDesktopMedia } from "./desktopMedia";
export { getSoundSettingsStore } from "./soundSettings";
export { playLoggedStore } from "./playReports";
export { EqualizerPanel, FullScreenPlayer, MiniPlayerView, prefetchPlayerViews } from "./lazyViews";
export { connectPlayerLibrary } from "./libraryLinks";
export { followAccountPreferences, preferencesInForce } from "./accountPreferences";
export type { PlayerLibraryLinks } from "./libraryLinks";
export { getCrossfadeEngine } from "./engine";
export { PlayerBar } from "./PlayerBar";
export { QueuePanel } from "./QueuePanel";
export { NowPlayingPanel } from "./NowPlayingPanel";
export { PlayerSlotsProvider } from "./slots";
export type { PlayerSlots, QueueTrackRowProps, RemotePlaybackStripProps } from "./slots";
export { isSameTrack } from "./trackIds";
export { PLAYER_ERROR_MESSAGES } from "./recovery";
export { warmStreamUrl } from "./streams";
export { canControlPlayback } from "./viewRules";
