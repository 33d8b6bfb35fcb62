import { describe, expect, it } from "vitest";
import type { DnaMonth } from "../../../api/account-contracts";
import {
  archetypeLabel,
  changeMark,
  chooserEntries,
  clockTop,
  genreRows,
  headerLine,
  moodPoint,
  moveHighlight,
  percentText,
  sparkline,
  spoke,
  timelineStep,
} from "./dnaModel";

const dnaMonth = (periodKey: string, extra: Partial<DnaMonth> = {}): DnaMonth => ({
  periodKey,
  minutes: 100,
  plays: 10,
  uniqueTracks: 5,
  uniqueArtists: 3,
  genres: [],
  genreCoverage: 0.5,
  artists: [],
  newArtists: [],
  traits: {
    energy: 0.5,
    valence: 0.5,
    popularity: 0.5,
    exploration: 0.5,
    diversity: 0.5,
    repeat: 0.5,
    completion: 0.5,
    skipRate: 0.1,
  },
  moods: [],
  hours: Array(24).fill(0),
  weekdays: Array(7).fill(0),
  archetype: null,
  computedAt: "2024-01-01T00:00:00Z",
  ...extra,
});

describe("texts", () => {
  it.each([
    ["night_owl", false, "Night owl"],
    ["time_traveller", false, "time_traveller"],
    [null, false, "Still forming"],
    [null, true, "no archetype"],
  ])("archetype %s (compared %s)", (key, compared, label) => {
    expect(archetypeLabel(key, compared)).toBe(label);
  });

  it.each([
    [0.424, "42%"],
    [0, "0%"],
    [null, "—"],
  ])("percent of %s", (share, text) => {
    expect(percentText(share)).toBe(text);
  });

  it.each([
    [0.5, 0.4, { text: "+10", up: true }],
    [0.4, 0.5, { text: "-10", up: false }],
    [0.5, 0.496, null],
    [0.5, null, null],
    [null, 0.5, null],
  ])("change from %s against %s", (value, compared, mark) => {
    expect(changeMark(value, compared)).toEqual(mark);
  });

  it.each([
    [["2024-01"], 0, "January 2024 to January 2024 · 1 month"],
    [["2024-01", "2024-03"], 2, "January 2024 to March 2024 · 2 months · 2 more on the way"],
  ])("header for %j with %i pending", (keys, pending, line) => {
    expect(headerLine(keys.map((k) => dnaMonth(k)), pending)).toBe(line);
  });

  it("shows a genre missing from the compared month with its full share as the change", () => {
    const month = dnaMonth("2024-02", {
      genres: [
        { slug: "pop", name: "Pop", share: 0.6 },
        { slug: "jazz", name: "Jazz", share: 0.4 },
      ],
    });
    const compared = dnaMonth("2024-01", { genres: [{ slug: "pop", name: "Pop", share: 0.6 }] });
    expect(genreRows(month, compared).map((r) => r.change)).toEqual([null, { text: "+40", up: true }]);
    expect(genreRows(month, null).map((r) => r.change)).toEqual([null, null]);
  });
});

describe("charts", () => {
  it("plots mood only when energy and positivity are known", () => {
    expect(moodPoint(dnaMonth("2024-01", { traits: { ...dnaMonth("x").traits, energy: 1, valence: 0 } }))).toEqual({
      x: 6,
      y: 6,
    });
    expect(moodPoint(dnaMonth("2024-01", { traits: { ...dnaMonth("x").traits, energy: null } }))).toBeNull();
  });

  it.each([
    [[0.5], [{ index: 0, x: 50, y: 15 }]],
    [
      [0, null, 1],
      [
        { index: 0, x: 0, y: 28 },
        { index: 2, x: 100, y: 2 },
      ],
    ],
  ])("sparkline of %j", (values, points) => {
    expect(sparkline(values)).toEqual(points);
  });

  it.each([
    [0, 10, 10, { x1: 50, y1: 30, x2: 50, y2: 4 }],
    [6, 5, 10, { x1: 70, y1: 50, x2: 83, y2: 50 }],
    [12, 0, 10, { x1: 50, y1: 70, x2: 50, y2: 70 }],
  ])("spoke at hour %i", (hour, value, top, expected) => {
    const s = spoke(hour, value, top);
    for (const key of ["x1", "y1", "x2", "y2"] as const) expect(s[key]).toBeCloseTo(expected[key]);
  });

  it("scales both clocks to the largest hour of either month, at least 1", () => {
    const quiet = dnaMonth("2024-01");
    const busy = dnaMonth("2024-02", { hours: [...Array(23).fill(0), 40] });
    expect(clockTop(quiet, null)).toBe(1);
    expect(clockTop(quiet, busy)).toBe(40);
  });
});

describe("compare chooser", () => {
  const months = ["2024-01", "2024-02", "2024-03"].map((k) => dnaMonth(k, { minutes: 60 }));
  const entries = chooserEntries(months, 2, () => "#fff");

  it("lists no comparison, then the months newest first, the shown month disabled", () => {
    expect(entries.map((e) => [e.label, e.hint, e.disabled])).toEqual([
      ["Compare with…", "None", false],
      ["March 2024", "60 min", true],
      ["February 2024", "60 min", false],
      ["January 2024", "60 min", false],
    ]);
  });

  it.each([
    ["down skips the disabled month", 0, 1, 2],
    ["down wraps to the top", 3, 1, 0],
    ["up wraps past the disabled month", 0, -1, 3],
    ["up skips the disabled month", 2, -1, 0],
  ] as const)("%s", (_, from, step, to) => {
    expect(moveHighlight(entries, from, step)).toBe(to);
  });
});

describe("timelineStep", () => {
  it.each([
    [0, 3, { next: 1, stop: false }],
    [1, 3, { next: 2, stop: true }],
    [0, 1, { next: 0, stop: true }],
  ])("from %i of %i", (index, count, step) => {
    expect(timelineStep(index, count)).toEqual(step);
  });
});
