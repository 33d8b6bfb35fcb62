// What the player's views read from the library feature: the shared read
// cache (artist details, lyrics, track recommendations) and the liked state.
// The composition root connects the library's own functions at start; until
// then the views show these reads as unavailable and like buttons as busy.

import type { ArtistDetail, LyricLine, Track } from "../../api/contracts";

export interface TrackLikeState {
  liked: boolean | undefined;
  busy: boolean;
  toggle: () => void;
}

export interface PlayerLibraryLinks {
  /** Lyrics of a track; null when it has none; rejects when the read fails. */
  loadSyncedLyrics(trackId: string): Promise<{ synced: boolean; lines: LyricLine[] } | null>;
  /** An artist's details; null when they cannot be had. */
  loadArtistDetail(artistId: string): Promise<ArtistDetail | null>;
  /** Songs recommended for a track. */
  loadTrackRecommendations(trackId: string, count: number): Promise<Track[]>;
  /** A like button's state (a hook: the liked mark is looked up while mounted). */
  useTrackLike(trackId: string | null | undefined): TrackLikeState;
}

const unconnected: PlayerLibraryLinks = {
  loadSyncedLyrics: () => Promise.reject(new Error("Lyrics unavailable")),
  loadArtistDetail: () => Promise.resolve(null),
  loadTrackRecommendations: () => Promise.resolve([]),
  useTrackLike: () => ({ liked: undefined, busy: true, toggle: () => {} }),
};

let links: PlayerLibraryLinks = unconnected;

/** Connects the library's reads (before the first render); answers the function that disconnects them. */
export function connectPlayerLibrary(given: PlayerLibraryLinks): () => void {
  links = given;
  return () => {
    if (links === given) links = unconnected;
  };
}

export function playerLibrary(): PlayerLibraryLinks {
  return links;
}
