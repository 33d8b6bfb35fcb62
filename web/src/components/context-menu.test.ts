import { describe, expect, it } from "vitest";
import { estimateMenuHeight, nextActiveRow, placeMenu, submenuOpensLeft, type MenuItem } from "./context-menu";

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

describe("submenu side", () => {
  it.each([
    [100, false],
    [1280 - 448, false],
    [1280 - 447, true],
  ])("menu at left %i opens left: %s", (left, expected) => {
    expect(submenuOpensLeft(left, 1280)).toBe(expected);
  });
});

describe("nextActiveRow", () => {
  const items: MenuItem[] = [
    { id: "a", label: "A" },
    { id: "sep", label: "", separator: true },
    { id: "b", label: "B", disabled: true },
    { id: "c", label: "C" },
  ];
  it.each([
    [0, 1, 2],
    [2, 1, 3],
    [3, 1, 0],
    [0, -1, 3],
    [2, -1, 0],
  ] as const)("from %i by %i -> %i (dividers skipped, disabled rows reachable)", (from, step, expected) => {
    expect(nextActiveRow(items, from, step)).toBe(expected);
  });
});
