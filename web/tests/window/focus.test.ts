// The focus as it is drawn, in the real window: Tab through the first stops of the main screens in both
// themes, and at each stop compare the view's picture with the element focused and with it blurred. The
// pixels around the element (its box grown by a few pixels) that changed at 3:1 or more must be at least
// half its perimeter: a 2 px outline of the box changes about twice that, a tint like a hover's none.
// Also: a focused row stands apart from a hovered one, and the marks over a chosen backdrop or over
// artwork keep 3:1 against what is behind them.

import { afterAll, describe, expect, it } from "vitest";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { control } from "../support/fake-service";
import { focusChange, markContrast, readPng, type Box, type Picture } from "./png";
import { windowUnderTest } from "./window-surface";

const pictures = mkdtempSync(join(tmpdir(), "quorvane-focus-"));
const session = windowUnderTest();
const app = session.app;

afterAll(() => rmSync(pictures, { recursive: true, force: true }));

type Theme = "dark" | "light";
const THEMES: Theme[] = ["dark", "light"];
const sleep = (ms: number) => new Promise((done) => setTimeout(done, ms));

/** Signs in afresh and opens `path` in `theme` (with more of the appearance when given), the pointer off the window. */
async function open(path: string, theme: Theme, appearance: Record<string, unknown> = {}) {
  await control(session.service.controlUrl, "/reset", {});
  await app.signIn();
  await app.load(path);
  expect(await app.eval(`__QUORVANE_TEST__.setTheme(${JSON.stringify(theme)}, ${JSON.stringify(appearance)})`), "the theme applies").toBe(true);
  await app.pointerAway();
}

let shots = 0;
/** The view's picture now, once transitions (150 ms at most) have ended. */
async function picture(): Promise<Picture> {
  await sleep(250);
  const path = join(pictures, `${(shots += 1)}.png`);
  await app.snapshot(path);
  return readPng(path);
}

/**
 * The focused element: what it is (role and name, for the figures) and its box in the pictures' pixels.
 * A text field without a ground of its own is measured by the box that draws it (the nearest of its
 * three closest ancestors with a background): a search field's icon and buttons lie in that box too.
 */
const FOCUSED = `(() => {
  const e = document.activeElement;
  if (!e || e === document.body) return null;
  window.__focusProbe = e;
  const bare = (x) => { const s = getComputedStyle(x); return /^rgba\\(.*, 0\\)$|^transparent$/.test(s.backgroundColor) && parseFloat(s.borderTopWidth) === 0; };
  let drawn = e;
  if (/^(INPUT|TEXTAREA)$/.test(e.tagName) && bare(e)) {
    for (let x = e.parentElement, i = 0; x && i < 3; x = x.parentElement, i += 1) if (!bare(x)) { drawn = x; break; }
  }
  const r = drawn.getBoundingClientRect();
  const role = e.getAttribute('role') ?? (e.tagName === 'INPUT' ? 'textbox' : e.tagName.toLowerCase());
  const name = (e.getAttribute('aria-label') ?? e.getAttribute('placeholder') ?? e.textContent ?? '').replace(/\\s+/g, ' ').trim().slice(0, 40);
  const d = devicePixelRatio;
  return { kind: role + ' "' + name + '"', box: { x: r.x * d, y: r.y * d, width: r.width * d, height: r.height * d } };
})()`;

interface Stop {
  screen: string;
  theme: Theme;
  kind: string;
  strong: number;
  perimeter: number;
  highest: number;
}
const figures: Stop[] = [];

/** Measures the focused element: its picture focused, then blurred; then gives it the focus back. */
async function measure(screen: string, theme: Theme): Promise<Stop | null> {
  const focused = await app.eval<{ kind: string; box: Box } | null>(FOCUSED);
  if (focused === null) return null;
  const withFocus = await picture();
  await app.eval("(window.__focusProbe.blur(), true)");
  const without = await picture();
  await app.eval("(window.__focusProbe.focus({ preventScroll: true }), true)");
  const change = focusChange(withFocus, without, focused.box, 4);
  const stop = { screen, theme, kind: focused.kind, ...change, highest: Math.round(change.highest * 100) / 100 };
  figures.push(stop);
  return stop;
}

/** Starts Tab from the top of the main panel. */
const FROM_MAIN = "(() => { const m = document.querySelector('[data-testid=main-panel]'); m.tabIndex = -1; m.focus({ preventScroll: true }); m.removeAttribute('tabindex'); return true; })()";

