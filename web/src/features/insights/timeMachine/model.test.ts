import { describe, expect, it } from "vitest";
import {
  barHeights,
  barTarget,
  earlierYears,
  heatGrid,
  parseGranularity,
  periodTitle,
  pickerMonth,
  realDateOr,
  shuffled,
  timelineLabels,
  travelPath,
} from "./model";

describe("the period in the address", () => {
  it.each([
    [null, "day"],
    ["week", "week"],
    ["year", "year"],
    ["decade", "day"],
  ])("g=%s is %s", (g, granularity) => {
    expect(parseGranularity(g)).toBe(granularity);
  });

  it("travels with the date as given", () => {
    expect(travelPath("day", "2023-02-29")).toBe("/time-machine?g=day&date=2023-02-29");
  });
});

describe("periodTitle", () => {
  it.each([
    ["day", "2024-02-29", "Thursday, February 29, 2024"],
    ["week", "2024-03-04", "Week of March 4, 2024"],
    ["month", "2024-03-01", "March 2024"],
    ["year", "2024-01-01", "2024"],
    ["day", "2023-02-29", ""],
    ["day", "nonsense", ""],
  ] as const)("%s from %s", (granularity, start, title) => {
    expect(periodTitle(granularity, start, "en-US")).toBe(title);
  });

  it("falls back for a text that is no real day", () => {
    expect(realDateOr("2023-02-29", "2023-03-01")).toBe("2023-03-01");
    expect(realDateOr("2024-02-29", "2023-03-01")).toBe("2024-02-29");
  });
});

describe("earlierYears", () => {
  it.each([
    ["2024-02-29", "2019-01-01", [2023, 2022, 2021, 2020, 2019]],
    ["2024-03-10", "2022-06-01", [2023]],
    ["2024-03-10", null, []],
  ])("for %s with a first day %s", (date, first, years) => {
    expect(earlierYears(date, first).map((e) => e.year)).toEqual(years);
  });

  it("keeps the rest of the date text as it stands", () => {
    expect(earlierYears("2024-02-29", "2019-01-01")[0]!.date).toBe("2023-02-29");
  });
});

describe("timeline", () => {
  it("gives bars with minutes at least 3 % and empty ones 1 %", () => {
    expect(barHeights([{ minutes: 0 }, { minutes: 1 }, { minutes: 100 }, { minutes: 50 }])).toEqual([1, 3, 100, 50]);
    expect(barHeights([{ minutes: 0 }])).toEqual([1]);
  });

  it.each([
    ["year", "2024-05", { granularity: "month", date: "2024-05-01" }],
    ["month", "2024-05-03", { granularity: "day", date: "2024-05-03" }],
    ["week", "2024-05-03", { granularity: "day", date: "2024-05-03" }],
    ["day", "13", null],
  ] as const)("a %s bar %s leads to", (granularity, key, target) => {
    expect(barTarget(granularity, key)).toEqual(target);
  });

  it("labels the first, middle and last bar once each", () => {
    const bars = ["a", "b", "c", "d", "e"].map((label) => ({ label }));
    expect(timelineLabels(bars)).toEqual(["a", "c", "e"]);
    expect(timelineLabels([{ label: "only" }])).toEqual(["only"]);
  });
});

describe("heatGrid", () => {
  it("starts on Monday and covers every date of the period", () => {
    // 2024-01-01 was a Monday; 2023-01-01 a Sunday.
    const leap = heatGrid("2024-01-01", "2024-12-31", [
      { date: "2024-02-29", minutes: 100 },
      { date: "2024-03-01", minutes: 25 },
    ]);
    expect(leap.blanks).toBe(0);
    expect(leap.cells).toHaveLength(366);
    expect(leap.cells[59]).toEqual({ date: "2024-02-29", minutes: 100, colour: "rgba(30,215,96,1)" });
    expect(leap.cells[60]!.colour).toBe("rgba(30,215,96,0.59)");
    expect(leap.cells[0]!.colour).toBe("rgba(255,255,255,0.05)");
    expect(heatGrid("2023-01-01", "2023-12-31", []).blanks).toBe(6);
  });
});

describe("shuffled", () => {
  it("keeps every song and plays a single song as it is", () => {
    const order = shuffled(["a", "b", "c", "d"], () => 0);
    expect([...order].sort()).toEqual(["a", "b", "c", "d"]);
    expect(shuffled(["only"])).toEqual(["only"]);
  });
});

describe("pickerMonth", () => {
  it("disables days outside min and max, rings max, and sets its arrows by the texts", () => {
    const month = pickerMonth("2024-02", "2024-02-10", "2024-02-05", "2024-02-20");
    expect(month.blanks).toBe(3); // 1 February 2024 was a Thursday
    expect(month.days).toHaveLength(29);
    expect(month.days.filter((d) => !d.disabled).map((d) => d.day)).toEqual(
      Array.from({ length: 16 }, (_, i) => i + 5),
    );
    expect(month.days.find((d) => d.isValue)?.day).toBe(10);
    expect(month.days.find((d) => d.isMax)?.day).toBe(20);
    expect([month.previousEnabled, month.nextEnabled]).toEqual([false, false]);
    const open = pickerMonth("2024-01", "2024-01-10", null, "2024-03-01");
    expect([open.previousEnabled, open.nextEnabled]).toEqual([true, true]);
  });
});
