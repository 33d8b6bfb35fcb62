// The listening archive's month: navigation, the Monday-first calendar, the
// moments grouped by date, and how event links and dates are written.

import type { ArchiveMonth } from "../../../api/account-contracts";
import { utcDatesOfLocalDay } from "../local-days";
import { daysInMonth, shiftMonth } from "../months";
import { dateText } from "../../../lib/intl";

export const ARCHIVE_PATH = "/archive";
export const archiveHref = (key: string) => `${ARCHIVE_PATH}?month=${encodeURIComponent(key)}`;

export type ArchiveDayEntry = ArchiveMonth["days"][number];
export type ArchiveEvent = ArchiveMonth["events"][number];

export const EVENT_LABELS: Record<ArchiveEvent["type"], string> = {
  liked: "Liked",
  playlist_created: "Made a playlist",
  playlist_updated: "Updated",
};

/** The months either side of `key` that can be opened, or null. */
export function archiveNeighbours(key: string, firstPeriodKey: string | null, currentKey: string) {
  return {
    previous: firstPeriodKey !== null && key > firstPeriodKey ? shiftMonth(key, -1) : null,
    next: key < currentKey ? shiftMonth(key, 1) : null,
  };
}

export interface CalendarTile {
  date: string;
  day: number;
  entry: ArchiveDayEntry | null;
  enabled: boolean;
  label: string;
  /** Four pictures as a mosaic, one alone, or none. */
  artworks: string[];
  isToday: boolean;
}

export interface Calendar {
  blanks: number;
  tiles: CalendarTile[];
}

export const WEEKDAY_HEADINGS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"] as const;

/** The pictures of a day tile: the first four as a mosaic when there are four or more, else the first alone. */
export function tileArtworks(urls: readonly string[]): string[] {
  return urls.length >= 4 ? urls.slice(0, 4) : urls.slice(0, 1);
}

/** The month's tiles after (weekday of the 1st + 6) mod 7 blanks, so weeks start on Monday. */
export function buildCalendar(key: string, days: readonly ArchiveDayEntry[], todayUtc: string): Calendar {
  const count = daysInMonth(key);
  if (count === 0) return { blanks: 0, tiles: [] };
  const first = new Date(`${key}-01T00:00:00Z`);
  const blanks = (first.getUTCDay() + 6) % 7;
  const byDate = new Map(days.map((d) => [d.date, d]));
  const tiles: CalendarTile[] = [];
  for (let day = 1; day <= count; day++) {
    const date = `${key}-${String(day).padStart(2, "0")}`;
    const entry = byDate.get(date) ?? null;
    const played = entry !== null && entry.plays > 0;
    // The service counts UTC days: the user's day opens when a UTC day it overlaps has plays (its sheet
    // lists the plays of the user's own day). The figures stay the service's for the UTC date.
    const overlapsPlays = (utcDatesOfLocalDay(date) ?? [date]).some((utc) => (byDate.get(utc)?.plays ?? 0) > 0);
    tiles.push({
      date,
      day,
      entry,
      enabled: played || overlapsPlays,
      label: played ? `${date}: ${entry.minutes} minutes, ${entry.plays} plays` : `${date}: nothing played`,
      artworks: entry ? tileArtworks(entry.artworkUrls) : [],
      isToday: date === todayUtc,
    });
  }
  return { blanks, tiles };
}

export interface MomentGroup {
  date: string;
  events: ArchiveEvent[];
}

/** Events grouped by date (the first ten characters of `at`), groups in order of their first event. */
export function groupMoments(events: readonly ArchiveEvent[]): MomentGroup[] {
  const groups = new Map<string, ArchiveEvent[]>();
  for (const event of events) {
    const date = event.at.slice(0, 10);
    const list = groups.get(date);
    if (list) list.push(event);
    else groups.set(date, [event]);
  }
  return [...groups].map(([date, list]) => ({ date, events: list }));
}

export type EventLink = { kind: "app"; href: string } | { kind: "web"; href: string } | null;

/** An event's link: an in-app path (one leading "/") or an https address; anything else is no link. */
export function eventLink(href: string | null): EventLink {
  if (href === null) return null;
  if (href.startsWith("/") && !href.startsWith("//") && !href.includes("\\")) return { kind: "app", href };
  try {
    const url = new URL(href);
    if (url.protocol === "https:") return { kind: "web", href: url.href };
  } catch {
    // not an address
  }
  return null;
}

/**
 * A "YYYY-MM-DD" calendar date in the local format, written in UTC (noon UTC is the next day from
 * UTC+12 on); the text itself when it is no real day.
 */
export function dateAtNoon(date: string, options: Intl.DateTimeFormatOptions, locale?: string): string {
  const at = new Date(`${date}T12:00:00Z`);
  if (!/^\d{4}-\d{2}-\d{2}$/.test(date) || Number.isNaN(at.getTime()) || at.toISOString().slice(0, 10) !== date) return date;
  return dateText(at, locale, { ...options, timeZone: "UTC" });
}

export const momentHeading = (date: string, locale?: string) =>
  dateAtNoon(date, { weekday: "short", day: "numeric", month: "short" }, locale);

export const sheetTitle = (date: string, locale?: string) =>
  dateAtNoon(date, { weekday: "long", day: "numeric", month: "long", year: "numeric" }, locale);

/** "Days listening": active days over the days of the month. */
export function daysListening(activeDays: number, key: string): string {
  return `${activeDays}/${daysInMonth(key)}`;
}
