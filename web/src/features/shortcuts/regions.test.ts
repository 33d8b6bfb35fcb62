import { describe, expect, it } from "vitest";
import { isRegionKey, regionStep } from "./regions";

describe("regionStep", () => {
  it.each([
    [0, 4, false, 1],
    [3, 4, false, 0],
    [0, 4, true, 3],
    [2, 4, true, 1],
    [-1, 4, false, 0],
    [-1, 4, true, 3],
    [-1, 0, false, -1],
  ])("from region %s of %s (backwards %s) to %s", (current, count, backwards, expected) => {
    expect(regionStep(current, count, backwards)).toBe(expected);
  });
});

describe("isRegionKey", () => {
  it.each([
    [{ key: "F6" }, true],
    [{ key: "F6", shiftKey: true }, true],
    [{ key: "F6", ctrlKey: true }, false],
    [{ key: "F6", altKey: true }, false],
    [{ key: "F5" }, false],
  ])("%o: %s", (press, expected) => {
    expect(isRegionKey({ ctrlKey: false, altKey: false, metaKey: false, ...press })).toBe(expected);
  });
});
