// The Time Machine's rules: the period in the address, travelling, the texts,
// the timeline and year grid, the earlier-year buttons and the date picker's
// month. Date texts from the address or the service are used as given; nothing
// here throws on a text that is not a real calendar day.

import type { TimeMachine } from "../../../api/account-contracts";
import type { Track } from "../../../api/contracts";
import { artistIdFromName, ownTrackId } from "../../../api/ids";
import { localDateOf, playsOfLocalDay, shiftDate } from "../local-days";
import { dateTimeFormat, numberText } from "../../../lib/intl";

export type Granularity = TimeMachine["granularity"];

export const GRANULARITIES: readonly { value: Granularity; label: string }[] = [
  { value: "day", label: "Day" },
  { value: "week", label: "Week" },
  { value: "month", label: "Month" },
  { value: "year", label: "Year" },
];

/** The "g" parameter; "day" when missing or unknown. */
export function parseGranularity(g: string | null | undefined): Granularity {
  return g === "week" || g === "month" || g === "year" ? g : "day";
}

const pad = (n: number, width = 2) => String(n).padStart(width, "0");

export function travelPath(granularity: Granularity, date: string): string {
  return `/time-machine?g=${granularity}&date=${encodeURIComponent(date)}`;
}

const DATE_TEXT = /^(\d{4})-(\d{2})-(\d{2})$/;

/** The date at 12:00 UTC, or null when the text is not a real calendar day. */
export function noonUtc(text: string): Date | null {
  const m = DATE_TEXT.exec(text);
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const date = new Date(Date.UTC(year, month - 1, day, 12));
  if (date.getUTCFullYear() !== year || date.getUTCMonth() !== month - 1 || date.getUTCDate() !== day) return null;
  return date;
}

/** A date text that the client may format: `text` when it is a real day, else `fallback`. */
export function realDateOr(text: string, fallback: string): string {
  return noonUtc(text) ? text : fallback;
}

function formatUtc(date: Date, options: Intl.DateTimeFormatOptions, locale?: string): string {
  return dateTimeFormat(locale, { ...options, timeZone: "UTC" }).format(date);
}

/** "Thursday, 29 February 2024", "Week of 4 March 2024", "March 2024", "2024"; blank for a bad start. */
export function periodTitle(granularity: Granularity, start: string, locale?: string): string {
  const date = noonUtc(start);
  if (!date) return "";
  switch (granularity) {
    case "day":
      return formatUtc(date, { weekday: "long", day: "numeric", month: "long", year: "numeric" }, locale);
    case "week":
      return `Week of ${formatUtc(date, { day: "numeric", month: "long", year: "numeric" }, locale)}`;
    case "month":
      return formatUtc(date, { month: "long", year: "numeric" }, locale);
    case "year":
      return String(date.getUTCFullYear());
  }
}

/** The same day in up to five earlier years, none before the first day of listening. */
export function earlierYears(date: string, firstDate: string | null): { year: number; date: string }[] {
  const m = /^(\d{4})(.*)$/.exec(date);
  if (!m || firstDate === null) return [];
  const year = Number(m[1]);
  const out: { year: number; date: string }[] = [];
  for (let k = 1; k <= 5; k++) {
    const earlier = `${pad(year - k, 4)}${m[2]}`;
    if (earlier >= firstDate) out.push({ year: year - k, date: earlier });
  }
  return out;
}

export function timelineHeading(granularity: Granularity): string {
  return granularity === "day" ? "Through the day" : granularity === "year" ? "Month by month" : "Day by day";
}

/** Each bar's height in percent: at least 3 with minutes, 1 without. */
export function barHeights(timeline: readonly { minutes: number }[]): number[] {
  const top = Math.max(1, ...timeline.map((t) => t.minutes));
  return timeline.map((t) => Math.max(t.minutes > 0 ? 3 : 1, (t.minutes / top) * 100));
}

/** Where a timeline bar leads: a year's month, a week's or month's day; a day's bars lead nowhere. */
export function barTarget(granularity: Granularity, key: string): { granularity: Granularity; date: string } | null {
  if (granularity === "year") return { granularity: "month", date: `${key}-01` };
  if (granularity === "day") return null;
  return { granularity: "day", date: key };
}

/** The first, middle and last labels under the bars. */
export function timelineLabels(timeline: readonly { label: string }[]): string[] {
  if (timeline.length === 0) return [];
  const picks = [0, Math.floor(timeline.length / 2), timeline.length - 1];
  return picks.filter((p, i) => picks.indexOf(p) === i).map((p) => timeline[p]!.label);
}

