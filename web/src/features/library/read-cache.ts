// A short-lived read cache in front of a few reads many components share (the
// library snapshot, artist details, synced lyrics, track recommendations):
// concurrent reads of one key share one load, values (null included) live for
// their time to live, and a forced read always loads anew.

import type { ArtistDetail, LibrarySnapshot, LyricLine, Track } from "../../api/contracts";
import * as api from "../../api/endpoints";
import { shortId } from "../../api/ids";
import { queryClient as pageQueryClient } from "../../query/client";
import { libraryQuery } from "../../query/queries";
import { getLibrarySnapshotAction } from "./library-actions";
import { useLibraryStore } from "./store";

export const DEFAULT_TTL_MS = 60_000;
export const SNAPSHOT_TTL_MS = 30_000;
export const ARTIST_TTL_MS = 600_000;
export const LYRICS_TTL_MS = 300_000;
export const RECOMMENDATIONS_TTL_MS = 600_000;
export const MAX_CACHED_VALUES = 200;

export interface ReadOptions {
  ttlMs?: number;
  force?: boolean;
}

interface Running {
  promise: Promise<unknown>;
}

const values = new Map<string, { value: unknown; expiresAt: number }>();
const running = new Map<string, Running>();
let clock: () => number = () => Date.now();

/** Test seam: the cache's clock, and emptying it. */
export const readCacheTesting = {
  setClock(next: (() => number) | null): void {
    clock = next ?? (() => Date.now());
  },
  clear(): void {
    values.clear();
    running.clear();
  },
  size: () => values.size,
};

function store(key: string, value: unknown, ttlMs: number): void {
  const now = clock();
  values.delete(key);
  values.set(key, { value, expiresAt: now + ttlMs });
  if (values.size <= MAX_CACHED_VALUES) return;
  for (const [cachedKey, entry] of values) if (entry.expiresAt <= now) values.delete(cachedKey);
  // Insertion order is storage order: the first keys are the oldest values.
  for (const cachedKey of values.keys()) {
    if (values.size <= MAX_CACHED_VALUES) break;
    values.delete(cachedKey);
  }
}

/**
 * The value of `key`: cached while fresh, else the running load's, else a new
 * load of `loader`. A forced read forgets the cached value and the running
 * load; that forgotten load, when it settles, neither stores its value nor
 * clears the newer load's slot.
 */
export function dedupedRead<T>(key: string, loader: () => Promise<T>, options: ReadOptions = {}): Promise<T> {
  const ttlMs = options.ttlMs ?? DEFAULT_TTL_MS;
  if (options.force) {
    values.delete(key);
    running.delete(key);
  } else {
    const cached = values.get(key);
    if (cached && cached.expiresAt > clock()) return Promise.resolve(cached.value as T);
    const load = running.get(key);
    if (load) return load.promise as Promise<T>;
  }
  const slot: Running = { promise: Promise.resolve() };
  const promise = (async () => loader())().then(
    (value) => {
      if (running.get(key) === slot) {
        running.delete(key);
        store(key, value, ttlMs);
      }
      return value;
    },
    (error: unknown) => {
      if (running.get(key) === slot) running.delete(key);
      throw error;
    },
  );
  slot.promise = promise;
  running.set(key, slot);
  return promise;
}

export const SNAPSHOT_KEY = "library:snapshot";

export function loadLibrarySnapshot(options: { force?: boolean } = {}): Promise<LibrarySnapshot | null> {
  return dedupedRead(SNAPSHOT_KEY, getLibrarySnapshotAction, { ttlMs: SNAPSHOT_TTL_MS, force: options.force });
}

let refreshSequence = 0;

/** Puts a snapshot into the store and into the query of the library page. */
export function applyLibrarySnapshot(snapshot: LibrarySnapshot): void {
  useLibraryStore.getState().setSnapshot(snapshot);
  pageQueryClient.setQueryData(libraryQuery().queryKey, snapshot);
}

/**
 * Reads the snapshot anew (forced) and applies it, unless a later refresh
 * started meanwhile: only the latest refresh's snapshot is shown. Answers the
 * snapshot it read (null on failure).
 */
export async function refreshLibrarySnapshot(): Promise<LibrarySnapshot | null> {
  refreshSequence += 1;
  const sequence = refreshSequence;
  const snapshot = await loadLibrarySnapshot({ force: true }).catch(() => null);
  if (snapshot !== null && sequence === refreshSequence) applyLibrarySnapshot(snapshot);
  return snapshot;
}

/**
 * The unforced load (sidebar mount, sign-in): applies what it reads unless a
 * refresh started after it, whose snapshot is newer.
 */
export async function loadAndApplyLibrarySnapshot(): Promise<LibrarySnapshot | null> {
  const sequence = refreshSequence;
  const snapshot = await loadLibrarySnapshot().catch(() => null);
  if (snapshot !== null && sequence === refreshSequence) applyLibrarySnapshot(snapshot);
  return snapshot;
}

export const ARTIST_ID_LIMIT = 200;

export async function getArtistDetailAction(artistId: string): Promise<ArtistDetail | null> {
  const id = (typeof artistId === "string" ? artistId.trim() : "").slice(0, ARTIST_ID_LIMIT);
  if (id === "") return null;
  const result = await api.fetchArtistDetail(id).catch(() => null);
  return result?.ok ? result.value : null;
}

export function loadArtistDetail(artistId: string, options: { force?: boolean } = {}): Promise<ArtistDetail | null> {
  return dedupedRead(`artist:${artistId}`, () => getArtistDetailAction(artistId), {
    ttlMs: ARTIST_TTL_MS,
    force: options.force,
  });
}

export interface SyncedLyrics {
  synced: boolean;
  lines: LyricLine[];
}

/** Timed lyric lines of a track; null when the track has none. Other failures reject (and are not cached). */
export function loadSyncedLyrics(trackId: string): Promise<SyncedLyrics | null> {
  const id = shortId(trackId.trim()).trim();
  return dedupedRead(
    `lyrics:${id}`,
    async () => {
      // The lyrics lines are the service's by the short id, like every track path.
      const result = await api.fetchLyricLines(id, { cache: "no-store" });
      if (!result.ok) {
        if (result.failure.code === "not_found") return null;
        throw new Error(result.failure.message);
      }
      const answer = result.value;
      if (answer.ok) return { synced: answer.synced, lines: answer.lines };
      if (answer.reason === "not_found") return null;
      throw new Error(answer.reason);
    },
    { ttlMs: LYRICS_TTL_MS },
  );
}

/** One track's recommendations through the batch recommendations request (seed: its short id). */
export async function getBatchTrackRecommendationsAction(trackId: string, count: number): Promise<Track[]> {
  const id = shortId(trackId.trim());
  if (id === "") return [];
  const result = await api.fetchRecommendations({ seeds: [id], limit: count }).catch(() => null);
  return result?.ok ? result.value.tracks : [];
}

export function loadTrackRecommendations(trackId: string, count: number): Promise<Track[]> {
  const id = shortId(trackId.trim());
  return dedupedRead(`recs:${id}:${count}`, () => getBatchTrackRecommendationsAction(id, count), {
    ttlMs: RECOMMENDATIONS_TTL_MS,
  });
}
