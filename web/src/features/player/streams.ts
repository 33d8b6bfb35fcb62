// Where a track's audio comes from: a downloaded copy, a stream URL cached
// for the page, one warmed ahead of a play, or a fresh lookup. Concurrent
// lookups of the same track share one request.

import { bestSourceUrl, type SongsResponse, type Track } from "../../api/contracts";
import type { Failure, Result } from "../../api/client";
import { fetchStreamSources } from "../../api/endpoints";
import { showPlayerNotice } from "./notices";
import { offlineAccess, offlineUri, type OfflineAccess } from "./offline";
import type { PlayerState } from "./store";
import { shortTrackId } from "./trackIds";

export const WARM_TTL_MS = 60_000;
export const OFFLINE_NOTHING_NEXT_NOTICE = "Offline Mode is on: nothing next in the queue is downloaded.";

/** A failed song lookup; `status` is the answer's status code (0 when none came). */
export class SongLookupError extends Error {
  readonly status: number;
  readonly code: string;

  constructor(failure: Failure) {
    const status = typeof failure.httpStatus === "number" ? failure.httpStatus : 0;
    super(status > 0 ? `Song lookup failed: ${status}` : failure.message);
    this.name = "SongLookupError";
    this.status = status;
    this.code = failure.code;
  }
}

export interface PlayerStoreAccess {
  getState(): PlayerState;
  setState(patch: Partial<PlayerState>): void;
}

export interface StreamResolverDeps {
  lookup: (shortId: string) => Promise<Result<SongsResponse>>;
  now: () => number;
  offline: () => OfflineAccess;
  isBrowserOnline: () => boolean;
  notice: (message: string) => void;
}

export type ChosenSource =
  | { kind: "play"; url: string; offline: boolean; isRetry: boolean; resumeMs: number | null }
  | { kind: "moved" };

export interface StreamResolver {
  resolveStreamUrl(shortId: string): Promise<string>;
  warmStreamUrl(trackId: string): void;
  chooseSource(store: PlayerStoreAccess, track: Track): Promise<ChosenSource>;
  /** The page cache's URL for a short id. */
  cachedUrl(shortId: string): string | undefined;
  rememberUrl(shortId: string, url: string): void;
}

function browserOnline(): boolean {
  return typeof navigator === "undefined" || navigator.onLine !== false;
}

export function createStreamResolver(overrides: Partial<StreamResolverDeps> = {}): StreamResolver {
  const deps: StreamResolverDeps = {
    lookup: (id) => fetchStreamSources(id),
    now: () => Date.now(),
    offline: offlineAccess,
    isBrowserOnline: browserOnline,
    notice: showPlayerNotice,
    ...overrides,
  };
  const pageCache = new Map<string, string>();
  const warmCache = new Map<string, { url: string; at: number }>();
  const running = new Map<string, Promise<string>>();

  async function lookUp(id: string): Promise<string> {
    const result = await deps.lookup(id);
    if (!result.ok) throw new SongLookupError(result.failure);
    const song = result.value.data[0];
    return song === undefined ? "" : bestSourceUrl(song);
  }

  function resolveStreamUrl(id: string): Promise<string> {
    const warm = warmCache.get(id);
    if (warm !== undefined) {
      warmCache.delete(id);
      if (deps.now() - warm.at < WARM_TTL_MS) return Promise.resolve(warm.url);
    }
    const pending = running.get(id);
    if (pending !== undefined) return pending;
    const lookup = lookUp(id).finally(() => {
      if (running.get(id) === lookup) running.delete(id);
    });
    running.set(id, lookup);
    return lookup;
  }

  function warmStreamUrl(trackId: string): void {
    const id = shortTrackId(trackId);
    const offline = deps.offline();
    if (id === "" || offlineUri(offline, trackId) !== null || offline.offlineMode()) return;
    resolveStreamUrl(id).then(
      (url) => {
        if (url !== "") warmCache.set(id, { url, at: deps.now() });
      },
      () => {},
    );
  }

  async function chooseSource(store: PlayerStoreAccess, track: Track): Promise<ChosenSource> {
    const state = store.getState();
    const id = shortTrackId(track.id);
    const isRetry = state.recovery.failedTrackId !== null && shortTrackId(state.recovery.failedTrackId) === id;
    let resumeMs: number | null = null;
    if (isRetry) {
      pageCache.delete(id);
      warmCache.delete(id);
      if (state.progress > 0) resumeMs = state.progress;
    }
    const offline = deps.offline();
    const useCopy = !(isRetry && deps.isBrowserOnline());
    const uri = useCopy ? offlineUri(offline, track.id) : null;
    if (uri !== null) return { kind: "play", url: uri, offline: true, isRetry, resumeMs };
    if (offline.offlineMode()) {
      const start = state.queueIndex + 1;
      const target = state.queue.findIndex((item, i) => i >= start && offlineUri(offline, item.track.id) !== null);
      if (target >= 0) {
        state.jumpToQueueIndex(target);
        // A track that was loaded without playing (a restored queue) is passed over without starting.
        if (!state.isPlaying) store.setState({ isPlaying: false });
      } else {
        store.setState({ isPlaying: false, status: "paused" });
        deps.notice(OFFLINE_NOTHING_NEXT_NOTICE);
      }
      return { kind: "moved" };
    }
    let url = pageCache.get(id);
    if (url === undefined) {
      url = await resolveStreamUrl(id);
      if (url !== "") pageCache.set(id, url);
    }
    return { kind: "play", url, offline: false, isRetry, resumeMs };
  }

  return {
    resolveStreamUrl,
    warmStreamUrl,
    chooseSource,
    cachedUrl: (id) => pageCache.get(id),
    rememberUrl: (id, url) => {
      if (url !== "") pageCache.set(id, url);
    },
  };
}

/** The page's one resolver. */
export const streamResolver = createStreamResolver();

export function resolveStreamUrl(shortId: string): Promise<string> {
  return streamResolver.resolveStreamUrl(shortId);
}

export function warmStreamUrl(trackId: string): void {
  streamResolver.warmStreamUrl(trackId);
}
