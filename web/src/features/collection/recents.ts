// The history page's rules: a play as a track, day labels and the groups.

import type { RecentPlay, Track } from "../../api/contracts";
import { artistIdFromName, ownTrackId, shortId } from "../../api/ids";
import { dateTimeFormat } from "../../lib/intl";

/** A history item as a track of the service's own catalogue (artists known only by name). */
export function recentToTrack(item: RecentPlay): Track {
  return {
    id: ownTrackId(item.providerTrackId),
    title: item.title,
    artists: item.artistNames.map((name) => ({ id: artistIdFromName(name), name })),
    albumId: null,
    albumTitle: null,
    artworkUrl: item.artworkUrl,
    durationMs: item.durationMs ?? 0,
    isExplicit: false,
  };
}

/**
 * The calendar date of an instant in a zone (the runtime's own when none is given), read from the
 * formatter's parts: a formatted date is never parsed, as its order and separators follow the ICU data
 * of the engine ("2026-12-15" in one, "12/15/2026" in another for the same locale).
 */
function zonedDay(time: number, timeZone?: string): { year: number; month: number; day: number } {
  const parts = dateTimeFormat("en-US", {
    timeZone,
    calendar: "gregory",
    numberingSystem: "latn",
    year: "numeric",
    month: "numeric",
    day: "numeric",
  }).formatToParts(time);
  const field = (type: "year" | "month" | "day") => Number(parts.find((part) => part.type === type)?.value);
  return { year: field("year"), month: field("month"), day: field("day") };
}

/** A calendar date as one comparable number (2026-12-15 is 20261215). */
const dayNumber = (d: { year: number; month: number; day: number }) => d.year * 10_000 + d.month * 100 + d.day;

/** "Today", "Yesterday", else "Mar 5" (US English), with the year when it is not this year. */
export function dayLabel(iso: string, now: number, timeZone?: string): string {
  const time = Date.parse(iso);
  if (!Number.isFinite(time)) return "";
  const played = zonedDay(time, timeZone);
  const today = zonedDay(now, timeZone);
  if (![played.year, played.month, played.day, today.year, today.month, today.day].every(Number.isFinite)) return "";
  if (dayNumber(played) === dayNumber(today)) return "Today";
  // The calendar day before today: arithmetic on the date's fields (a day is not always 24 hours long).
  const before = new Date(Date.UTC(today.year, today.month - 1, today.day - 1));
  const yesterday = { year: before.getUTCFullYear(), month: before.getUTCMonth() + 1, day: before.getUTCDate() };
  if (dayNumber(played) === dayNumber(yesterday)) return "Yesterday";
  return dateTimeFormat("en-US", {
    timeZone,
    month: "short",
    day: "numeric",
    ...(played.year === today.year ? {} : { year: "numeric" }),
  }).format(time);
}

export interface RecentEntry {
  item: RecentPlay;
  label: string;
  track: Track;
}

export interface RecentGroup {
  label: string;
  entries: RecentEntry[];
  /** Position of the group's first entry in the whole list. */
  start: number;
}

export function toEntries(items: readonly RecentPlay[], now: number, timeZone?: string): RecentEntry[] {
  return items.map((item) => ({ item, label: dayLabel(item.startedAt, now, timeZone), track: recentToTrack(item) }));
}

/** Appends a later page: an item is kept only when no item of the same day label has the same track. */
export function appendPage(list: readonly RecentEntry[], page: readonly RecentEntry[]): RecentEntry[] {
  const seen = new Set(list.map((entry) => `${entry.label}\n${shortId(entry.item.providerTrackId)}`));
  const added: RecentEntry[] = [];
  for (const entry of page) {
    const key = `${entry.label}\n${shortId(entry.item.providerTrackId)}`;
    if (seen.has(key)) continue;
    seen.add(key);
    added.push(entry);
  }
  return [...list, ...added];
}

/** Runs of consecutive entries with the same day label. */
export function groupEntries(entries: readonly RecentEntry[]): RecentGroup[] {
  const groups: RecentGroup[] = [];
  entries.forEach((entry, index) => {
    const last = groups[groups.length - 1];
    if (last && last.label === entry.label) last.entries.push(entry);
    else groups.push({ label: entry.label, entries: [entry], start: index });
  });
  return groups;
}
