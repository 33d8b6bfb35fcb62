// What the stats screen works out from the service's answer: the period, hour
// labels and the day-part winner, the year heatmap with its streaks, the
// archetype texts and the change labels of artists.

import type { StatsArtist, StatsPeriod, StatsResponse, StatsTrack } from "../../../api/account-contracts";
import type { Track } from "../../../api/contracts";
import { artistIdFromName, entityPath, ownTrackId } from "../../../api/ids";
import { dateText } from "../../../lib/intl";

// ---------------------------------------------------------------------------
// Period

export const PERIODS: readonly { value: StatsPeriod; label: string }[] = [
  { value: "7d", label: "7 Days" },
  { value: "30d", label: "30 Days" },
  { value: "90d", label: "90 Days" },
  { value: "1y", label: "1 Year" },
  { value: "all", label: "All Time" },
];

export const DEFAULT_PERIOD: StatsPeriod = "30d";

/** The period named by the URL's "period" value; anything else is the default. */
export function periodOf(value: string | null): StatsPeriod {
  return PERIODS.find((p) => p.value === value)?.value ?? DEFAULT_PERIOD;
}

export function periodLabel(period: StatsPeriod): string {
  return PERIODS.find((p) => p.value === period)?.label ?? "30 Days";
}

// ---------------------------------------------------------------------------
// Hours and day parts

/** "12 AM", "1 AM" … "12 PM", "1 PM" … "11 PM". */
export function hourLabel(hour: number): string {
  if (hour === 0) return "12 AM";
  if (hour < 12) return `${hour} AM`;
  if (hour === 12) return "12 PM";
  return `${hour - 12} PM`;
}

export const WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"] as const;

export type DayPart = "morning" | "afternoon" | "evening" | "night";

const DAY_PARTS: Record<DayPart, { first: number; phrase: string; range: string }> = {
  night: { first: 0, phrase: "a night owl", range: "midnight and 6 AM" },
  morning: { first: 6, phrase: "a morning listener", range: "6 AM and noon" },
  afternoon: { first: 12, phrase: "an afternoon listener", range: "noon and 6 PM" },
  evening: { first: 18, phrase: "an evening listener", range: "6 PM and midnight" },
};

/** Order in which equal sums are won. */
const TIE_ORDER: readonly DayPart[] = ["morning", "afternoon", "night", "evening"];

export interface DayPartSummary {
  part: DayPart;
  headline: string;
  detail: string;
}

export function dayPartSummary(hours: readonly number[]): DayPartSummary {
  const sum = (part: DayPart) => {
    let total = 0;
    for (let h = DAY_PARTS[part].first; h < DAY_PARTS[part].first + 6; h++) total += hours[h] ?? 0;
    return total;
  };
  const sums = TIE_ORDER.map((part) => [part, sum(part)] as const);
  const total = sums.reduce((n, [, s]) => n + s, 0) || 1;
  let winner = sums[0]!;
  for (const entry of sums) if (entry[1] > winner[1]) winner = entry;
  const [part, value] = winner;
  const percent = Math.round((value / total) * 100);
  return {
    part,
    headline: `You're mostly ${DAY_PARTS[part].phrase}.`,
    detail: `${percent}% of your listening happens between ${DAY_PARTS[part].range}.`,
  };
}

export interface HourBar {
  hour: number;
  label: string;
  /** Bar height in percent of the chart (at least 4). */
  height: number;
  highlighted: boolean;
}

export function hourBars(hours: readonly number[]): HourBar[] {
  const values = Array.from({ length: 24 }, (_, h) => hours[h] ?? 0);
  const max = Math.max(1, ...values);
  const top = Math.max(...values);
  const peak = top > 0 ? values.indexOf(top) : -1;
  return values.map((value, hour) => ({
    hour,
    label: hourLabel(hour),
    height: Math.max(4, (value / max) * 100),
    highlighted: hour === peak,
  }));
}

// ---------------------------------------------------------------------------
// Heatmap

export interface HeatCell {
  /** The local calendar date, "YYYY-MM-DD". */
  key: string;
  date: Date;
  msPlayed: number;
  plays: number;
  level: 0 | 1 | 2 | 3 | 4;
}

