// Month keys of the insights screens: "YYYY-MM" in UTC. Keys compare as texts,
// which orders them in time. Shared by the Sound Capsule, the listening archive
// and the Music DNA screen.

import { dateTimeFormat } from "../../lib/intl";

const MONTH_KEY = /^\d{4}-(0[1-9]|1[0-2])$/;

const pad2 = (n: number): string => String(n).padStart(2, "0");

export function isMonthKey(text: string): boolean {
  return MONTH_KEY.test(text);
}

/** The year and month (1-12) of a valid key, else null. */
function parts(key: string): { year: number; month: number } | null {
  if (!isMonthKey(key)) return null;
  return { year: Number(key.slice(0, 4)), month: Number(key.slice(5, 7)) };
}

function keyOf(year: number, month: number): string {
  return `${String(year).padStart(4, "0")}-${pad2(month)}`;
}

/** The key of the date's UTC year and month. */
export function monthKeyOf(date: Date | number): string {
  const d = typeof date === "number" ? new Date(date) : date;
  return keyOf(d.getUTCFullYear(), d.getUTCMonth() + 1);
}

/** The UTC calendar date ("YYYY-MM-DD") of an instant. */
export function utcDateOf(date: Date | number): string {
  const d = typeof date === "number" ? new Date(date) : date;
  return `${monthKeyOf(d)}-${pad2(d.getUTCDate())}`;
}

/** The number of days of the key's month (0 for a key that is not a month). */
export function daysInMonth(key: string): number {
  const p = parts(key);
  if (p === null) return 0;
  return new Date(Date.UTC(p.year, p.month, 0)).getUTCDate();
}

/** The first and last day of the key's month as "YYYY-MM-DD"; null for a key that is not a month. */
export function monthRange(key: string): { start: string; end: string } | null {
  if (!isMonthKey(key)) return null;
  return { start: `${key}-01`, end: `${key}-${pad2(daysInMonth(key))}` };
}

/** The key n months later (n may be negative); a key that is not a month comes back unchanged. */
export function shiftMonth(key: string, n: number): string {
  const p = parts(key);
  if (p === null) return key;
  const index = p.year * 12 + (p.month - 1) + Math.trunc(n);
  return keyOf(Math.floor(index / 12), (index % 12) + 1);
}

/** The trimmed text when it is a valid key not later than the month of `now`, else the month of `now`. */
export function normaliseMonthKey(text: string | null | undefined, now: Date | number = Date.now()): string {
  const current = monthKeyOf(now);
  const trimmed = (text ?? "").trim();
  return isMonthKey(trimmed) && trimmed <= current ? trimmed : current;
}

const monthNames = {
  long: dateTimeFormat("en-US", { month: "long", timeZone: "UTC" }),
  short: dateTimeFormat("en-US", { month: "short", timeZone: "UTC" }),
};

/**
 * The English month name of the key's first day and its year. A key that is
 * not a month is given back as the name, with no year.
 */
export function monthLabel(key: string, style: "long" | "short" = "long"): { month: string; year: number | null } {
  const p = parts(key);
  if (p === null) return { month: key, year: null };
  return { month: monthNames[style].format(new Date(Date.UTC(p.year, p.month - 1, 1))), year: p.year };
}

/** The month name and the year in one text ("February 2024"). */
export function monthTitle(key: string, style: "long" | "short" = "long"): string {
  const { month, year } = monthLabel(key, style);
  return year === null ? month : `${month} ${year}`;
}

/**
 * The keys either side of `key` in a newest-first list: older is the next one
 * down, newer the one above. For a key not in the list, a neighbour is given
 * only when the key lies outside the list's span (after all or before all).
 */
export function neighbourMonths(keys: readonly string[], key: string): { older: string | null; newer: string | null } {
  const index = keys.indexOf(key);
  if (index !== -1) {
    return { older: keys[index + 1] ?? null, newer: index > 0 ? (keys[index - 1] ?? null) : null };
  }
  const first = keys[0];
  const last = keys[keys.length - 1];
  let older: string | null = null;
  let newer: string | null = null;
  if (last !== undefined && key > last) older = keys.find((k) => k < key) ?? null;
  if (first !== undefined && key < first) {
    for (let i = keys.length - 1; i >= 0; i--) {
      const k = keys[i]!;
      if (k > key) {
        newer = k;
        break;
      }
    }
  }
  return { older, newer };
}