const DAY_MS = 86_400_000;

export interface HeatCell {
  date: string;
  minutes: number;
  colour: string;
}

/** A year's days, Monday-first: the leading blanks and one cell per date from start to end. */
export function heatGrid(start: string, end: string, days: readonly { date: string; minutes: number }[]) {
  const from = noonUtc(start);
  const to = noonUtc(end);
  if (!from || !to) return { blanks: 0, cells: [] as HeatCell[] };
  const minutes = new Map(days.map((d) => [d.date, d.minutes]));
  const top = Math.max(1, ...days.map((d) => d.minutes));
  const count = Math.round((to.getTime() - from.getTime()) / DAY_MS) + 1;
  const cells: HeatCell[] = [];
  for (let i = 0; i < count; i++) {
    const day = new Date(from.getTime() + i * DAY_MS);
    const date = `${pad(day.getUTCFullYear(), 4)}-${pad(day.getUTCMonth() + 1)}-${pad(day.getUTCDate())}`;
    const m = minutes.get(date) ?? 0;
    cells.push({
      date,
      minutes: m,
      colour: m === 0 ? "rgba(255,255,255,0.05)" : `rgba(30,215,96,${0.18 + 0.82 * Math.sqrt(m / top)})`,
    });
  }
  return { blanks: (from.getUTCDay() + 6) % 7, cells };
}

export function figures(answer: TimeMachine): { label: string; value: string }[] {
  const t = answer.totals;
  return [
    { label: "Minutes", value: numberText(t.minutes) },
    { label: "Plays", value: numberText(t.plays) },
    { label: "Songs", value: numberText(t.uniqueTracks) },
    { label: "Artists", value: numberText(t.uniqueArtists) },
    { label: "Days", value: answer.granularity === "day" ? "1" : numberText(t.activeDays) },
    { label: "Skipped", value: `${Math.round(t.skipRate * 100)}%` },
  ];
}

/** A played song of the answer as the player plays it. */
export function answerTrack(song: {
  providerTrackId: string;
  title: string;
  artistNames: readonly string[];
  artworkUrl: string | null;
  durationMs: number;
}): Track {
  return {
    id: ownTrackId(song.providerTrackId),
    title: song.title,
    artists: song.artistNames.map((name) => ({ id: artistIdFromName(name), name })),
    albumId: null,
    albumTitle: null,
    artworkUrl: song.artworkUrl,
    durationMs: song.durationMs,
    isExplicit: false,
  };
}

/** A reordered copy (Fisher–Yates) with an injectable random source. */
export function shuffled<T>(items: readonly T[], random: () => number = Math.random): T[] {
  const copy = [...items];
  for (let i = copy.length - 1; i > 0; i--) {
    const j = Math.floor(random() * (i + 1));
    [copy[i], copy[j]] = [copy[j]!, copy[i]!];
  }
  return copy;
}

/** The date picker's month: leading blanks (Monday first) and each day with its state. */
export function pickerMonth(monthKey: string, value: string, min: string | null, max: string) {
  const [year, month] = monthKey.split("-").map(Number) as [number, number];
  const first = new Date(Date.UTC(year, month - 1, 1, 12));
  const length = new Date(Date.UTC(year, month, 0, 12)).getUTCDate();
  const days = Array.from({ length }, (_, i) => {
    const date = `${monthKey}-${pad(i + 1)}`;
    return {
      day: i + 1,
      date,
      disabled: date > max || (min !== null && date < min),
      isValue: date === value,
      isMax: date === max && date !== value,
    };
  });
  return {
    blanks: (first.getUTCDay() + 6) % 7,
    days,
    previousEnabled: min === null || `${monthKey}-01` > min,
    nextEnabled: `${monthKey}-31` < max,
  };
}

