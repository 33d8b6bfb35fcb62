// The history page's rules: a play as a track, day labels and the groups.

import type { RecentPlay, Track } from "../../api/contracts";
import { artistIdFromName, ownTrackId, shortId } from "../../api/ids";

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

function dayKey(time: number, timeZone?: string): string {
  return new Intl.DateTimeFormat("en-CA", { timeZone, year: "numeric", month: "2-digit", day: "2-digit" }).format(time);
}

/** "Today", "Yesterday", else "Mar 5" (US English), with the year when it is not this year. */
export function dayLabel(iso: string, now: number, timeZone?: string): string {
  const time = Date.parse(iso);
  if (!Number.isFinite(time)) return "";
  const key = dayKey(time, timeZone);
  if (key === dayKey(now, timeZone)) return "Today";
  // The calendar day before today in that zone (a day is not always 24 hours; step back from noon).
  const [y, m, d] = dayKey(now, timeZone).split("-").map(Number) as [number, number, number];
  const yesterday = new Date(Date.UTC(y, m - 1, d - 1, 12));
  if (key === new Intl.DateTimeFormat("en-CA", { timeZone: "UTC", year: "numeric", month: "2-digit", day: "2-digit" }).format(yesterday)) {
    return "Yesterday";
  }
  const sameYear = key.slice(0, 4) === String(y);
  return new Intl.DateTimeFormat("en-US", {
    timeZone,
    month: "short",
    day: "numeric",
    ...(sameYear ? {} : { year: "numeric" }),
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
