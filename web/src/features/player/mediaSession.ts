// The browser's media session: what the web view's own media controls show
// (title, artwork, position) and its buttons, which act through the store.

import { resolveArtworkUrl } from "../../api/images";
import type { VisibilitySource } from "./engine";
import type { PlayerState } from "./store";

/** What is used of the browser's media session. */
export interface MediaSessionLike {
  metadata: unknown;
  playbackState: "none" | "paused" | "playing";
  setActionHandler(action: string, handler: ((details: { seekTime?: number }) => void) | null): void;
  setPositionState?(state: { duration: number; position: number; playbackRate: number }): void;
}

/** The page's visibility, as the document tells it; the session stops listening when it stops. */
export type SessionPage = VisibilitySource & {
  removeEventListener(name: "visibilitychange", listener: () => void): void;
};

export interface MediaSessionDeps {
  session: MediaSessionLike;
  /** Builds the session's metadata record (the browser's MediaMetadata). */
  makeMetadata: (init: MediaMetadataInit) => unknown;
  /** The page whose visibility spares the position's refresh while hidden; without one it is always sent. */
  page?: SessionPage | null;
  /** A clock in milliseconds, for where a playing position is expected to stand. */
  now?: () => number;
}

/** How far the position may stand from where it was expected before a hidden page sends it again. */
export const POSITION_JUMP_MS = 1000;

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
    page: typeof document === "undefined" ? null : document,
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

/**
 * Feeds the session from the store and hands its actions to the store; returns the stop.
 *
 * The position state is sent at each whole second of progress while the page is seen. The browser works
 * out the position between two reports from the last one and its rate, so while the page is hidden it
 * is sent only when that reckoning no longer holds: a change of the playing state or of the length, or
 * a position more than POSITION_JUMP_MS from where the last report puts it (a seek, a new track, a
 * stall). Measured while a song plays in a hidden window, each report cost the web engine's main thread
 * about as much as all the rest of the page's work in that second. A hidden page is caught up at once
 * when it is shown again.
 */
export function startMediaSession(store: WatchedStore, deps: MediaSessionDeps): () => void {
  const { session } = deps;
  const page = deps.page ?? null;
  const now = deps.now ?? (() => performance.now());
  let lastTrack: PlayerState["nowPlaying"] | undefined;
  let lastKey: string | null = null;
  /** What the last report told, and when. */
  let sent: { isPlaying: boolean; duration: number; position: number; at: number } | null = null;

  const stillHolds = (state: PlayerState): boolean => {
    if (sent === null || sent.isPlaying !== state.isPlaying || sent.duration !== state.duration) return false;
    const expected = sent.position + (sent.isPlaying ? now() - sent.at : 0);
    return Math.abs(state.progress - expected) <= POSITION_JUMP_MS;
  };

  const sync = (state: PlayerState, force = false) => {
    if (state.nowPlaying !== lastTrack) {
      lastTrack = state.nowPlaying;
      try {
        session.metadata = state.nowPlaying === null ? null : deps.makeMetadata(metadataInit(state.nowPlaying));
      } catch {
        // A refused metadata record leaves the last one.
      }
    }
    const key = stateKey(state);
    if (key === lastKey && !force) return;
    lastKey = key;
    if (page !== null && page.visibilityState === "hidden" && stillHolds(state)) return;
    sent = { isPlaying: state.isPlaying, duration: state.duration, position: state.progress, at: now() };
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
  const shown = () => {
    if (page !== null && page.visibilityState === "visible") sync(store.getState(), true);
  };
  page?.addEventListener("visibilitychange", shown);
  return () => {
    unsubscribe();
    page?.removeEventListener("visibilitychange", shown);
    for (const action of ACTIONS) {
      try {
        session.setActionHandler(action, null);
      } catch {
        // Nothing to remove.
      }
    }
  };
}
