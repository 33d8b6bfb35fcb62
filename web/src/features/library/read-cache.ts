// The reads many components share (the library snapshot, artist details,
// synced lyrics, track recommendations), on the page's one query cache: each
// is the query of its resource, read with its own time to live; concurrent
// reads share one load, a forced read always loads anew, and a failed read is
// answered as null for its time to live without a request.
//
// The ["library"] answer is the source of the library; the library store
// mirrors it. The store stays because code outside components (menus built on
// the fly, shortcuts, the playlist flows) reads the library at once, and it
// holds the sidebar's view settings beside it; it never holds library data
// the entry does not: it follows every write, rollback and removal of it.

import { hashKey, type FetchQueryOptions, type QueryClient, type QueryKey } from "@tanstack/react-query";
import type { ArtistDetail, LibrarySnapshot, Track } from "../../api/contracts";
import { queryClient as pageQueryClient } from "../../query/client";
import {
  artistQuery,
  fetchSimilarTracks,
  libraryQuery,
  similarTracksQuery,
  syncedLyricsQuery,
  type SyncedLyrics,
} from "../../query/queries";
import { emptyLibraryData, useLibraryStore } from "./store";

export type { SyncedLyrics };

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

const READ_PREFIX = "read";

interface ReadMeta extends Record<string, unknown> {
  readCache: true;
  ttlMs: number;
}

const isReadEntry = (meta: Record<string, unknown> | undefined): meta is ReadMeta => meta?.readCache === true;

/** Test seam: empties the cache; counts the values of dedupedRead. */
export const readCacheTesting = {
  clear(): void {
    pageQueryClient.clear();
  },
  size: () =>
    pageQueryClient
      .getQueryCache()
      .findAll({ queryKey: [READ_PREFIX], predicate: (q) => q.state.data !== undefined }).length,
};

/**
 * One read of a query with a time to live. A forced read drops the running
 * load (it neither lands nor answers the callers that join later) and loads
 * anew; a caller that started a load always gets its own loader's answer.
 */
function readQuery<T, K extends QueryKey>(
  options: FetchQueryOptions<T, Error, T, K>,
  ttlMs: number,
  force: boolean,
  client: QueryClient,
): Promise<T> {
  if (force) client.getQueryCache().find({ queryKey: options.queryKey, exact: true })?.cancel({ silent: true });
  const queryFn = options.queryFn;
  if (typeof queryFn !== "function") throw new Error("a read needs a query function");
  let own: Promise<T> | undefined;
  let signal: AbortSignal | undefined;
  const shared = client.fetchQuery({
    ...options,
    retry: false,
    staleTime: force ? 0 : ttlMs,
    queryFn: (context) => {
      signal = context.signal;
      own = Promise.resolve(queryFn(context));
      return own;
    },
  });
  if (own === undefined) return shared;
  // The starter answers from its own loader, so the shared load's failure is its to report, not the cache's.
  shared.catch(() => undefined);
  // The starter answers once its value is stored, or at once when a forced read dropped its load.
  return own.then((value) => (signal?.aborted ? value : shared.then(() => value, () => value)));
}

/** Whether the query's last read failed less than `ttlMs` ago (and none runs now). */
function failedRecently(key: QueryKey, ttlMs: number, client: QueryClient): boolean {
  const state = client.getQueryState(key);
  return state?.status === "error" && state.fetchStatus === "idle" && Date.now() - state.errorUpdatedAt < ttlMs;
}

/** A read that answers null for a failure, and null again without a request for `ttlMs` after one. */
async function readOrNull<T, K extends QueryKey>(
  options: FetchQueryOptions<T, Error, T, K>,
  ttlMs: number,
  force: boolean,
  client: QueryClient,
): Promise<T | null> {
  if (!force && failedRecently(options.queryKey, ttlMs, client)) return null;
  return readQuery(options, ttlMs, force, client).catch(() => null);
}

function trim(client: QueryClient): void {
  const cache = client.getQueryCache();
  const entries = cache.findAll({ queryKey: [READ_PREFIX], predicate: (q) => q.state.data !== undefined });
  if (entries.length <= MAX_CACHED_VALUES) return;
  const now = Date.now();
  let left = entries.filter((query) => {
    const meta = query.meta;
    const expired = isReadEntry(meta) && query.state.dataUpdatedAt + meta.ttlMs <= now;
    if (expired) cache.remove(query);
    return !expired;
  });
  // Oldest value first; the cache keeps insertion order among values stored at the same moment.
  left = [...left].sort((a, b) => a.state.dataUpdatedAt - b.state.dataUpdatedAt);
  for (const query of left.slice(0, Math.max(0, left.length - MAX_CACHED_VALUES))) cache.remove(query);
}

/**
 * The value of `key`: cached while fresh, else the running load's, else a new
 * load of `loader` (values, null included, live for the time to live; a
 * rejected load stores nothing). A forced read always loads.
 */
