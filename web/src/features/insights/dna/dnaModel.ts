// The Music DNA screen's texts and chart geometry, kept apart from the screen
// so each rule can be checked on its own.

import type { DnaMonth } from "../../../api/account-contracts";
import { monthTitle } from "../months";

const ARCHETYPES: Readonly<Record<string, string>> = {
  explorer: "Explorer",
  nostalgic: "Nostalgic",
  loyalist: "Loyalist",
  trendsetter: "Trendsetter",
  eclectic: "Eclectic",
  specialist: "Specialist",
  night_owl: "Night owl",
  early_bird: "Early bird",
  replayer: "Replayer",
  completionist: "Completionist",
};

/** The archetype's label; an unknown key stands as it is. */
export function archetypeLabel(key: string | null, compared = false): string {
  if (key === null) return compared ? "no archetype" : "Still forming";
  return Object.hasOwn(ARCHETYPES, key) ? ARCHETYPES[key]! : key;
}

export const DNA_MOODS = {
  energetic: { label: "Energetic", colour: "#ff5a4e" },
  happy: { label: "Happy", colour: "#ffd23f" },
  calm: { label: "Calm", colour: "#28d7ff" },
  melancholic: { label: "Melancholic", colour: "#7c8cff" },
} as const;

export type TraitKey = "energy" | "valence" | "popularity" | "exploration" | "diversity" | "repeat";

export const TRAITS: readonly { key: TraitKey; label: string; hint: string }[] = [
  { key: "energy", label: "Energy", hint: "Estimated from the genres you played" },
  { key: "valence", label: "Positivity", hint: "Estimated from the genres you played" },
  { key: "popularity", label: "Popularity", hint: "How widely Quorvane listeners played the same songs" },
  { key: "exploration", label: "Discovery", hint: "Listening that went to artists new to you" },
  { key: "diversity", label: "Variety", hint: "How evenly you spread across artists" },
  { key: "repeat", label: "Replays", hint: "Plays of songs you had already played that month" },
];

export const monthText = monthTitle;

/** A share 0..1 as "42%"; null as "—". */
export function percentText(share: number | null | undefined): string {
  return share === null || share === undefined ? "—" : `${Math.round(share * 100)}%`;
}

/** The change against the compared month in points: "+4" (up), "-3" (down), or null. */
export function changeMark(
  value: number | null | undefined,
  compared: number | null | undefined,
): { text: string; up: boolean } | null {
  if (value === null || value === undefined || compared === null || compared === undefined) return null;
  const n = Math.round((value - compared) * 100);
  if (n === 0) return null;
  return n > 0 ? { text: `+${n}`, up: true } : { text: String(n), up: false };
}

export function headerLine(months: readonly DnaMonth[], pendingMonths: number): string {
  const first = months[0]!;
  const last = months[months.length - 1]!;
  const count = months.length;
  return (
    `${monthText(first.periodKey)} to ${monthText(last.periodKey)} · ${count} ${count === 1 ? "month" : "months"}` +
    (pendingMonths > 0 ? ` · ${pendingMonths} more on the way` : "")
  );
}

/** The genres card's rows: the first six, each with the change against the same genre in the compared month. */
export function genreRows(month: DnaMonth, compared: DnaMonth | null) {
  return month.genres.slice(0, 6).map((genre) => ({
    ...genre,
    change: compared ? changeMark(genre.share, compared.genres.find((g) => g.slug === genre.slug)?.share ?? 0) : null,
  }));
}

/** A month on the mood plot (100 × 100 units), or null when energy or positivity is unknown. */
export function moodPoint(month: DnaMonth): { x: number; y: number } | null {
  const { energy, valence } = month.traits;
  if (energy === null || valence === null) return null;
  return { x: 6 + valence * 88, y: 94 - energy * 88 };
}

/** A trait's sparkline in a 100 × 30 box: one point per month that has a value. */
export function sparkline(values: readonly (number | null)[]): { index: number; x: number; y: number }[] {
  const count = values.length;
  return values.flatMap((value, index) =>
    value === null ? [] : [{ index, x: count === 1 ? 50 : (index / (count - 1)) * 100, y: 28 - value * 26 }],
  );
}

/** One hour's spoke on the 24-hour clock (centre 50, 50), clockwise from the top. */
export function spoke(hour: number, value: number, top: number) {
  const angle = (hour / 24) * Math.PI * 2;
  const outer = 20 + (value / Math.max(1, top)) * 26;
  const sin = Math.sin(angle);
  const cos = Math.cos(angle);
  return { x1: 50 + 20 * sin, y1: 50 - 20 * cos, x2: 50 + outer * sin, y2: 50 - outer * cos };
}

/** The largest hour of both months, at least 1: both clocks share one scale. */
export function clockTop(month: DnaMonth, compared: DnaMonth | null): number {
  return Math.max(1, ...month.hours, ...(compared?.hours ?? []));
}

export interface ChooserEntry {
  /** The month index, or null for "no comparison". */
  value: number | null;
  label: string;
  hint: string;
  colour: string | null;
  disabled: boolean;
}

/** "Compare with…" first, then every month newest first; the shown month cannot be chosen. */
export function chooserEntries(
  months: readonly DnaMonth[],
  shown: number,
  colourOf: (month: DnaMonth) => string,
): ChooserEntry[] {
  const entries: ChooserEntry[] = [{ value: null, label: "Compare with…", hint: "None", colour: null, disabled: false }];
  for (let i = months.length - 1; i >= 0; i--) {
    const month = months[i]!;
    entries.push({
      value: i,
      label: monthText(month.periodKey),
      hint: `${month.minutes} min`,
      colour: colourOf(month),
      disabled: i === shown,
    });
  }
  return entries;
}

/** The next enabled entry from `from` in a direction, wrapping; `from` itself when none is enabled. */
export function moveHighlight(entries: readonly { disabled: boolean }[], from: number, step: 1 | -1): number {
  const n = entries.length;
  for (let k = 1; k <= n; k++) {
    const i = (((from + step * k) % n) + n) % n;
    if (!entries[i]!.disabled) return i;
  }
  return from;
}

/** Where the timeline goes after a tick: the next month, or null when it stops at the last. */
export function timelineStep(index: number, count: number): { next: number; stop: boolean } {
  if (count < 2 || index >= count - 1) return { next: Math.min(index, count - 1), stop: true };
  const next = index + 1;
  return { next, stop: next >= count - 1 };
}