interface Screen {
  name: string;
  /** Opens the screen in the theme and puts the focus where Tab starts (the focused element itself is measured when `measureStart`). */
  open(theme: Theme): Promise<void>;
  stops: number;
  measureStart?: boolean;
}

const firstPlaylist = async () => {
  await app.until("__QUORVANE_TEST__.sidebarEntries().some((e) => (e.route ?? '').startsWith('/playlist/'))", 20_000);
  return app.eval<string>("__QUORVANE_TEST__.sidebarEntries().find((e) => (e.route ?? '').startsWith('/playlist/')).route");
};

const inMain = (path: string | (() => Promise<string>), ready: string): Screen["open"] => async (theme) => {
  await open("/home", theme);
  const to = typeof path === "string" ? path : await path();
  await app.load(to);
  await app.pointerAway();
  await app.until(ready, 20_000);
  await app.eval(FROM_MAIN);
};

const SCREENS: Screen[] = [
  {
    // The frame: the title bar with the window controls, then the library sidebar.
    name: "home",
    open: async (theme) => {
      await open("/home", theme);
      await app.until("document.querySelector('[data-testid=sidebar-item]')", 20_000);
      await app.eval("(document.activeElement?.blur(), true)");
    },
    stops: 14,
  },
  { name: "playlist", open: inMain(firstPlaylist, "document.querySelector('[role=grid] [role=row][data-track-id]')"), stops: 10 },
  { name: "account", open: inMain("/account", "document.querySelector('[data-testid=main-panel] h1')"), stops: 8 },
  { name: "search results", open: inMain("/search?q=tone", "document.querySelector('[role=grid] [role=row][data-track-id]')"), stops: 8 },
  { name: "library", open: inMain("/library", "document.querySelector('a[href^=\"/playlist/\"]')"), stops: 8 },
  { name: "Liked Songs", open: inMain("/liked", "document.querySelector('[role=grid] [role=row][data-track-id]')"), stops: 8 },
  {
    // A dialog with text fields: the playlist's details.
    name: "dialog",
    open: async (theme) => {
      await open("/home", theme);
      await app.load(await firstPlaylist());
      await app.until("document.querySelector('[data-testid=entity-header] h1')", 20_000);
      await app.clickAt([{ css: "[data-testid=entity-header] h1" }]);
      await app.pointerAway();
      await app.until("document.querySelector('[role=dialog]')?.contains(document.activeElement)", 20_000);
    },
    stops: 5,
    measureStart: true,
  },
  {
    name: "library search",
    open: async (theme) => {
      await open("/home", theme);
      await app.clickAt([{ role: "button", name: "Search in Your Library" }]);
      await app.pointerAway();
      await app.until("document.activeElement?.getAttribute('aria-label') === 'Search in Your Library'", 20_000);
      // A letter keeps the field open when it loses the focus.
      await app.type("r");
    },
    stops: 0,
    measureStart: true,
  },
];

const ROWS = THEMES.flatMap((theme) => SCREENS.map((screen) => [`${screen.name}, ${theme}`, screen, theme] as const));

describe("every focus stop shows the focus at 3:1, as drawn", () => {
  afterAll(() => {
    // The figures per element, both themes: the closing note's table.
    console.log(figures.map((f) => `${f.theme}\t${f.screen}\t${f.kind}\t${f.strong}/${Math.ceil(f.perimeter / 2)}\tmax ${f.highest}:1`).join("\n"));
  });

  it.each(ROWS)("%s", async (_, screen, theme) => {
    await screen.open(theme);
    const weak: string[] = [];
    const check = (stop: Stop | null) => {
      if (stop && stop.strong < stop.perimeter / 2) weak.push(`${stop.kind}: ${stop.strong} pixels at 3:1 of ${Math.ceil(stop.perimeter / 2)} (at most ${stop.highest}:1)`);
    };
    if (screen.measureStart) check(await measure(screen.name, theme));
    for (let i = 0; i < screen.stops; i += 1) {
      await app.key("Tab");
      check(await measure(screen.name, theme));
    }
    expect(weak, "stops whose focus is not drawn at 3:1").toEqual([]);
    // Two pictures a stop, each after the page has settled: a screen of 14 stops takes a while on a busy machine.
  }, 240_000);
});

