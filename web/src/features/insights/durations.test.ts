import { describe, expect, it } from "vitest";
import { formatListeningTime, formatSessionLength } from "./durations";

describe("listening time", () => {
  it.each([
    [0, "< 1 min"],
    [59_999, "< 1 min"],
    [60_000, "1 min"],
    [3_599_999, "59 min"],
    [3_600_000, "1 hr"],
    [3_660_000, "1 hr 1 min"],
    [7_200_000 + 5 * 60_000 + 59_000, "2 hr 5 min"],
    [Number.NaN, "< 1 min"],
  ])("%d ms reads %s", (ms, text) => {
    expect(formatListeningTime(ms)).toBe(text);
  });
});

describe("session length", () => {
  it.each([
    [0, "< 1m"],
    [59_999, "< 1m"],
    [60_000, "1m"],
    [59 * 60_000, "59m"],
    [3_600_000, "1h 0m"],
    [3_600_000 + 125 * 60_000, "3h 5m"],
  ])("%d ms reads %s", (ms, text) => {
    expect(formatSessionLength(ms)).toBe(text);
  });
});
