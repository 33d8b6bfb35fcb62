// Playing a whole collection (album, artist, playlist, genre, liked songs) or
// one id from search and home: the first ten arranged songs become the
// context, the rest follow 100 ms later at the end of the queue.

import { useCallback, useRef, useState } from "react";
import type { Failure, Result } from "../../api/client";
import { toTracks, type Track } from "../../api/contracts";
import * as api from "../../api/endpoints";
import { shortId } from "../../api/ids";
import { canControlPlayback, playerStore, usePlayerStore, warmStreamUrl, type PlaybackContext, type PlayerState } from "../player";
import { genreSlugOf } from "../../components/collection/genres";

export type CollectionKind = "album" | "artist" | "playlist" | "genre" | "liked";

export const CONTEXT_TYPE: Record<CollectionKind, PlaybackContext["type"]> = {
  album: "album",
  artist: "artist",
  playlist: "playlist",
  genre: "radio",
  liked: "liked_songs",
};

export const CONTEXT_SIZE = 10;
export const REST_DELAY_MS = 100;
export const TRACK_ID_LIMIT = 128;

export const PLAY_ENTITY_ERRORS: Record<string, string> = {
  unauthenticated: "Your session expired. Sign in again to keep listening.",
  not_found: "This is no longer available.",
  empty: "There is nothing to play here yet.",
};
export const PLAY_BY_ID_ERRORS: Record<string, string> = {
  unauthenticated: "Your session expired. Sign in again to keep listening.",
  not_found: "That track is no longer available from the provider.",
  not_a_track: "Only songs can be played directly.",
  write_failed: "We could not add that track to your library.",
  empty: "There is nothing to play here yet.",
};
export const PLAYBACK_UNAVAILABLE = "Playback is unavailable right now.";

export function playErrorText(table: Record<string, string>, reason: string): string {
  return table[reason] ?? PLAYBACK_UNAVAILABLE;
}

export type LoadedTracks = { ok: true; tracks: Track[]; label: string } | { ok: false; reason: string };

/** "not_found" and "unauthenticated" only when the service said so; other failures are "unavailable". */
function failureReason(failure: Failure): string {
  if (failure.code === "unauthenticated") return "unauthenticated";
  if (failure.code === "not_found" || failure.httpStatus === 404) return "not_found";
  return "unavailable";
}

async function read<T>(call: () => Promise<Result<T>>): Promise<Result<T>> {
  try {
    return await call();
  } catch {
    return { ok: false, failure: { code: "internal_error", message: "", httpStatus: null, retryAfterSeconds: null } };
  }
}

/** The songs and label of a collection, read from the service. */
export async function loadContextTracks(kind: string, id: string): Promise<LoadedTracks> {
  let tracks: Track[];
  let label: string;
  if (kind === "album") {
    const result = await read(() => api.fetchAlbumDetail(id));
    if (!result.ok) return { ok: false, reason: failureReason(result.failure) };
    tracks = toTracks(result.value.tracks);
    label = result.value.title;
  } else if (kind === "artist") {
    const result = await read(() => api.fetchArtistDetail(id));
    if (!result.ok) return { ok: false, reason: failureReason(result.failure) };
    tracks = toTracks(result.value.topTracks);
    label = result.value.name;
  } else if (kind === "liked") {
    const result = await read(() => api.fetchLikedTracks());
    if (!result.ok) return { ok: false, reason: failureReason(result.failure) };
    tracks = toTracks(result.value.entries.map((entry) => entry.track));
    label = "Liked Songs";
  } else if (kind === "genre") {
    const slug = genreSlugOf(id);
    const result = await read(() => api.fetchGenreFeed(slug, 1));
    if (!result.ok) return { ok: false, reason: failureReason(result.failure) };
    tracks = toTracks(result.value.tracks);
    label = result.value.genre.name;
  } else {
    const result = await read(() => api.fetchPlaylistDetail(id));
    if (!result.ok) return { ok: false, reason: failureReason(result.failure) };
    const detail = result.value.detail;
    if (detail === null) return { ok: false, reason: "not_found" };
    tracks = toTracks(detail.entries.map((entry) => entry.track));
    label = detail.name;
  }
  if (tracks.length === 0) return { ok: false, reason: "empty" };
  return { ok: true, tracks, label };
}

/** Moves the start song to the front and, with shuffle on, shuffles the rest (Fisher–Yates). */
export function arrangeTracks(
  tracks: readonly Track[],
  startIndex: number,
  shuffle: boolean,
  random: () => number = Math.random,
): Track[] {
  const start = tracks[startIndex];
  if (start === undefined) return [...tracks];
  const rest = tracks.filter((_, index) => index !== startIndex);
  if (shuffle) {
    for (let k = rest.length - 1; k >= 1; k -= 1) {
      const j = Math.min(k, Math.floor(random() * (k + 1)));
      [rest[k], rest[j]] = [rest[j] as Track, rest[k] as Track];
    }
  }
  return [start, ...rest];
}

/** Adds songs at the very end of the queue as "context" items (uids from the player's own maker). */
export function appendToQueueEnd(tracks: readonly Track[]): void {
  const player = playerStore.getState();
  const before = new Set(player.queue.map((item) => item.uid));
  const upcoming = player.queue.slice(player.queueIndex + 1);
  player.enqueueTracks(tracks, "context");
  const after = playerStore.getState();
  const added = after.queue.filter((item) => !before.has(item.uid));
  if (added.length === 0) return;
  after.setUpcomingQueue([...upcoming, ...added]);
}

/**
 * Plays an arranged list: the first song with the first ten as context; the
 * rest 100 ms later at the end of the queue, while that context still plays.
 */