export interface Heatmap {
  /** Columns of seven days, Sunday first, oldest column first; the last may be short. */
  columns: HeatCell[][];
  longestStreak: number;
  currentStreak: number;
}

const pad2 = (n: number) => String(n).padStart(2, "0");

/** The local calendar date of a day as "YYYY-MM-DD". */
export function localDateKey(date: Date): string {
  return `${String(date.getFullYear()).padStart(4, "0")}-${pad2(date.getMonth() + 1)}-${pad2(date.getDate())}`;
}

/** Local midnight `days` calendar days after `date` (a daylight-saving change neither doubles nor drops a day). */
function addDays(date: Date, days: number): Date {
  return new Date(date.getFullYear(), date.getMonth(), date.getDate() + days);
}

export function heatLevel(msPlayed: number, max: number): HeatCell["level"] {
  if (msPlayed <= 0) return 0;
  const ratio = msPlayed / max;
  if (ratio < 0.25) return 1;
  if (ratio < 0.5) return 2;
  if (ratio < 0.75) return 3;
  return 4;
}

/**
 * The year of days up to `now`'s local date, from the Sunday on or before the
 * day 364 days back; each cell keyed by its local calendar date.
 */
export function buildHeatmap(now: Date, entries: StatsResponse["heatmap"]): Heatmap {
  const byDate = new Map(entries.map((e) => [e.date, e]));
  const today = new Date(now.getFullYear(), now.getMonth(), now.getDate());
  const back = addDays(today, -364);
  const start = addDays(back, -back.getDay());
  const days: Omit<HeatCell, "level">[] = [];
  for (let date = start; date <= today; date = addDays(date, 1)) {
    const key = localDateKey(date);
    const entry = byDate.get(key);
    days.push({ key, date, msPlayed: entry?.msPlayed ?? 0, plays: entry?.plays ?? 0 });
  }
  const max = Math.max(1, ...days.map((d) => d.msPlayed));
  const cells = days.map((d) => ({ ...d, level: heatLevel(d.msPlayed, max) }));
  const columns: HeatCell[][] = [];
  for (let i = 0; i < cells.length; i += 7) columns.push(cells.slice(i, i + 7));
  return { columns, longestStreak: longestStreak(cells), currentStreak: currentStreak(cells) };
}

function longestStreak(days: readonly { msPlayed: number }[]): number {
  let best = 0;
  let run = 0;
  for (const day of days) {
    run = day.msPlayed > 0 ? run + 1 : 0;
    best = Math.max(best, run);
  }
  return best;
}

/** Consecutive listening days back from today; a quiet today does not end the count. */
function currentStreak(days: readonly { msPlayed: number }[]): number {
  let i = days.length - 1;
  if (i >= 0 && days[i]!.msPlayed <= 0) i--;
  let count = 0;
  for (; i >= 0 && days[i]!.msPlayed > 0; i--) count++;
  return count;
}

export function heatTip(cell: HeatCell, locale?: string): string {
  const day = dateText(cell.date, locale, { month: "short", day: "numeric" });
  return `${day}: ${Math.floor(cell.msPlayed / 60_000)} mins (${cell.plays} plays)`;
}

// ---------------------------------------------------------------------------
// Listening style and archetypes

export const ARCHETYPE_TEXTS: Record<string, { label: string; description: string }> = {
  explorer: { label: "Explorer", description: "You actively seek out new artists and genres, rarely sticking to the same tracks." },
  nostalgic: { label: "Nostalgic", description: "You gravitate heavily towards older releases and familiar favorites." },
  loyalist: { label: "Loyalist", description: "You have a tight circle of favorite artists and play their catalogs extensively." },
  trendsetter: { label: "Trendsetter", description: "You are constantly listening to the newest releases before they go mainstream." },
  eclectic: { label: "Eclectic", description: "Your taste spans a massive variety of genres with no clear boundaries." },
  specialist: { label: "Specialist", description: "You dive extremely deep into a specific genre or sound." },
  night_owl: { label: "Night Owl", description: "Your listening activity peaks late into the night." },
  early_bird: { label: "Early Bird", description: "You start your day with music, peaking in the morning hours." },
  replayer: { label: "Replay Addict", description: "When you find a song you love, you play it on repeat indefinitely." },
  completionist: { label: "Completionist", description: "You always listen to songs all the way through without skipping." },
};