describe("a focused row and a hovered row look different", () => {
  it.each(THEMES)("%s", async (theme) => {
    await inMain("/liked", "document.querySelector('[role=grid] [role=row][data-track-id]')")(theme);
    const row = "[role=grid] [role=row][data-track-id]";
    for (let i = 0; i < 10 && !(await app.eval<boolean>(`document.activeElement?.matches(${JSON.stringify(row)})`)); i += 1) await app.key("Tab");
    const focused = await app.eval<{ kind: string; box: Box }>(FOCUSED);
    // Focused from the keyboard, the pointer away: the row's number gives way to its play button.
    const withFocus = await picture();
    expect(await app.eval("getComputedStyle(window.__focusProbe.querySelector('[role=gridcell] span')).visibility"), "the number under the play button").toBe("hidden");
    // The same row under the pointer, focus elsewhere.
    await app.eval("(window.__focusProbe.blur(), true)");
    await app.hover([{ css: `[data-track-id="${await app.eval<string>("window.__focusProbe.dataset.trackId")}"]` }]);
    const hovered = await picture();
    await app.pointerAway();
    const change = focusChange(withFocus, hovered, focused.box, 4);
    console.log(`${theme}: focused row against hovered row: ${change.strong}/${Math.ceil(change.perimeter / 2)}, max ${change.highest.toFixed(2)}:1`);
    expect(change.strong, "pixels at 3:1 between the focused and the hovered row").toBeGreaterThanOrEqual(change.perimeter / 2);
  });
});

/** A button with an icon: its name, its box in the pictures' pixels and its icon's colour. */
interface Mark {
  name: string;
  box: Box;
  colour: [number, number, number, number];
}
// The colour goes through a canvas pixel: the style may give it in any syntax (oklab for a colour with alpha).
const MARK =
  "(b) => { const r = b.getBoundingClientRect(), d = devicePixelRatio; const g = Object.assign(document.createElement('canvas'), { width: 1, height: 1 }).getContext('2d'); " +
  "g.fillStyle = getComputedStyle(b.querySelector('svg') ?? b).color; g.fillRect(0, 0, 1, 1); const p = g.getImageData(0, 0, 1, 1).data; " +
  "return { name: b.getAttribute('aria-label') ?? '', box: { x: r.x * d, y: r.y * d, width: r.width * d, height: r.height * d }, colour: [p[0], p[1], p[2], p[3] / 255] }; }";

describe("marks over a chosen backdrop or artwork keep 3:1", () => {
  it("the window controls on the Midnight backdrop, light theme", async () => {
    await open("/home", "light", { background: "gradient", gradientId: "midnight" });
    const marks = await app.eval<Mark[]>(`[...document.querySelectorAll('[data-testid=title-bar] [data-testid=window-controls] button')].map(${MARK})`);
    expect(marks).toHaveLength(3);
    const shot = await picture();
    const ratios = marks.map(({ box, colour }) => Math.round(markContrast(shot, box, colour) * 100) / 100);
    console.log(`window controls on Midnight, light: ${ratios.join(", ")}`);
    for (const ratio of ratios) expect(ratio).toBeGreaterThanOrEqual(3);
  });

  it.each(THEMES)("the full-screen player's controls over light artwork, %s theme", async (theme) => {
    await open("/home", theme);
    // A track whose artwork is nearly white, paused, in the full-screen player.
    await app.eval("__QUORVANE_TEST__.showTone('Tone 1', 0)");
    await app.eval(`(() => {
      const c = document.createElement('canvas'); c.width = c.height = 64;
      const g = c.getContext('2d'); g.fillStyle = '#f4f4ee'; g.fillRect(0, 0, 64, 64);
      const player = __QUORVANE_TEST__.player;
      player.setState({ nowPlaying: { ...player.getState().nowPlaying, artworkUrl: c.toDataURL('image/png') } });
      player.getState().toggleFullScreen();
      return true;
    })()`);
    await app.until("document.querySelector('[data-testid=full-screen-player]')", 20_000);
    await sleep(1000);
    const marks = await app.eval<Mark[]>(
      `[...document.querySelectorAll('[data-testid=full-screen-player] header button, [data-testid=full-screen-player] section[aria-label="Player controls"] button')].filter((b) => !b.disabled && b.getClientRects().length > 0).map(${MARK})`,
    );
    expect(marks.length).toBeGreaterThan(5);
    const shot = await picture();
    const ratios = marks.map(({ name, box, colour }) => ({ name, ratio: Math.round(markContrast(shot, box, colour) * 100) / 100 }));
    console.log(`full-screen controls over light artwork, ${theme}: ${ratios.map((r) => `${r.name} ${r.ratio}`).join(", ")}`);
    expect(ratios.filter(({ ratio }) => ratio < 3)).toEqual([]);
    await app.eval("(__QUORVANE_TEST__.player.getState().toggleFullScreen(), true)");
  });
});
