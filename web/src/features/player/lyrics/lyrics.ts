// The rules of the lyrics view: which lines count as timed, which one is
// active, how bright each line is.

export interface LyricLine {
  timeMs: number | null;
  text: string;
}

/** The active line is the one that starts this much after the playback position, or earlier. */
export const LYRIC_LEAD_MS = 250;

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