export function playArranged(arranged: readonly Track[], context: PlaybackContext): void {
  const first = arranged[0];
  if (first === undefined) return;
  playerStore.getState().playTrack(first, { contextTracks: arranged.slice(0, CONTEXT_SIZE), context });
  const rest = arranged.slice(CONTEXT_SIZE);
  if (rest.length === 0) return;
  // The queue this start made: another start replaces it wholesale (new uids).
  const head = playerStore.getState().queue[0]?.uid;
  setTimeout(() => {
    const state = playerStore.getState();
    if (state.context !== context || head === undefined || state.queue[0]?.uid !== head) return;
    appendToQueueEnd(rest);
  }, REST_DELAY_MS);
}

function isCurrent(state: Pick<PlayerState, "context">, kind: CollectionKind, entityId: string): boolean {
  return state.context.type === CONTEXT_TYPE[kind] && (kind === "liked" || state.context.id === entityId);
}

export interface PlayEntity {
  isLoading: boolean;
  isCurrentContext: boolean;
  isPlaying: boolean;
  errorMessage: string | null;
  toggle: () => void;
}

/** Play, pause or resume a collection as a whole. */
export function usePlayEntity(
  kind: CollectionKind,
  entityId: string,
  preloadedTracks?: readonly Track[] | null,
  entityName?: string | null,
  random: () => number = Math.random,
): PlayEntity {
  const [isLoading, setLoading] = useState(false);
  // A failed start belongs to its collection: a page that stays mounted for another one does not show it.
  const [failure, setFailure] = useState<{ kind: CollectionKind; entityId: string; message: string } | null>(null);
  const errorMessage = failure?.kind === kind && failure.entityId === entityId ? failure.message : null;
  const loading = useRef(false);
  const isCurrentContext = usePlayerStore((s) => isCurrent(s, kind, entityId));
  const isPlaying = usePlayerStore((s) => s.isPlaying);

  const toggle = useCallback(() => {
    const player = playerStore.getState();
    if (loading.current || !canControlPlayback(player)) return;
    const current = isCurrent(player, kind, entityId);
    if (current) {
      if (player.isPlaying) player.pause();
      else player.resume();
      return;
    }
    const setError = (message: string | null) => setFailure(message === null ? null : { kind, entityId, message });
    setError(null);
    const start = (tracks: readonly Track[], label: string | null) => {
      if (tracks.length === 0) {
        setError(PLAY_ENTITY_ERRORS.empty!);
        return;
      }
      const shuffle = playerStore.getState().shuffle !== "off";
      const startIndex = shuffle && tracks.length > 1 ? Math.min(tracks.length - 1, Math.floor(random() * tracks.length)) : 0;
      const arranged = arrangeTracks(tracks, startIndex, shuffle, random);
      playArranged(arranged, {
        type: CONTEXT_TYPE[kind],
        id: kind === "liked" ? null : entityId,
        label: entityName ?? label,
      });
    };
    // Liked Songs pages always hand their list (an empty one means nothing to play); a card loads it.
    if ((preloadedTracks && preloadedTracks.length > 0) || (kind === "liked" && preloadedTracks)) {
      start(preloadedTracks ?? [], null);
      return;
    }
    loading.current = true;
    setLoading(true);
    void loadContextTracks(kind, entityId).then((loaded) => {
      loading.current = false;
      setLoading(false);
      if (!loaded.ok) setError(playErrorText(PLAY_ENTITY_ERRORS, loaded.reason));
      else start(loaded.tracks, loaded.label);
    });
  }, [kind, entityId, preloadedTracks, entityName, random]);

  return { isLoading, isCurrentContext, isPlaying: isCurrentContext && isPlaying, errorMessage, toggle };
}

export type PlayByIdKind = "album" | "playlist" | "track" | (string & {});

export interface PlayById {
  isLoading: boolean;
  errorMessage: string | null;
  play: (id: string, context?: PlaybackContext | null, kind?: PlayByIdKind) => Promise<void>;
}

/** Plays an album, a playlist or one song by its id (search results, home shelves). */
export function usePlayById(): PlayById {
  const [isLoading, setLoading] = useState(false);
  const [errorMessage, setError] = useState<string | null>(null);
  const loading = useRef(false);

  const play = useCallback(async (id: string, context?: PlaybackContext | null, kind: PlayByIdKind = "track") => {
    if (loading.current || !canControlPlayback(playerStore.getState())) return;
    setError(null);
    loading.current = true;
    setLoading(true);
    try {
      const reason = await playOne(id, context ?? null, kind);
      if (reason !== null) setError(playErrorText(PLAY_BY_ID_ERRORS, reason));
    } finally {
      loading.current = false;
      setLoading(false);
    }
  }, []);

  return { isLoading, errorMessage, play };
}

/** Plays by id; answers null, or the reason it could not. */
async function playOne(id: string, context: PlaybackContext | null, kind: PlayByIdKind): Promise<string | null> {
  if (kind === "album" || kind === "playlist") {
    const segment = shortId(id);
    const loaded = await loadContextTracks(kind, segment);
    if (!loaded.ok) return loaded.reason;
    playArranged(loaded.tracks, { type: kind === "album" ? "album" : "playlist", id: segment, label: loaded.label });
    return null;
  }
  if (kind !== "track") return "not_a_track";
  const trackId = id.trim();
  if (trackId === "" || trackId.length > TRACK_ID_LIMIT) return "not_found";
  warmStreamUrl(trackId);
  const result = await read(() => api.fetchTrackDetail(trackId));
  if (!result.ok) return failureReason(result.failure);
  const track = result.value.track;
  const options = context ? { context } : {};
  playerStore.getState().playTrack(toTracks([track])[0]!, options);
  return null;
}
