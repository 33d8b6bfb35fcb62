// Texts of the playlist page: durations in words, relative times, song counts.

import { dateTimeFormat, relativeTimeFormat } from "../../../lib/intl";

/** Whole minutes: "H hr M min" from one hour on, else "M min". */
export function minutesText(ms: number): string {
  const minutes = Math.floor(Math.max(0, Number.isFinite(ms) ? ms : 0) / 60_000);
  if (minutes >= 60) return `${Math.floor(minutes / 60)} hr ${minutes % 60} min`;
  return `${minutes} min`;
}

/** "n song" / "n songs" followed by a comma and the duration in words. */
export function countAndDuration(count: number, totalMs: number): string {
  return `${count} ${count === 1 ? "song" : "songs"}, ${minutesText(totalMs)}`;
}

const STEPS: readonly [Intl.RelativeTimeFormatUnit, number][] = [
  ["second", 60],
  ["minute", 60],
  ["hour", 24],
  ["day", 7],
  ["week", 4.35],
  ["month", 12],
];

/** The age of `iso` in the largest fitting unit, in the locale's words ("yesterday", "3 weeks ago"). */
export function relativeTime(iso: string, now = Date.now(), locale?: string): string {
  const then = Date.parse(iso);
  if (!Number.isFinite(then)) return "";
  let value = (then - now) / 1000;
  const format = relativeTimeFormat(locale, { numeric: "auto" });
  for (const [unit, size] of STEPS) {
    if (Math.abs(value) < size) return format.format(Math.round(value), unit);
    value /= size;
  }
  return format.format(Math.round(value), "year");
}

/** Short month, day and year in the user's locale. */
export function addedAtText(iso: string, locale?: string): string | null {
  const time = Date.parse(iso);
  if (!Number.isFinite(time)) return null;
  return dateTimeFormat(locale, { month: "short", day: "numeric", year: "numeric" }).format(time);
}

export const ACTIVITY_TEXTS: Readonly<Record<string, string>> = {
  created: "created the playlist",
  renamed: "renamed it",
  description_changed: "changed the description",
  artwork_changed: "changed the cover",
  visibility_changed: "changed who can see it",
  tracks_added: "added",
  tracks_removed: "removed",
  tracks_reordered: "moved songs",
  collaborator_added: "added a collaborator",
  collaborator_removed: "removed a collaborator",
  collaborator_role_changed: "changed a role",
  restored: "restored a",
};

export function activityText(operation: string): string {
  return ACTIVITY_TEXTS[operation] ?? operation.replace(/_/g, " ");
}

export function activityObject(entry: { operation: string; trackTitle: string | null; detail: string | null }): string {
  if (entry.trackTitle) return entry.trackTitle;
  if (entry.detail) return entry.detail;
  return entry.operation.startsWith("tracks_") ? "a song" : "";
}

export const SNAPSHOT_REASONS: Readonly<Record<string, string>> = {
  manual: "Saved by hand",
  auto: "Saved before an edit",
  before_restore: "Saved before a restore",
  before_fix: "Saved before a clean-up",
};

/** "Since then: +a / −r", or null when nothing changed. */
export function sinceText(added: number, removed: number): string | null {
  const parts: string[] = [];
  if (added > 0) parts.push(`+${added}`);
  if (removed > 0) parts.push(`−${removed}`);
  return parts.length === 0 ? null : `Since then: ${parts.join(" / ")}`;
}

export const FRESHNESS: Readonly<Record<string, string>> = { fresh: "Fresh", steady: "Steady", stale: "Needs new music" };

/** The health sentence under the figures. */
export function healthSentence(freshness: {
  lastAddedAt: string | null;
  daysSinceLastAdd: number | null;
  addedLast30Days: number;
  playedRecentlyRatio: number;
}): string {
  if (freshness.lastAddedAt === null && freshness.daysSinceLastAdd === null) return "Nothing has been added yet.";
  const days = freshness.daysSinceLastAdd ?? 0;
  const when = days === 0 ? "today" : `${days} days ago`;
  const percent = Math.round(freshness.playedRecentlyRatio * 100);
  return `Last song added ${when}, ${freshness.addedLast30Days} in the last 30 days. You played ${percent}% of it in the last 90 days.`;
}

export const tracksWord = (n: number) => (n === 1 ? "track" : "tracks");
