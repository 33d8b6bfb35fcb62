import { describe, expect, it } from "vitest";
import { BAND_FREQUENCIES } from "../effects";
import {
  balanceText,
  bandFrequencyText,
  bandGainText,
  crossfadeText,
  curvePaths,
  curveY,
  decibelText,
  sliderResetValue,
  stereoWidthText,
} from "./format";

describe("equaliser value texts", () => {
  it("band labels read 32 … 16k", () => {
    expect(BAND_FREQUENCIES.map(bandFrequencyText)).toEqual(["32", "64", "125", "250", "500", "1k", "2k", "4k", "8k", "16k"]);
  });

  it.each([
    [999.6, "1000"],
    [1250, "1.3k"],
    [1500, "1.5k"],
    [20000, "20k"],
    [20, "20"],
  ])("edited frequency %d shows %s", (frequency, text) => {
    expect(bandFrequencyText(frequency)).toBe(text);
  });

  it.each([
    [bandGainText, 3, "+3"],
    [bandGainText, -2.5, "-2.5"],
    [bandGainText, 0, "0"],
    [decibelText, 2.5, "+2.5 dB"],
    [decibelText, 0, "0.0 dB"],
    [decibelText, -12, "-12.0 dB"],
    [balanceText, 0, "Centre"],
    [balanceText, -0.25, "Left 25%"],
    [balanceText, 1, "Right 100%"],
    [stereoWidthText, 0, "Mono"],
    [stereoWidthText, 1, "As recorded"],
    [stereoWidthText, 1.55, "155%"],
    [crossfadeText, 0, "Off"],
    [crossfadeText, 6, "6 s"],
  ])("%o(%d) -> %s", (format, value, text) => {
    expect(format(value)).toBe(text);
  });
});

describe("sliderResetValue", () => {
  it.each([
    ["bass", -12, 12, 0],
    ["preamp", -12, 6, 0],
    ["balance", -1, 1, 0],
    ["stereo width", 0, 2, 1],
    ["amount", 0, 1, 0],
    ["crossfade", 0, 12, 0],
  ])("%s resets to %d", (_name, min, max, expected) => {
    expect(sliderResetValue(min, max)).toBe(expected);
  });
});

describe("the curve's drawing", () => {
  it.each([
    [0, 50],
    [15, 5],
    [-15, 95],
    [30, 5],
    [-40, 95],
    [Number.NaN, 50],
  ])("%d dB sits at y %d", (db, y) => {
    expect(curveY(db)).toBe(y);
  });

  it("spreads the points evenly and closes the area at the bottom", () => {
    const { line, area } = curvePaths([0, 15, -15]);
    expect(line).toBe("M0,50 L50,5 L100,95");
    expect(area).toBe("M0,50 L50,5 L100,95 L100,100 L0,100 Z");
    expect(curvePaths([])).toEqual({ line: "", area: "" });
  });
});
