// What the player's views take from the library feature: the liked state.
// (Lyrics, artist details and recommendations are read through the shared
// query cache.) The composition root connects the library's own hook at
// start; until then like buttons show as busy.

export interface TrackLikeState {
  liked: boolean | undefined;
  /** A toggle runs, or the unknown state is being looked up: a press is ignored. */
  busy: boolean;
  /** Answers whether the press started a toggle (none while busy or while the state is unknown). */
  toggle: () => boolean;
}

export interface PlayerLibraryLinks {
  /** A like button's state (a hook: the liked mark is looked up while mounted). */
  useTrackLike(trackId: string | null | undefined): TrackLikeState;
}

const unconnected: PlayerLibraryLinks = {
  useTrackLike: () => ({ liked: undefined, busy: true, toggle: () => false }),
};

let links: PlayerLibraryLinks = unconnected;

/** Connects the library's like state (before the first render); answers the function that disconnects them. */
export function connectPlayerLibrary(given: PlayerLibraryLinks): () => void {
  links = given;
  return () => {
    if (links === given) links = unconnected;
  };
}

export function playerLibrary(): PlayerLibraryLinks {
  return links;
}
