// The signed-in screens at the window's default size and at its smallest, with no side panel, the
// queue panel and the Now Playing View panel open: a text cut short while space is left empty
// beside it, a button drawn over text, or the library or the main view wider than its box, is a
// fault. A track is loaded, so the panels and the player bar show what they show while music plays.

import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { control } from "../support/fake-service";
import { resolve, settle, SIGNED_IN, visit, type Route } from "./a11y-scan";
import { openDesktop, type Desktop } from "./desktop";

const pageUrl = inject("pageUrl");
const fakeServiceUrl = inject("fakeServiceUrl");
const fakeControlUrl = inject("fakeControlUrl");

/** The window's default size and the smallest it can be made (the shell's size hints). */
const SIZES = [
  { width: 1280, height: 820 },
  { width: 940, height: 600 },
] as const;

type Panel = "none" | "queue" | "now playing";
const PANELS: readonly Panel[] = ["none", "queue", "now playing"];

// The main screens, as the accessibility scan finds them.
const SCREENS: Route[] = ["/home", "/discover", "/search?q=tone", "/library", "/playlist/:id", "/album/:id", "/artist/:id", "/track/:id", "/liked", "/queue", "/account", "/stats"].map(
  (path) => SIGNED_IN.find((route) => route.path === path)!,
);

/** Fewer characters than this may not show of a cut text while its row has room for more. */
const FEWEST_CHARACTERS = 12;

/**
 * What is wrong with the page's layout as drawn now, one line per fault:
 * - a text cut with an ellipsis that shows fewer than `fewest` characters while its row holds an
 *   empty stretch at least as wide as the characters it hides;
 * - a visible button whose box covers part of a visible text outside it;
 * - the library or the main view wider than its box.
 * Only what is drawn counts: boxes are clipped by the scrolling and clipping boxes around them.
 */
function layoutFaults(fewest: number): string[] {
  const faults: string[] = [];
  const describe = (element: Element) => {
    const label = element.getAttribute("aria-label") ?? element.textContent?.trim() ?? "";
    return `<${element.tagName.toLowerCase()}> "${label.slice(0, 40)}"`;
  };
  const visible = (element: Element) => element.checkVisibility({ opacityProperty: true, visibilityProperty: true });

  // The part of the window in which an element can be seen: the window cut by every box around it that clips.
  const clips = new Map<Element, DOMRect>();
  const clipOf = (element: Element | null): DOMRect => {
    if (!element) return new DOMRect(0, 0, innerWidth, innerHeight);
    const known = clips.get(element);
    if (known) return known;
    const outer = getComputedStyle(element).position === "fixed" ? new DOMRect(0, 0, innerWidth, innerHeight) : clipOf(element.parentElement);
    const style = getComputedStyle(element);
    const clipping = style.overflowX !== "visible" || style.overflowY !== "visible";
    const clip = clipping ? intersect(outer, element.getBoundingClientRect()) : outer;
    clips.set(element, clip);
    return clip;
  };
  const intersect = (a: DOMRect, b: DOMRect) => {
    const left = Math.max(a.left, b.left);
    const top = Math.max(a.top, b.top);
    return new DOMRect(left, top, Math.max(0, Math.min(a.right, b.right) - left), Math.max(0, Math.min(a.bottom, b.bottom) - top));
  };
  const drawn = (element: Element, rect: DOMRect) => intersect(clipOf(element.parentElement), rect);

  // Cut texts.
  const ROW = '[role=row], [role=listitem], [role=option], [role=menuitem], li, tr, a, button, section, [role=region], header, footer, aside, nav, [data-testid]';
  for (const element of document.body.querySelectorAll<HTMLElement>("*")) {
    const style = getComputedStyle(element);
    if (style.textOverflow !== "ellipsis" || element.scrollWidth <= element.clientWidth + 1) continue;
    if (!visible(element)) continue;
    const box = element.getBoundingClientRect();
    if (drawn(element, box).width < 1) continue;
    // Characters whose glyph ends before the box's edge, less the ellipsis.
    const right = box.left + element.clientLeft + element.clientWidth - parseFloat(style.fontSize) * 0.6;
    let shown = 0;
    let total = 0;
    const walker = document.createTreeWalker(element, NodeFilter.SHOW_TEXT);
    const range = document.createRange();
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const value = node.nodeValue ?? "";
      for (let i = 0; i < value.length; i++) {
        if (/\s/.test(value[i]!)) continue;
        total += 1;
        range.setStart(node, i);
        range.setEnd(node, i + 1);
        const glyph = range.getBoundingClientRect();
        if (glyph.width > 0 && glyph.right <= right + 0.5) shown += 1;
      }
    }
    if (shown >= fewest || shown >= total) continue;
    // The widest empty stretch of its row: the row's width less what is drawn in it.
    const row = element.parentElement?.closest(ROW) ?? element.parentElement;
    if (!row) continue;
    // Only the part of the row that can be drawn across (a clipping box around it may hide its ends,
    // while scrolling only moves it); anything at any height of the row fills its stretch.
    const whole = row.getBoundingClientRect();
    const across = clipOf(row.parentElement);
    const rowBox = new DOMRect(Math.max(whole.left, across.left), whole.top, Math.max(0, Math.min(whole.right, across.right) - Math.max(whole.left, across.left)), whole.height);
    const taken: [number, number][] = [];
    const take = (rect: DOMRect) => {
      if (rect.width > 0 && rect.top < rowBox.bottom && rect.bottom > rowBox.top) taken.push([rect.left, rect.right]);
    };
    take(box);
    for (const other of row.querySelectorAll("*")) {
      if (element.contains(other) || other.contains(element) || !visible(other)) continue;
      const tag = other.tagName.toLowerCase();
      if (["img", "svg", "button", "input", "canvas", "video", "select", "textarea"].includes(tag) || other.getAttribute("role") === "img") {
        take(other.getBoundingClientRect());
        continue;
      }
      for (const node of other.childNodes) {
        if (node.nodeType !== Node.TEXT_NODE || !node.nodeValue?.trim()) continue;
        range.selectNodeContents(node);
        for (const rect of range.getClientRects()) take(intersect(other.getBoundingClientRect(), rect as DOMRect));
      }
    }
    taken.sort((a, b) => a[0] - b[0]);
    const rowStyle = getComputedStyle(row);
    let edge = Math.max(rowBox.left, whole.left + parseFloat(rowStyle.paddingLeft));
    let widest = 0;
    for (const [left, right] of taken) {
      widest = Math.max(widest, left - edge);
      edge = Math.max(edge, right);
    }
    widest = Math.max(widest, Math.min(rowBox.right, whole.right - parseFloat(rowStyle.paddingRight)) - edge);
    const hidden = element.scrollWidth - element.clientWidth;
    // Empty: wider than the gaps between a row's parts, and room for characters it hides.
    const em = parseFloat(style.fontSize);
    if (widest >= 1.5 * em && widest >= Math.min(hidden, (fewest - shown) * em * 0.5)) {
      faults.push(`${describe(element)} shows ${shown} of ${total} characters beside ${Math.round(widest)} px left empty`);
    }
  }

  // The library and the main view wider than their boxes: part of the screen is out of sight sideways.
  for (const region of document.querySelectorAll("[data-frame-region=library], [data-frame-region=main]")) {
    const over = region.scrollWidth - region.clientWidth;
    if (over <= 1) continue;
    // Named by the outermost of the elements that reach furthest past its edge.
    const edge = region.getBoundingClientRect().left + region.clientLeft + region.clientWidth;
    let widest: Element | null = null;
    let reach = 0;
    for (const inside of region.querySelectorAll("*")) {
      const past = inside.getBoundingClientRect().right - edge;
      if (past > reach + 0.5) [widest, reach] = [inside, past];
    }
    faults.push(`the ${region.getAttribute("data-frame-region")} region is ${over} px wider than its box${widest ? `: ${describe(widest)}` : ""}`);
  }

  // Buttons over text.
  const buttons = [...document.body.querySelectorAll('button, [role=button]')].filter(visible);
  const texts: { element: Element; rect: DOMRect }[] = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const element = node.parentElement;
    if (!node.nodeValue?.trim() || !element || !visible(element)) continue;
    range.selectNodeContents(node);
    for (const rect of range.getClientRects()) {
      const seen = intersect(clipOf(element), rect as DOMRect);
      if (seen.width >= 4 && seen.height >= 4) texts.push({ element, rect: seen });
    }
  }
  for (const button of buttons) {
    const box = drawn(button, button.getBoundingClientRect());
    if (box.width < 4 || box.height < 4) continue;
    for (const text of texts) {
      if (button.contains(text.element)) continue;
      const overlap = intersect(box, text.rect);
      if (overlap.width >= 4 && overlap.height >= 4) faults.push(`${describe(button)} covers ${describe(text.element)}`);
    }
  }
  return faults;
}

