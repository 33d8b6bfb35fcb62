// The user's own calendar days over a service that counts days in UTC: a local
// day is read as the UTC days it overlaps, and only the plays whose local date
// is that day are kept. Nothing here throws on a text that is no real day.

import { utcDateOf } from "./months";

const pad = (n: number, width = 2) => String(n).padStart(width, "0");
const DATE_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The local calendar date ("YYYY-MM-DD") of an instant. */
export function localDateOf(at: Date | number): string {
  const d = typeof at === "number" ? new Date(at) : at;
  return `${pad(d.getFullYear(), 4)}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** The local date of an ISO time, or null when the text is no time. */
export function localDateOfIso(iso: string): string | null {
  const at = Date.parse(iso);
  return Number.isNaN(at) ? null : localDateOf(at);
}

/** The local midnights that begin and end a real calendar day, or null. */
function localDaySpan(date: string): { start: number; end: number } | null {
  const m = DATE_TEXT.exec(date);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const start = new Date(year, month - 1, day);
  if (start.getFullYear() !== year || start.getMonth() !== month - 1 || start.getDate() !== day) return null;
  // Calendar arithmetic, not 24 hours: a day that changes the clock is 23 or 25 hours long.
  return { start: start.getTime(), end: new Date(year, month - 1, day + 1).getTime() };
}

/** The UTC dates that the local day `date` overlaps, earliest first (one in UTC, two elsewhere); null for no real day. */
export function utcDatesOfLocalDay(date: string): string[] | null {
  const span = localDaySpan(date);
  if (span === null) return null;
  const first = utcDateOf(span.start);
  const last = utcDateOf(span.end - 1);
  return first === last ? [first] : [first, last];
}

/** The calendar date `n` days after a real date ("YYYY-MM-DD"); the text itself otherwise. */
export function shiftDate(date: string, n: number): string {
  const m = DATE_TEXT.exec(date);
  if (!m) return date;
  return utcDateOf(Date.UTC(Number(m[1]), Number(m[2]) - 1, Number(m[3]) + n));
}

/**
 * The plays of the answers for the UTC days of one local day that belong to that local day, in the
 * service's order (each answer newest first or oldest first; the merged list keeps that direction).
 */
export function playsOfLocalDay<T extends { playedAt: string }>(date: string, lists: readonly (readonly T[])[]): T[] {
  const at = (play: T) => Date.parse(play.playedAt);
  const newestFirst = lists.some((list) => list.length > 1 && at(list[0]!) > at(list[list.length - 1]!));
  return lists
    .flat()
    .filter((play) => localDateOfIso(play.playedAt) === date)
    .sort((a, b) => (newestFirst ? at(b) - at(a) : at(a) - at(b)));
}
