// The player as the frame's keyboard shortcuts reach it.

import { getCrossfadeEngine, playerStore } from "../features/player";
import type { ShortcutPlayer } from "../features/shortcuts";

/** The player as the keyboard shortcuts reach it. */
export function playerShortcutTarget(): ShortcutPlayer {
  const state = () => playerStore.getState();
  return {
    currentTrackId: () => state().nowPlaying?.id ?? null,
    positionMs: () => state().progress,
    durationMs: () => state().duration,
    volume: () => state().volume,
    isMuted: () => state().isMuted,
    togglePlayback: () => {
      // Resuming builds the audio context within the key press, as the Play button does.
      if (!state().isPlaying) void getCrossfadeEngine().ensureContext().catch(() => {});
      state().togglePlayback();
    },
    next: () => state().next(),
    previous: () => state().previous(),
    seek: (positionMs) => state().seek(positionMs),
    setVolume: (volume) => state().setVolume(volume),
    toggleMute: () => state().toggleMute(),
    toggleShuffle: () => state().toggleShuffle(),
    cycleRepeatMode: () => state().cycleRepeatMode(),
    toggleFullScreen: () => state().toggleFullScreen(),
  };
}