async function showPanel(page: Page, panel: Panel): Promise<void> {
  await page.evaluate((which) => {
    const ui = window.__QUORVANE_TEST__!.ui.getState();
    if (which === "queue") ui.openQueuePanel();
    else {
      ui.closeQueuePanel();
      if (which === "now playing" && !window.__QUORVANE_TEST__!.ui.getState().nowPlayingPanelOpen) ui.toggleNowPlayingPanel();
      if (which === "none") ui.closeNowPlayingPanel();
    }
  }, panel);
  // The panel slides in and out: wait until only the one asked for is there, at its full width.
  await page.waitForFunction((which) => {
    const queue = document.querySelector("[data-testid=queue-panel]");
    const nowPlaying = document.querySelector("[data-testid=now-playing-panel]");
    const shown = which === "queue" ? queue : which === "now playing" ? nowPlaying : null;
    const other = [queue, nowPlaying].filter((panel) => panel && panel !== shown);
    const inner = shown?.firstElementChild;
    return other.length === 0 && (!shown || (inner && Math.abs(shown.getBoundingClientRect().width - inner.getBoundingClientRect().width) < 1));
  }, panel);
  await settle(page);
}

describe("layout at the default and the smallest window size", () => {
  let desktop: Desktop;
  beforeAll(async () => {
    desktop = await openDesktop(fakeServiceUrl, { prepare: (bridge) => bridge.signInAs("demo@quorvane.test") });
    await desktop.page.goto(pageUrl + "/home");
    await desktop.page.getByTestId("title-bar").waitFor({ timeout: 20_000 });
    await desktop.page.waitForFunction(() => window.__QUORVANE_TEST__ !== undefined, undefined, { timeout: 20_000 });
    expect(await desktop.page.evaluate(() => window.__QUORVANE_TEST__!.showTone("Tone 1", 3000))).toBe(true);
  });
  afterAll(async () => {
    await desktop?.close();
    await control(fakeControlUrl, "/reset", {});
  });

  it.each(SCREENS.map((route) => [route.path, route] as const))("%s: no text cut beside empty space, no button over text, nothing wider than its region", async (_, route) => {
    const { page } = desktop;
    const faults: string[] = [];
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await visit(page, await resolve(page, route));
      for (const panel of PANELS) {
        await showPanel(page, panel);
        const found = await page.evaluate(layoutFaults, FEWEST_CHARACTERS);
        faults.push(...found.map((fault) => `${size.width}x${size.height}, panel ${panel}: ${fault}`));
      }
      await showPanel(page, "none");
    }
    expect(faults).toEqual([]);
  });
});
