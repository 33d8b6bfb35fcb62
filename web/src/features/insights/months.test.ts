import { afterEach, describe, expect, it } from "vitest";
import {
  daysInMonth,
  monthKeyOf,
  monthLabel,
  monthRange,
  monthTitle,
  neighbourMonths,
  normaliseMonthKey,
  shiftMonth,
  utcDateOf,
} from "./months";

const zones = ["UTC", "America/New_York", "Asia/Kolkata"] as const;
const savedTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = savedTz;
});

describe.each(zones)("month keys in %s", (zone) => {
  it.each([
    ["2024-02-29T23:59:59Z", "2024-02", "2024-02-29"],
    ["2024-03-01T00:00:00Z", "2024-03", "2024-03-01"],
    ["2023-12-31T23:30:00Z", "2023-12", "2023-12-31"],
    // Local time in New York is still 31 December, in Kolkata already 1 January: keys follow UTC.
    ["2024-01-01T03:00:00Z", "2024-01", "2024-01-01"],
  ])("an instant %s is in month %s on %s", (instant, key, date) => {
    process.env.TZ = zone;
    expect(monthKeyOf(new Date(instant))).toBe(key);
    expect(utcDateOf(Date.parse(instant))).toBe(date);
  });

  it.each([
    ["2024-05", "2024-05"],
    ["  2024-05 ", "2024-05"],
    ["2025-06", "2025-06"],
    ["2025-07", "2025-06"], // a later month than now
    ["2024-13", "2025-06"],
    ["2024-00", "2025-06"],
    ["2024-5", "2025-06"],
    ["24-05", "2025-06"],
    ["", "2025-06"],
    [null, "2025-06"],
  ])("normalises %j to %s", (text, key) => {
    process.env.TZ = zone;
    expect(normaliseMonthKey(text, new Date("2025-06-30T22:00:00Z"))).toBe(key);
  });
});

describe("month arithmetic", () => {
  it.each([
    ["2024-05", 1, "2024-06"],
    ["2024-12", 1, "2025-01"],
    ["2024-01", -1, "2023-12"],
    ["2024-03", -27, "2021-12"],
    ["2024-03", 24, "2026-03"],
    ["2024-03", 0, "2024-03"],
    ["nonsense", 1, "nonsense"],
  ])("shiftMonth(%s, %i) is %s", (key, n, want) => {
    expect(shiftMonth(key, n)).toBe(want);
  });

  it.each([
    ["2024-02", 29, { start: "2024-02-01", end: "2024-02-29" }],
    ["2023-02", 28, { start: "2023-02-01", end: "2023-02-28" }],
    ["1900-02", 28, { start: "1900-02-01", end: "1900-02-28" }],
    ["2000-02", 29, { start: "2000-02-01", end: "2000-02-29" }],
    ["2024-04", 30, { start: "2024-04-01", end: "2024-04-30" }],
    ["2024-12", 31, { start: "2024-12-01", end: "2024-12-31" }],
    ["2024-13", 0, null],
  ])("%s has %i days", (key, days, range) => {
    expect(daysInMonth(key)).toBe(days);
    expect(monthRange(key)).toEqual(range);
  });

  it.each([
    ["2024-02", "long", { month: "February", year: 2024 }, "February 2024"],
    ["2024-02", "short", { month: "Feb", year: 2024 }, "Feb 2024"],
    ["2023-12", "long", { month: "December", year: 2023 }, "December 2023"],
    ["bad", "long", { month: "bad", year: null }, "bad"],
  ] as const)("monthLabel(%s, %s)", (key, style, label, title) => {
    for (const zone of zones) {
      process.env.TZ = zone;
      expect(monthLabel(key, style)).toEqual(label);
      expect(monthTitle(key, style)).toBe(title);
    }
  });
});

describe("neighbourMonths", () => {
  const keys = ["2025-03", "2025-02", "2025-01"];
  it.each([
    ["in the middle", keys, "2025-02", { older: "2025-01", newer: "2025-03" }],
    ["the newest", keys, "2025-03", { older: "2025-02", newer: null }],
    ["the oldest", keys, "2025-01", { older: null, newer: "2025-02" }],
    ["before all, not listed", keys, "2024-12", { older: null, newer: "2025-01" }],
    ["after all, not listed", keys, "2025-05", { older: "2025-03", newer: null }],
    ["inside the span, not listed", ["2025-03", "2025-01"], "2025-02", { older: "2025-01", newer: "2025-03" }],
    ["the only month", ["2025-03"], "2025-03", { older: null, newer: null }],
    ["no months", [], "2025-03", { older: null, newer: null }],
  ])("%s", (_name, list, key, want) => {
    expect(neighbourMonths(list, key)).toEqual(want);
  });
});
