// The browser's media session: what the web view's own media controls show
// (title, artwork, position) and its buttons, which act through the store.

import { resolveArtworkUrl } from "../../api/images";
import type { PlayerState } from "./store";

/** What is used of the browser's media session. */
export interface MediaSessionLike {
  metadata: unknown;
  playbackState: "none" | "paused" | "playing";
  setActionHandler(action: string, handler: ((details: { seekTime?: number }) => void) | null): void;
  setPositionState?(state: { duration: number; position: number; playbackRate: number }): void;
}

export interface MediaSessionDeps {
  session: MediaSessionLike;
  /** Builds the session's metadata record (the browser's MediaMetadata). */
  makeMetadata: (init: MediaMetadataInit) => unknown;
}

interface WatchedStore {
  getState(): PlayerState;
  subscribe(listener: (state: PlayerState, previous: PlayerState) => void): () => void;
}

const ACTIONS = ["play", "pause", "nexttrack", "previoustrack", "seekto"] as const;

/** The page's media session, or null where the browser has none. */
export function browserMediaSession(): MediaSessionDeps | null {
  if (typeof navigator === "undefined" || !("mediaSession" in navigator) || typeof MediaMetadata === "undefined") {
    return null;
  }
  return {
    session: navigator.mediaSession as unknown as MediaSessionLike,
    makeMetadata: (init) => new MediaMetadata(init),
  };
}

export function metadataInit(track: NonNullable<PlayerState["nowPlaying"]>): MediaMetadataInit {
  return {
    title: track.title,
    artist: track.artists.map((a) => a.name).join(", "),
    album: track.albumTitle ?? "",
    artwork: track.artworkUrl ? [{ src: String(resolveArtworkUrl(track.artworkUrl, 512)), sizes: "512x512" }] : [],
  };
}

function stateKey(state: PlayerState): string {
  return `${state.isPlaying ? 1 : 0}|${Math.round(state.duration)}|${Math.floor(state.progress / 1000)}`;
}

/** Feeds the session from the store and hands its actions to the store; returns the stop. */
export function startMediaSession(store: WatchedStore, deps: MediaSessionDeps): () => void {
  const { session } = deps;
  let lastTrack: PlayerState["nowPlaying"] | undefined;
  let lastKey: string | null = null;

  const sync = (state: PlayerState) => {
    if (state.nowPlaying !== lastTrack) {
      lastTrack = state.nowPlaying;
      try {
        session.metadata = state.nowPlaying === null ? null : deps.makeMetadata(metadataInit(state.nowPlaying));
      } catch {
        // A refused metadata record leaves the last one.
      }
    }
    const key = stateKey(state);
    if (key === lastKey) return;
    lastKey = key;
    session.playbackState = state.isPlaying ? "playing" : "paused";
    if (state.duration > 0 && typeof session.setPositionState === "function") {
      try {
        session.setPositionState({
          duration: state.duration / 1000,
          position: Math.min(state.progress, state.duration) / 1000,
          playbackRate: 1,
        });
      } catch {
        // Position state is a hint; a refused one is ignored.
      }
    }
  };

  const handlers: Record<(typeof ACTIONS)[number], (details: { seekTime?: number }) => void> = {
    play: () => store.getState().resume(),
    pause: () => store.getState().pause(),
    nexttrack: () => store.getState().next(),
    previoustrack: () => store.getState().previous(),
    seekto: (details) => {
      const seconds = details?.seekTime;
      if (typeof seconds === "number" && Number.isFinite(seconds)) store.getState().seek(Math.round(seconds * 1000));
    },
  };
  for (const action of ACTIONS) {
    try {
      session.setActionHandler(action, handlers[action]);
    } catch {
      // An action the browser does not know is skipped.
    }
  }

  sync(store.getState());
  const unsubscribe = store.subscribe((state) => sync(state));
  return () => {
    unsubscribe();
    for (const action of ACTIONS) {
      try {
        session.setActionHandler(action, null);
      } catch {
        // Nothing to remove.
      }
    }
  };
}
