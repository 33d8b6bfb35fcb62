// The player's hold on the signed-in frame: while the layout is mounted, the
// player's full-screen toggle goes through desktop fullscreen.

import { useEffect } from "react";
import { attachFullScreenView, desktopFullScreenToggle, type FullScreenView } from "../desktop/window";
import { getCrossfadeEngine, playerStore } from "../features/player";
import type { ShortcutPlayer } from "../features/shortcuts";

/** Replaces the player's full-screen toggle for the life of the calling component. */
export function useDesktopFullScreenView(): void {
  useEffect(() => {
    const view: FullScreenView = {
      isOn: () => playerStore.getState().isFullScreen,
      setOn: (on) => playerStore.getState().setIsFullScreen(on),
    };
    const previous = playerStore.getState().toggleFullScreen;
    attachFullScreenView(view);
    playerStore.setState({ toggleFullScreen: desktopFullScreenToggle(view) });
    return () => {
      playerStore.setState({ toggleFullScreen: previous });
      attachFullScreenView(null);
    };
  }, []);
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
