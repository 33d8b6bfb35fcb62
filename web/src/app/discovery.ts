// Joins discovery to the rest: the collection pieces' "Go to … radio" entries
// start stations (the radio module loads when a station is first started), and
// the keyboard shortcuts reach the library's filter and liked marks.

import type { RadioSeedType } from "../api/contracts";
import { connectCollectionLinks } from "../components/collection";
import { setLiked, toggleLikedTrack, useLibraryStore, useLikesStore } from "../features/library";
import { connectShortcutTargets } from "../features/shortcuts";

export function connectRadio(): void {
  connectCollectionLinks({
    startRadio: (seedType: RadioSeedType, seedId: string) => import("../features/radio").then((radio) => radio.startRadio(seedType, seedId)),
  });
}

/** Connects the library's filter and liked marks to the keyboard shortcuts; answers the disconnection. */
export function connectLibraryShortcuts(): () => void {
  return connectShortcutTargets({
    setLibraryFilter: (filter) => useLibraryStore.getState().setFilter(filter),
    likes: {
      isLiked: (trackId) => useLikesStore.getState().likes[trackId] === true,
      setLiked,
      toggleLikedTrack: async (trackId) => {
        const result = await toggleLikedTrack(trackId);
        return result.ok ? { ok: true, liked: result.isLiked } : { ok: false };
      },
    },
  });
}
