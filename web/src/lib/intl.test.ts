// Kept formatters: the same texts as the engine's own toLocale* methods, one formatter for each locale
// and set of options, and a new one once the runtime's time zone has moved.
import { afterEach, describe, expect, it } from "vitest";
import { dateText, dateTimeFormat, numberFormat, numberText, relativeTimeFormat, timeText } from "./intl";

const at = new Date(Date.UTC(2026, 11, 18, 13, 27, 5));
const zoneBefore = process.env.TZ;
afterEach(() => {
  process.env.TZ = zoneBefore;
});

describe("the texts are the engine's own", () => {
  const rows: [string, string | undefined, Intl.DateTimeFormatOptions | undefined][] = [
    ["no options", "en-US", undefined],
    ["no options, the runtime's locale", undefined, undefined],
    ["a month alone", "en-US", { month: "short" }],
    ["month and day in another locale", "de-DE", { month: "short", day: "numeric" }],
    ["a weekday in UTC", "en-GB", { weekday: "long", timeZone: "UTC" }],
    ["a time field only", "en-US", { hour: "2-digit", minute: "2-digit" }],
    ["a date style", "fr-FR", { dateStyle: "medium" }],
  ];
  it.each(rows)("dateText: %s", (_name, locale, options) => {
    expect(dateText(at, locale, options)).toBe(at.toLocaleDateString(locale, options));
  });
  // (toLocaleTimeString refuses a date style.)
  it.each(rows.filter(([, , options]) => !options?.dateStyle))("timeText: %s", (_name, locale, options) => {
    expect(timeText(at, locale, options)).toBe(at.toLocaleTimeString(locale, options));
  });
  it.each([
    [1234567.891, undefined],
    [1234567.891, "de-DE"],
    [-42, "en-IN"],
  ] as const)("numberText(%s, %s)", (value, locale) => {
    expect(numberText(value, locale)).toBe(value.toLocaleString(locale));
  });
});

describe("formatters are kept", () => {
  it("one for each locale and set of options", () => {
    expect(dateTimeFormat("en-US", { month: "short" })).toBe(dateTimeFormat("en-US", { month: "short" }));
    expect(dateTimeFormat("en-US", { month: "short" })).not.toBe(dateTimeFormat("en-US", { month: "long" }));
    expect(dateTimeFormat("en-US", { month: "short" })).not.toBe(dateTimeFormat("de-DE", { month: "short" }));
    expect(numberFormat("de-DE")).toBe(numberFormat("de-DE"));
    expect(relativeTimeFormat(undefined, { numeric: "auto" })).toBe(relativeTimeFormat(undefined, { numeric: "auto" }));
  });

  it("a date formatter without a zone of its own follows the runtime's zone when it moves", () => {
    process.env.TZ = "America/New_York";
    const first = dateTimeFormat("en-US", { hour: "numeric" });
    expect(first.resolvedOptions().timeZone).toBe("America/New_York");
    process.env.TZ = "Asia/Tokyo";
    const second = dateTimeFormat("en-US", { hour: "numeric" });
    expect(second.resolvedOptions().timeZone).toBe("Asia/Tokyo");
    expect(dateTimeFormat("en-US", { hour: "numeric", timeZone: "UTC" })).toBe(dateTimeFormat("en-US", { hour: "numeric", timeZone: "UTC" }));
  });
});
