// The player's hold on the signed-in frame: while the layout is mounted, the
// player's full-screen toggle goes through desktop fullscreen.

import { useEffect } from "react";
import { bindDesktopFullScreen, getCrossfadeEngine, playerStore } from "../features/player";
import type { ShortcutPlayer } from "../features/shortcuts";

/** While the calling component is mounted, the player's full-screen toggle goes through desktop fullscreen. */
export function useDesktopFullScreenView(): void {
  useEffect(() => bindDesktopFullScreen(playerStore), []);
}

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