export function dedupedRead<T>(
  key: string,
  loader: (signal?: AbortSignal) => Promise<T>,
  options: ReadOptions = {},
  client: QueryClient = pageQueryClient,
): Promise<T> {
  const ttlMs = options.ttlMs ?? DEFAULT_TTL_MS;
  const meta: ReadMeta = { readCache: true, ttlMs };
  watchStores(client);
  return readQuery(
    { queryKey: [READ_PREFIX, key], queryFn: ({ signal }) => loader(signal), meta, gcTime: Infinity },
    ttlMs,
    options.force === true,
    client,
  );
}

const watched = new WeakSet<QueryClient>();

/** After each value stored by dedupedRead, the cache is trimmed to its size. */
function watchStores(client: QueryClient): void {
  if (watched.has(client)) return;
  watched.add(client);
  client.getQueryCache().subscribe((event) => {
    if (event.type === "updated" && event.action.type === "success" && isReadEntry(event.query.meta)) trim(client);
  });
}

const LIBRARY_HASH = hashKey(libraryQuery().queryKey);

/**
 * Mirrors the ["library"] entry of a cache into the library store: every
 * answer, every write and every rollback of it, and its removal (the cache is
 * cleared at sign-out or for another user) empties the store's library.
 * Answers the unsubscribe.
 */
export function mirrorLibraryAnswer(client: QueryClient): () => void {
  let mirrored: LibrarySnapshot | undefined;
  return client.getQueryCache().subscribe((event) => {
    if (event.query.queryHash !== LIBRARY_HASH) return;
    if (event.type === "removed") {
      mirrored = undefined;
      useLibraryStore.setState(emptyLibraryData());
      return;
    }
    if (event.type !== "updated") return;
    const snapshot = event.query.state.data as LibrarySnapshot | undefined;
    if (snapshot === undefined || snapshot === mirrored) return;
    mirrored = snapshot;
    useLibraryStore.getState().setSnapshot(snapshot);
  });
}

mirrorLibraryAnswer(pageQueryClient);

export function loadLibrarySnapshot(options: { force?: boolean } = {}, client = pageQueryClient): Promise<LibrarySnapshot | null> {
  return readOrNull(libraryQuery(), SNAPSHOT_TTL_MS, options.force === true, client);
}

/** Puts a snapshot into the library answer (and so into the store). */
export function applyLibrarySnapshot(snapshot: LibrarySnapshot, client = pageQueryClient): void {
  client.setQueryData(libraryQuery().queryKey, snapshot);
}

/**
 * Reads the snapshot anew (forced); a refresh that starts later replaces a
 * running one, so only the latest refresh's snapshot is shown. Answers the
 * snapshot it read (null on failure).
 */
export function refreshLibrarySnapshot(client = pageQueryClient): Promise<LibrarySnapshot | null> {
  return loadLibrarySnapshot({ force: true }, client);
}

/** The unforced load (sidebar mount, sign-in): the store shows the library answer once it is there. */
export async function loadAndApplyLibrarySnapshot(client = pageQueryClient): Promise<LibrarySnapshot | null> {
  const snapshot = await loadLibrarySnapshot({}, client);
  const current = client.getQueryData<LibrarySnapshot>(libraryQuery().queryKey);
  if (current) useLibraryStore.getState().setSnapshot(current);
  return snapshot;
}

export const ARTIST_ID_LIMIT = 200;

const artistIdOf = (artistId: string) => (typeof artistId === "string" ? artistId.trim() : "").slice(0, ARTIST_ID_LIMIT);

/** An artist's details; null for an empty id or a failure. */
export async function getArtistDetailAction(artistId: string): Promise<ArtistDetail | null> {
  const id = artistIdOf(artistId);
  if (id === "") return null;
  return pageQueryClient.fetchQuery({ ...artistQuery(id), retry: false }).catch(() => null);
}

export function loadArtistDetail(artistId: string, options: { force?: boolean } = {}): Promise<ArtistDetail | null> {
  const id = artistIdOf(artistId);
  if (id === "") return Promise.resolve(null);
  return readOrNull(artistQuery(id), ARTIST_TTL_MS, options.force === true, pageQueryClient);
}

/** Timed lyric lines of a track; null when the track has none. Other failures reject (and are not cached). */
export function loadSyncedLyrics(trackId: string): Promise<SyncedLyrics | null> {
  return readQuery(syncedLyricsQuery(trackId), LYRICS_TTL_MS, false, pageQueryClient);
}

/** One track's recommendations through the batch recommendations request (seed: its short id). */
export function getBatchTrackRecommendationsAction(trackId: string, count: number): Promise<Track[]> {
  return fetchSimilarTracks(trackId, count);
}

export function loadTrackRecommendations(trackId: string, count: number): Promise<Track[]> {
  // [] for a failure, and again without a request while it is recent, as the discovery action answers.
  return readOrNull(similarTracksQuery(trackId, count), RECOMMENDATIONS_TTL_MS, false, pageQueryClient).then((tracks) => tracks ?? []);
}
