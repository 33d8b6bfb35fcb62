// The player and the library as the frame's keyboard shortcuts reach them.

import { likeTrack, useLibraryStore } from "../features/library";
import { getCrossfadeEngine, playerStore } from "../features/player";
import { connectShortcutTargets, type ShortcutLikes, type ShortcutPlayer } from "../features/shortcuts";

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

/** The library's likes as the like shortcut reaches them. */
export function likesShortcutTarget(): ShortcutLikes {
  return {
    toggleLike: async (trackId) => {
      const answer = await likeTrack(trackId);
      return answer.ok ? { ok: true, liked: answer.isLiked } : { ok: false };
    },
  };
}

/** The shortcuts' targets in the signed-in frame; answers the disconnection. */
export function connectFrameShortcuts(): () => void {
  return connectShortcutTargets({
    player: playerShortcutTarget(),
    likes: likesShortcutTarget(),
    setLibraryFilter: (filter) => useLibraryStore.getState().setFilter(filter),
  });
}
