import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { addedAtText } from "./playlist-format";

describe("the date-added text", () => {
  // The day in the user's zone: pinned here, as the test run also runs in a far zone.
  const zone = process.env.TZ;
  beforeEach(() => {
    process.env.TZ = "UTC";
  });
  afterEach(() => {
    process.env.TZ = zone;
  });
  // Formatters are kept per locale: a second locale must not get the first one's words.
  it.each([
    ["2025-03-05T12:00:00Z", "en-US", "Mar 5, 2025"],
    ["2025-03-05T12:00:00Z", "de-DE", "5. März 2025"],
    ["2024-12-31T12:00:00Z", "en-US", "Dec 31, 2024"],
    ["not a date", "en-US", null],
  ])("%s in %s reads %s", (iso, locale, expected) => {
    expect(addedAtText(iso, locale)).toBe(expected);
  });
});