export function shiftMonthKey(monthKey: string, n: number): string {
  const [year, month] = monthKey.split("-").map(Number) as [number, number];
  const d = new Date(Date.UTC(year, month - 1 + n, 1));
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1)}`;
}

const MINUTE_MS = 60_000;
const minutesOf = (ms: number) => Math.floor(ms / MINUTE_MS);
const round2 = (n: number) => Math.round(n * 100) / 100;

function tallied<K, V extends { plays: number; ms: number }>(items: readonly K[], entry: (key: K) => V): V[] {
  return items.map(entry).sort((a, b) => b.ms - a.ms || b.plays - a.plays);
}

/**
 * One local day from the service's answers for the UTC days it overlaps (earliest first): the plays
 * whose local date is `date`, and everything figured from them (totals, most played songs and artists,
 * the hours in local time). The genres are not in the plays: they are the answers' shares, weighed by
 * each answer's plays. The first date is the service's; a day before it can hold the first play only
 * where the first UTC day begins on the local day before.
 */
export function localDayAnswer(date: string, today: string, answers: readonly TimeMachine[]): TimeMachine {
  const history = playsOfLocalDay(date, answers.map((a) => a.history));
  const firstDate = answers[0]?.firstDate ?? null;
  const plays = history.length;
  const totalMs = history.reduce((n, p) => n + p.msPlayed, 0);

  const byTrack = new Map<string, typeof history>();
  const byArtist = new Map<string, typeof history>();
  const byHour = new Map<string, number>();
  for (const play of history) {
    byTrack.set(play.providerTrackId, [...(byTrack.get(play.providerTrackId) ?? []), play]);
    const artist = play.artistNames[0] ?? "";
    byArtist.set(artist, [...(byArtist.get(artist) ?? []), play]);
    const hour = String(new Date(play.playedAt).getHours()).padStart(2, "0");
    byHour.set(hour, (byHour.get(hour) ?? 0) + play.msPlayed);
  }
  const sum = (list: typeof history) => list.reduce((n, p) => n + p.msPlayed, 0);
  const topTracks = tallied([...byTrack.values()], (list) => {
    const latest = list.reduce((a, b) => (Date.parse(b.playedAt) > Date.parse(a.playedAt) ? b : a));
    const { providerTrackId, title, artistNames, artworkUrl, durationMs } = latest;
    return { providerTrackId, title, artistNames, artworkUrl, durationMs, plays: list.length, ms: sum(list), lastPlayedAt: latest.playedAt };
  })
    .slice(0, 10)
    .map(({ ms, ...track }) => ({ ...track, msPlayed: ms }));
  const pictures = new Map(answers.flatMap((a) => a.topArtists.map((artist) => [artist.name, artist.imageUrl ?? null] as const)));
  const topArtists = tallied([...byArtist.entries()], ([name, list]) => ({ name, plays: list.length, ms: sum(list) }))
    .filter((artist) => artist.name !== "")
    .slice(0, 10)
    .map(({ name, plays: count, ms }) => ({ name, plays: count, minutes: minutesOf(ms), imageUrl: pictures.get(name) ?? null }));

  const answeredPlays = answers.reduce((n, a) => n + a.totals.plays, 0);
  const genres = new Map<string, { slug: string; name: string; weight: number }>();
  for (const a of answers) {
    for (const g of a.topGenres) {
      const entry = genres.get(g.slug) ?? { slug: g.slug, name: g.name, weight: 0 };
      entry.weight += g.share * a.totals.plays;
      genres.set(g.slug, entry);
    }
  }
  const topGenres =
    plays === 0 || answeredPlays === 0
      ? []
      : [...genres.values()]
          .sort((a, b) => b.weight - a.weight)
          .slice(0, 6)
          .map(({ slug, name, weight }) => ({ slug, name, share: round2(weight / answeredPlays) }));

  const firstLocalDay = firstDate === null ? null : localDateOf(Date.parse(`${firstDate}T00:00:00Z`));
  const before = shiftDate(date, -1);
  return {
    granularity: "day",
    start: date,
    end: date,
    previousDate: firstLocalDay !== null && before >= firstLocalDay ? before : null,
    nextDate: date < today ? shiftDate(date, 1) : null,
    firstDate,
    totals: {
      minutes: minutesOf(totalMs),
      plays,
      uniqueTracks: byTrack.size,
      uniqueArtists: [...byArtist.keys()].filter((name) => name !== "").length,
      activeDays: plays > 0 ? 1 : 0,
      skipRate: plays > 0 ? round2(history.filter((p) => p.skipped).length / plays) : 0,
    },
    topTracks,
    topArtists,
    topGenres,
    timeline: [...byHour.entries()].sort().map(([hour, ms]) => ({ key: hour, label: hour, minutes: minutesOf(ms) })),
    days: plays > 0 ? [{ date, minutes: minutesOf(totalMs) }] : [],
    history,
  };
}
