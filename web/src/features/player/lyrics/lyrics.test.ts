import { describe, expect, it } from "vitest";
import { activeLineIndex, lineBrightness, prepareLyrics, type LyricLine } from "./lyrics";

const lines = (...times: (number | null)[]): LyricLine[] => times.map((timeMs, i) => ({ timeMs, text: `line ${i}` }));

describe("activeLineIndex", () => {
  it.each([
    ["before the first timed line", lines(1000, 5000), 500, -1],
    ["the lead reaches the next line (4800 + 250 >= 5000)", lines(0, 5000, 9000), 4800, 1],
    ["just short of the lead", lines(0, 5000, 9000), 4749, 0],
    ["exactly on a line", lines(0, 5000, 9000), 9000, 2],
    ["past the last line", lines(0, 5000, 9000), 600_000, 2],
    ["untimed lines are never active", lines(null, 1000, null, 3000, null), 2000, 1],
    ["an untimed line after the position's line stays inactive", lines(0, null, 9000), 5000, 0],
    ["no timed lines at all", lines(null, null), 5000, -1],
    ["equal times: the last of them", lines(0, 2000, 2000, 4000), 2100, 2],
    ["a position that is not a number", lines(0, 1000), Number.NaN, -1],
  ])("%s", (_name, given, progress, expected) => {
    expect(activeLineIndex(prepareLyrics(true, given), progress)).toBe(expected);
  });

  it("unsynced lyrics have no active line", () => {
    expect(activeLineIndex(prepareLyrics(false, lines(0, 5000)), 6000)).toBe(-1);
  });

  it("timed lines out of playback order are shown as plain lyrics", () => {
    const prepared = prepareLyrics(true, lines(0, 9000, 5000));
    expect(prepared.synced).toBe(false);
    expect(activeLineIndex(prepared, 9500)).toBe(-1);
    expect(prepared.lines).toHaveLength(3);
  });
});

describe("lineBrightness", () => {
  it.each([
    [true, 1, 1, 1],
    [true, 0, 1, 0.55],
    [true, 2, 1, 0.35],
    [true, 0, -1, 0.35],
    [false, 0, -1, 0.85],
    [false, 3, 3, 0.85],
  ])("synced %s, line %i, active %i -> %d", (synced, index, active, expected) => {
    expect(lineBrightness(synced, index, active)).toBe(expected);
  });
});
