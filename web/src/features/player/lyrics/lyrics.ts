// Lyrics of one track: the loader (a shared cached read of the lyrics road)
// and the rules of the lyrics view (which line is active).

import { queryOptions, type QueryClient } from "@tanstack/react-query";
import { fetchLyricLines } from "../../../api/endpoints";
import { queryClient as pageQueryClient } from "../../../query/client";
import { shortTrackId } from "../trackIds";

export interface LyricLine {
  timeMs: number | null;
  text: string;
}

export type LyricsAnswer = { ok: true; synced: boolean; lines: LyricLine[] } | { ok: false; reason: string };

/** How long a track's lyrics are kept. */
export const LYRICS_TTL_MS = 300_000;
/** The active line is the one that starts this much after the playback position, or earlier. */
export const LYRIC_LEAD_MS = 250;

export const lyricsKey = (trackId: string) => ["lyrics", shortTrackId(trackId)] as const;

/**
 * The lyrics of a track. Resolves to the answer (an answer without lines is
 * `{ok: false, reason: "not_found"}`); rejects when the request fails, the
 * answer does not match its shape, or the service says no with another reason.
 */
export async function requestLyrics(trackId: string, signal?: AbortSignal): Promise<LyricsAnswer> {
  const result = await fetchLyricLines(shortTrackId(trackId), { signal });
  if (!result.ok) throw new Error(result.failure.message);
  const answer = result.value;
  if (!answer.ok && answer.reason !== "not_found") throw new Error(`Lyrics unavailable (${answer.reason}).`);
  return answer.ok ? { ok: true, synced: answer.synced === true, lines: answer.lines } : { ok: false, reason: answer.reason };
}

/** The cache entry of a track's lyrics: kept 5 minutes, a failed read is not repeated at once. */
export const lyricsQuery = (trackId: string) =>
  queryOptions({
    queryKey: lyricsKey(trackId),
    queryFn: ({ signal }) => requestLyrics(trackId, signal),
    staleTime: LYRICS_TTL_MS,
    retry: false,
  });

/** The lyrics through the page's cache: one request per track for 5 minutes, shared by concurrent readers. */
export function loadSyncedLyrics(trackId: string, client: QueryClient = pageQueryClient): Promise<LyricsAnswer> {
  return client.fetchQuery(lyricsQuery(trackId));
}

/** Lyrics ready for the view: timed lines indexed for the active-line search. */
export interface PreparedLyrics {
  synced: boolean;
  lines: LyricLine[];
  /** Positions (in `lines`) of the timed lines, in time order. */
  timed: number[];
}

/**
 * Prepares an answer's lines. Lyrics count as synced only when the answer
 * says so and its timed lines come in playback order; otherwise every line
 * is shown as plain text.
 */
export function prepareLyrics(synced: boolean, lines: readonly LyricLine[]): PreparedLyrics {
  const timed: number[] = [];
  let ordered = true;
  let last = -Infinity;
  lines.forEach((line, index) => {
    if (line.timeMs === null) return;
    if (line.timeMs < last) ordered = false;
    last = line.timeMs;
    timed.push(index);
  });
  return { synced: synced && ordered, lines: [...lines], timed: synced && ordered ? timed : [] };
}

/**
 * The active line: the last timed line that starts at most `LYRIC_LEAD_MS`
 * after the position; -1 before the first timed line or without timed lines.
 */
export function activeLineIndex(lyrics: PreparedLyrics, progressMs: number): number {
  const { timed, lines } = lyrics;
  if (!lyrics.synced || timed.length === 0 || !Number.isFinite(progressMs)) return -1;
  const limit = progressMs + LYRIC_LEAD_MS;
  let low = 0;
  let high = timed.length - 1;
  let found = -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    const at = lines[timed[middle]!]!.timeMs!;
    if (at <= limit) {
      found = middle;
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return found === -1 ? -1 : timed[found]!;
}

/** Brightness of a line: synced lyrics light the active line, dim the rest; unsynced ones show evenly. */
export function lineBrightness(synced: boolean, index: number, active: number): number {
  if (!synced) return 0.85;
  if (index === active) return 1;
  return active !== -1 && index < active ? 0.55 : 0.35;
}
