import { describe, expect, it } from "vitest";
import { estimateMenuHeight, placeMenu } from "./context-menu";

const viewport = { width: 1280, height: 820 };

describe("placeMenu", () => {
  it.each([
    ["in the open", 100, 100, 200, { left: 100, top: 100 }],
    ["near the bottom-right corner", 1275, 815, 200, { left: 1280 - 224 - 8, top: 820 - 200 - 8 }],
    ["above the top-left edge", -5, 2, 200, { left: 8, top: 8 }],
    ["taller than the window", 50, 400, 2_000, { left: 50, top: 8 }],
  ])("%s", (_, x, y, height, expected) => {
    expect(placeMenu(x, y, height, viewport)).toEqual(expected);
  });

  it("estimates 36 px a row plus 12 before measuring", () => {
    expect(estimateMenuHeight(5)).toBe(192);
  });
});
