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

/** The RGB triples a block of `css` opened by `selector` sets, by token name. */
function tokens(css: string, selector: string): Record<string, [number, number, number]> {
  const start = css.indexOf(`${selector} {`);
  const block = css.slice(start, css.indexOf("}", start));
  return Object.fromEntries(
    [...block.matchAll(/--qvn-([\w-]+):\s*(\d+) (\d+) (\d+);/g)].map((m) => [m[1], [Number(m[2]), Number(m[3]), Number(m[4])]]),
  );
}

function luminance([r, g, b]: [number, number, number]): number {
  const linear = (c: number) => (c / 255 <= 0.03928 ? c / 255 / 12.92 : ((c / 255 + 0.055) / 1.055) ** 2.4);
  return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

function contrast(a: [number, number, number], b: [number, number, number]): number {
  const [high, low] = [luminance(a), luminance(b)].sort((x, y) => y - x) as [number, number];
  return (high + 0.05) / (low + 0.05);
}

describe("the focus ring", () => {
  const dark = tokens(readFileSync(new URL("./index.css", import.meta.url), "utf8"), ":root, [data-on-media]");
  const light = { ...dark, ...tokens(readFileSync(new URL("./features/appearance/theme.css", import.meta.url), "utf8"), ':root[data-theme="light"]') };
  const SURFACES = ["base", "elevated", "highlight", "card", "card-alt", "inset", "paper"];
  it.each(
    (["dark", "light"] as const).flatMap((theme) => SURFACES.map((surface) => [theme, surface] as const)),
  )("stands out at least 3:1 in the %s theme on %s", (theme, surface) => {
    const set = theme === "dark" ? dark : light;
    expect(set["focus-ring"], "the ring's token").toBeDefined();
    expect(set[surface], surface).toBeDefined();
    expect(contrast(set["focus-ring"]!, set[surface]!)).toBeGreaterThanOrEqual(3);
  });
});
