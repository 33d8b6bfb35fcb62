import { describe, expect, it } from "vitest";
import type { PlaybackContext } from "./store";
import { contextHeading, formatTime, volumeLevel } from "./viewRules";

describe("formatTime", () => {
  it.each([
    [0, "0:00"],
    [83_000, "1:23"],
    [59_999, "0:59"],
    [3_600_000, "1:00:00"],
    [3_725_000, "1:02:05"],
    [-1, "0:00"],
    [Number.NaN, "0:00"],
    [Number.POSITIVE_INFINITY, "0:00"],
  ])("%d ms -> %s", (ms, text) => {
    expect(formatTime(ms)).toBe(text);
  });
});

describe("volumeLevel", () => {
  it.each([
    [0, false, "muted"],
    [0.8, true, "muted"],
    [0.49, false, "low"],
    [0.5, false, "high"],
  ] as const)("%d muted %s -> %s", (volume, muted, level) => {
    expect(volumeLevel(volume, muted)).toBe(level);
  });
});

describe("contextHeading", () => {
  const context = (type: PlaybackContext["type"], label: string | null = null): PlaybackContext => ({ type, id: null, label });
  it.each([
    [context("unknown"), null],
    [context("unknown", "Mix"), { eyebrow: "Now playing", title: "Mix" }],
    [context("album", "Blue"), { eyebrow: "Playing from album", title: "Blue" }],
    [context("album"), { eyebrow: "Playing from album", title: "Quorvane" }],
    [context("liked_songs"), { eyebrow: "Playing from your library", title: "Liked Songs" }],
    [context("queue", "Similar Songs"), { eyebrow: "Playing from your queue", title: "Similar Songs" }],
    [context("daylist"), { eyebrow: "Playing from your mixes", title: "Quorvane" }],
  ])("%j", (given, expected) => {
    expect(contextHeading(given)).toEqual(expected);
  });
});