/** The label and description of an archetype key; an unknown key reads as "Eclectic". */
export function archetypeOf(key: string): { label: string; description: string } {
  return Object.hasOwn(ARCHETYPE_TEXTS, key) ? ARCHETYPE_TEXTS[key]! : ARCHETYPE_TEXTS.eclectic!;
}

const rounded = (value: number | null | undefined) => Math.round(value ?? 0);

export interface DnaSummary {
  heading: string;
  text: string;
  rows: { label: string; value: string }[];
}

export function dnaSummary(stats: Pick<StatsResponse, "musicDNA" | "listeningStyle">): DnaSummary {
  const { primaryArchetype, secondaryArchetype, evidence } = stats.musicDNA;
  const c = rounded(evidence.completionRate);
  const s = rounded(evidence.skipRate);
  const r = rounded(stats.listeningStyle.repeatRate);
  const d = rounded(stats.listeningStyle.discoveryRate);
  const primary = archetypeOf(primaryArchetype);
  let text = primary.description;
  if (primaryArchetype === "completionist") text = `You finished ${c}% of the tracks you started and skipped only ${s}%.`;
  else if (primaryArchetype === "explorer") text = `You listened to a wide variety of artists this period, with a ${d}% discovery rate.`;
  else if (primaryArchetype === "replayer") text = `Your repeat listening rate is ${r}%. When you find a groove, you stick to it.`;
  const rows = [
    { label: "Completion rate", value: `${c}%` },
    { label: "Skip rate", value: `${s}%` },
    { label: "Repeat listening", value: `${r}%` },
    { label: "Discovery rate", value: `${d}%` },
  ];
  if (secondaryArchetype) rows.push({ label: "Secondary", value: archetypeOf(secondaryArchetype).label });
  return { heading: primary.label, text, rows };
}

export function listeningStyleText(style: StatsResponse["listeningStyle"]): { heading: string; text: string } {
  const genres = style.genresExplored > 0 ? ` and listened across ${style.genresExplored} genres` : "";
  return {
    heading: style.discoveryRate > 30 ? "Explorer" : "Loyalist",
    text: `You discovered ${style.newArtists} new artists this period${genres}.`,
  };
}

/** "<n>% vs previous period", rounded, without a plus sign. */
export function deltaHint(delta: number): string {
  return `${Math.round(delta)}% vs previous period`;
}

// ---------------------------------------------------------------------------
// Songs and artists

/** A top song as a playable track of the service's own catalogue. */
export function statsTrackToTrack(entry: StatsTrack): Track {
  return {
    id: ownTrackId(entry.providerTrackId),
    title: entry.title,
    artists: entry.artistNames.map((name) => ({ id: artistIdFromName(name), name })),
    albumId: null,
    albumTitle: entry.albumTitle,
    artworkUrl: entry.artworkUrl,
    durationMs: entry.durationMs ?? 0,
    isExplicit: false,
  };
}

/** The artist's page, or null when the answer names no artist id. */
export function artistHref(providerArtistId: string | null): string | null {
  return providerArtistId === null || providerArtistId === "" ? null : entityPath("artist", providerArtistId);
}

export function trackHref(providerTrackId: string): string {
  return entityPath("track", providerTrackId);
}

/** An image URL at another size of the same picture ("50x50" → "150x150"). */
export function resized(url: string | null, size: "150x150" | "500x500"): string | null {
  return url === null ? null : url.replace("50x50", size);
}

export function initials(name: string): string {
  return Array.from(name).slice(0, 2).join("").toUpperCase();
}

/** "NEW", or the rounded shift with "+" before a positive value and "%". */
export function shiftLabel(artist: Pick<StatsArtist, "isNew" | "shiftPercent">): string {
  if (artist.isNew) return "NEW";
  const n = Math.round(artist.shiftPercent ?? 0);
  return `${n > 0 ? "+" : ""}${n}%`;
}

/** "01", "02" … */
export function rankText(index: number): string {
  return String(index + 1).padStart(2, "0");
}
