// Formatters for dates, times, numbers and relative times, each made once for a locale and a set of
// options and then kept. Every screen formats through these instead of `toLocaleDateString`,
// `toLocaleTimeString`, a number's `toLocaleString(locale)` or a `new Intl.*Format` of its own (lint
// holds it): in the desktop window's script engine each date formatter made holds about 50 KB outside
// the script heap until the collector sweeps it, which it does lazily, so a screen that made
// formatters as it rendered left the web process a little larger at every visit, by hundreds of
// megabytes over a long session. Formatting with a kept formatter allocates nothing of the kind.

type Locales = string | readonly string[] | undefined;

// The options in use are a few fixed sets per screen and the locales one or two: far below this. It
// only keeps a caller that builds options from data from holding formatters without end.
const KEPT_AT_MOST = 256;
type Formatter = Intl.DateTimeFormat | Intl.NumberFormat | Intl.RelativeTimeFormat;
// Kept per constructor, so that a constructor put in the place of the engine's own (a test's) makes its own.
const kept = new WeakMap<object, Map<string, Formatter>>();

// The runtime's own time zone, for the key of a date formatter that names none: a formatter keeps the
// zone it was made in. Two offsets, winter's and summer's, tell the zones apart without making a
// formatter to ask.
function runtimeZoneKey(): string {
  const year = new Date().getFullYear();
  return `${new Date(year, 0, 1).getTimezoneOffset()}/${new Date(year, 6, 1).getTimezoneOffset()}`;
}

function keep<F extends Formatter>(maker: object, key: string, make: () => F): F {
  let byKey = kept.get(maker);
  if (!byKey) kept.set(maker, (byKey = new Map()));
  const found = byKey.get(key);
  if (found) return found as F;
  const made = make();
  if (byKey.size >= KEPT_AT_MOST) byKey.delete(byKey.keys().next().value as string);
  byKey.set(key, made);
  return made;
}

const keyOf = (locales: Locales, options: object | undefined, zone = "") =>
  `${JSON.stringify(locales ?? null)}|${JSON.stringify(options ?? null)}|${zone}`;

/** `new Intl.DateTimeFormat(locales, options)`, made once and kept. */
export function dateTimeFormat(locales?: Locales, options?: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  const zone = options?.timeZone ? "" : runtimeZoneKey();
  const Make = Intl.DateTimeFormat;
  return keep(Make, keyOf(locales, options, zone), () => new Make(locales as string | string[] | undefined, options));
}

/** `new Intl.NumberFormat(locales, options)`, made once and kept. */
export function numberFormat(locales?: Locales, options?: Intl.NumberFormatOptions): Intl.NumberFormat {
  const Make = Intl.NumberFormat;
  return keep(Make, keyOf(locales, options), () => new Make(locales as string | string[] | undefined, options));
}

/** `new Intl.RelativeTimeFormat(locales, options)`, made once and kept. */
export function relativeTimeFormat(locales?: Locales, options?: Intl.RelativeTimeFormatOptions): Intl.RelativeTimeFormat {
  const Make = Intl.RelativeTimeFormat;
  return keep(Make, keyOf(locales, options), () => new Make(locales as string | string[] | undefined, options));
}

const DATE_FIELDS = ["weekday", "year", "month", "day"] as const;
const TIME_FIELDS = ["dayPeriod", "hour", "minute", "second", "fractionalSecondDigits"] as const;

// The fields `toLocaleDateString` and `toLocaleTimeString` add when the options name none of theirs
// (nor a date or time style).
function withDefaults(
  options: Intl.DateTimeFormatOptions | undefined,
  fields: readonly string[],
  defaults: Intl.DateTimeFormatOptions,
): Intl.DateTimeFormatOptions {
  const given = options ?? {};
  const named = fields.some((field) => (given as Record<string, unknown>)[field] !== undefined);
  return named || given.dateStyle !== undefined || given.timeStyle !== undefined ? given : { ...given, ...defaults };
}

/** What `date.toLocaleDateString(locales, options)` gives, through a kept formatter. */
export function dateText(date: Date | number, locales?: Locales, options?: Intl.DateTimeFormatOptions): string {
  return dateTimeFormat(locales, withDefaults(options, DATE_FIELDS, { year: "numeric", month: "numeric", day: "numeric" })).format(date);
}

/** What `date.toLocaleTimeString(locales, options)` gives, through a kept formatter. */
export function timeText(date: Date | number, locales?: Locales, options?: Intl.DateTimeFormatOptions): string {
  return dateTimeFormat(locales, withDefaults(options, TIME_FIELDS, { hour: "numeric", minute: "numeric", second: "numeric" })).format(date);
}

/** What `value.toLocaleString(locales)` gives for a number, through a kept formatter. */
export function numberText(value: number, locales?: Locales): string {
  return numberFormat(locales).format(value);
}

/** The runtime's time zone as it is now (made fresh each time: for the rare reading, not for rendering). */
export function runtimeTimeZone(): string {
  return new Intl.DateTimeFormat().resolvedOptions().timeZone;
}
