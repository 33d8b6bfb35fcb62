import { describe, expect, it } from "vitest";
import { barFraction, seekTargetMs } from "./seek";

describe("the mini player's seek bar", () => {
  it.each([
    ["a quarter of a 200 s track", 0.25, 200_000, 50_000],
    ["a pixel short of a quarter still lands on the whole second", 0.2499, 200_000, 50_000],
    ["left of the bar", -0.2, 200_000, 0],
    ["right of the bar", 1.3, 200_000, 200_000],
    ["the end of a track with a part second stays on whole seconds", 1, 200_400, 200_000],
    ["no duration", 0.25, 0, null],
    ["a duration that is not a number", 0.25, Number.NaN, null],
    ["a fraction that is not a number", Number.NaN, 200_000, null],
  ])("%s", (_name, fraction, duration, expected) => {
    expect(seekTargetMs(fraction, duration)).toBe(expected);
  });

  it("measures the fraction from the bar's left edge; an empty bar is at 0", () => {
    expect(barFraction(150, { left: 100, width: 200 })).toBe(0.25);
    expect(barFraction(150, { left: 100, width: 0 })).toBe(0);
  });
});
