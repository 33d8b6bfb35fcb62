import { readFileSync } from "node:fs";
import { describe, expect, it } from "vitest";

// A theme colour named like a font size makes "text-<name>" set both, e.g. dark text from "text-base".
const FONT_SIZE_NAMES = ["xs", "sm", "base", "lg", "xl", "2xl", "3xl", "4xl", "5xl", "6xl", "7xl", "8xl", "9xl"];

describe("theme colours", () => {
  it("share no name with a font size", () => {
    const css = readFileSync(new URL("./index.css", import.meta.url), "utf8");
    const colours = [...css.matchAll(/--color-([\w-]+)\s*:/g)].map((match) => match[1]);
    expect(colours.length).toBeGreaterThan(0);
    expect(colours.filter((name) => FONT_SIZE_NAMES.includes(name!))).toEqual([]);
  });
});
