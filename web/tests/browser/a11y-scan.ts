// An accessibility scan of every screen in headless Chromium against the fake
// service: axe-core over each signed-in route in the dark and the light theme,
// then with each overlay of the keyboard table open, on each Account tab and in
// the full-screen and the mini player; and over the signed-out screens and each
// onboarding step (which always show the default theme). A serious or
// critical finding (contrast, names, roles, labels) fails the state. The scans
// are split over four test files (the screens, and the overlays, tabs and player
// views, in each theme: a11y-dark, a11y-dark-overlays, a11y-light,
// a11y-light-overlays), so that they run side by side: together they are the
// longest of the page tests. Each file keeps one page per block and opens and
// closes one state after another in it.

import { createRequire } from "node:module";
import { readFileSync } from "node:fs";
import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import type { AxeResults } from "axe-core";
import { control } from "../support/fake-service";
import { settled } from "./browser";
import { openDesktop, type Desktop } from "./desktop";
import { OVERLAYS } from "./overlays";

const pageUrl = inject("pageUrl");
const fakeServiceUrl = inject("fakeServiceUrl");
const fakeControlUrl = inject("fakeControlUrl");
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");

/**
 * A route to scan: a path, or a path with a parameter found on the screen `from` as the first link
 * matching `link`, or made in the page by `make` (a Jam or Blend of demo's own, the capsule month
 * with the most listening).
 */
export interface Route {
  path: string;
  from?: string;
  link?: string;
  make?: "jam" | "blend" | "capsule";
}

export const SIGNED_IN: Route[] = [
  { path: "/home" },
  { path: "/discover" },
  { path: "/search" },
  { path: "/search?q=tone" },
  { path: "/library" },
  { path: "/folder/:id", from: "/library", link: 'a[href^="/folder/"]' },
  { path: "/liked" },
  { path: "/recents" },
  { path: "/queue" },
  { path: "/playlist/:id", from: "/library", link: 'a[href^="/playlist/"]' },
  { path: "/album/:id", from: "/library", link: 'a[href^="/album/"]' },
  { path: "/artist/:id", from: "/library", link: 'a[href^="/artist/"]' },
  { path: "/track/:id", from: "/liked", link: '[role=row] a[href^="/track/"]' },
  { path: "/genre/indie" },
  { path: "/user/alex" },
  { path: "/user/demo" },
  { path: "/stats" },
  { path: "/account" },
  { path: "/capsule" },
  { path: "/capsule/:periodKey/time-listened", make: "capsule" },
  { path: "/capsule/:periodKey/artists", make: "capsule" },
  { path: "/capsule/:periodKey/tracks", make: "capsule" },
  { path: "/archive" },
  { path: "/dna" },
  { path: "/time-machine" },
  { path: "/playlist/:id/dna", from: "/library", link: 'a[href^="/playlist/"]' },
  { path: "/radio" },
  { path: "/friends" },
  { path: "/jam" },
  { path: "/jam/:joinCode", make: "jam" },
  { path: "/blend" },
  { path: "/blend/:inviteCode", make: "blend" },
  { path: "/import" },
  { path: "/downloads" },
];

const SIGNED_OUT: Route[] = [
  { path: "/login" },
  { path: "/register" },
  { path: "/forgot-password" },
  { path: "/reset-password?token=reset-valid-token" },
  { path: "/reset-password?token=reset-expired-token" },
];

/** Moves the open page to `path` inside the app (no reload) and waits until the screen has settled. */
export async function visit(page: Page, path: string): Promise<void> {
  await page.evaluate((to) => {
    history.pushState(null, "", to);
    dispatchEvent(new PopStateEvent("popstate"));
  }, path);
  await page.waitForFunction((to) => location.pathname + location.search === to, path);
  await settle(page);
}

export async function settle(page: Page): Promise<void> {
  await settled(page);
  await page.waitForFunction(() => !document.querySelector("[aria-busy=true]"), undefined, { timeout: 20_000 }).catch(() => {});
  await page.evaluate(() => document.fonts.ready.then(() => undefined));
  // Entrance transitions run their course before colours are read.
  await page.waitForTimeout(600);
  await settled(page);
}

/** The concrete path of a route of the table. */
export async function resolve(page: Page, route: Route): Promise<string> {
  if (route.make) {
    const made = await page.evaluate(async ([kind, path]) => {
      const api = window.__QUORVANE_TEST__!.endpoints;
      if (kind === "capsule") {
        const months = await api.fetchCapsuleMonths();
        if (!months.ok) return null;
        const ready = months.value.months.filter((month) => month.status === "ready");
        const busiest = ready.sort((a, b) => b.minutes - a.minutes)[0];
        return busiest ? path.replace(":periodKey", encodeURIComponent(busiest.periodKey)) : null;
      }
      if (kind === "jam") {
        const jam = await api.createJam();
        return jam.ok ? `/jam/${jam.value.joinCode}` : null;
      }
      const blend = await api.createBlend();
      return blend.ok ? `/blend/${blend.value.inviteCode}` : null;
    }, [route.make, route.path] as const);
    if (!made) throw new Error(`No ${route.make} to open for ${route.path}`);
    return made;
  }
  if (!route.from || !route.link) return route.path;
  await visit(page, route.from);
  const href = await page.locator(route.link).first().getAttribute("href", { timeout: 20_000 });
  if (!href) throw new Error(`No link for ${route.path} on ${route.from}`);
  return route.path.endsWith("/dna") ? `${href}/dna` : href;
}

/** The serious and critical findings on the page, one line per rule and the elements it names. */
async function findings(page: Page): Promise<string[]> {
  if (!(await page.evaluate(() => "axe" in window))) await page.addScriptTag({ content: AXE_SOURCE });
  const results = await page.evaluate(
    () => (window as unknown as { axe: { run: (context: Document, options: object) => Promise<AxeResults> } }).axe.run(document, { resultTypes: ["violations"] }),
  );
  return results.violations
    .filter((violation) => violation.impact === "serious" || violation.impact === "critical")
    .map((violation) => `${violation.id} (${violation.impact}): ${violation.nodes.map((node) => node.target.join(" ")).join(", ")}`);
}

async function signedIn(theme: "dark" | "light"): Promise<Desktop> {
  // The page's policy allows no inline script; the scanner is put in as one.
  const desktop = await openDesktop(fakeServiceUrl, { bypassCSP: true, prepare: (bridge) => bridge.signInAs("demo@quorvane.test") });
  await desktop.page.goto(pageUrl + "/home");
  await desktop.page.getByTestId("title-bar").waitFor({ timeout: 20_000 });
  await desktop.page.waitForFunction(() => window.__QUORVANE_TEST__ !== undefined, undefined, { timeout: 20_000 });
  await settle(desktop.page);
  expect(await desktop.page.evaluate((mode) => window.__QUORVANE_TEST__!.setTheme(mode), theme)).toBe(true);
  return desktop;
}

/**
 * Overlays of the keyboard table with a finding whose fix is under way elsewhere: the one rule it may
 * show, and why. Any other finding fails it, and so does a clean scan, so that the mark goes with the fault.
 */
const KNOWN_FINDINGS: Record<string, { rule: string; why: string }> = {};

/** Layers a state may leave open: each Escape closes the top one. */
const LAYERS = '[role=dialog], [role=menu], [role=listbox], [data-testid="context-menu"], [data-testid="search-dropdown"]';
const LIBRARY_SEARCH = '[data-testid="library-sidebar"] input[aria-label="Search in Your Library"]';

/** Closes what a state opened (Escape by Escape, then the player views), so the next state starts from the frame. */
async function closeAll(page: Page): Promise<void> {
  for (let i = 0; i < 4 && (await page.locator(LAYERS).count()) > 0; i += 1) {
    await page.keyboard.press("Escape");
    await settled(page);
  }
  // The sidebar's library search field stays until Escape in it (or Clear search) takes it away.
  const librarySearch = page.locator(LIBRARY_SEARCH);
  if ((await librarySearch.count()) > 0) {
    await librarySearch.focus();
    await page.keyboard.press("Escape");
  }
  await page.evaluate(async () => {
    const hooks = window.__QUORVANE_TEST__!;
    if (hooks.player.getState().isFullScreen) hooks.player.getState().toggleFullScreen();
    if (document.querySelector('[data-testid="mini-player"]')) await hooks.toggleMiniPlayer();
    (document.activeElement as HTMLElement | null)?.blur();
  });
  await page.locator(`${LAYERS}, [data-testid="mini-player"], ${LIBRARY_SEARCH}`).first().waitFor({ state: "detached", timeout: 10_000 });
}

/** A describe block whose cases share one signed-in page in `theme`, which `cases` reaches through `page()`. */
function inTheme(title: string, theme: "dark" | "light", cases: (page: () => Page) => void): void {
  describe(title, () => {
    let desktop: Desktop;
    beforeAll(async () => {
      desktop = await signedIn(theme);
    });
    afterAll(async () => {
      await desktop?.close();
      await control(fakeControlUrl, "/reset", {});
    });
    cases(() => desktop.page);
  });
}

/** Every signed-in route of the table in one theme. */
export function scanSignedIn(theme: "dark" | "light"): void {
  inTheme(`signed-in screens in the ${theme} theme`, theme, (page) => {
    it.each(SIGNED_IN.map((route) => [route.path, route] as const))("%s", async (_, route) => {
      const path = await resolve(page(), route);
      await visit(page(), path);
      expect(await page().evaluate(() => document.documentElement.getAttribute("data-theme"))).toBe(theme);
      expect(await findings(page())).toEqual([]);
    });
  });
}

/**
 * Every overlay of the keyboard table, every Account tab and the two player views, signed in, in one
 * theme: a file of its own beside the screens', so that the two run side by side.
 */
export function scanOverlays(theme: "dark" | "light"): void {
  inTheme(`overlays, tabs and player views in the ${theme} theme`, theme, (signedInPage) => {
    // The overlay table's own steps open each overlay.
    it.each(OVERLAYS.map((overlay) => [overlay.name, overlay] as const))("with the %s open", async (_, entry) => {
      const page = signedInPage();
      await visit(page, entry.path);
      try {
        const { overlay } = await entry.open(page);
        await overlay.waitFor({ timeout: 10_000 });
        await settle(page);
        const found = await findings(page);
        const known = KNOWN_FINDINGS[entry.name];
        if (!known) expect(found).toEqual([]);
        else {
          expect(found.length, `"${entry.name}" scans clean now: take its mark away`).toBeGreaterThan(0);
          expect(found.filter((line) => !line.startsWith(`${known.rule} `)), `only the known finding: ${known.why}`).toEqual([]);
        }
      } finally {
        await closeAll(page);
      }
    });

    // Several states in one case (as the onboarding steps below): a budget for all of them.
    it("every Account tab", async () => {
      const page = signedInPage();
      await visit(page, "/account");
      const tabs = page.getByRole("tablist", { name: "Account settings" }).getByRole("tab");
      await tabs.first().waitFor({ timeout: 20_000 });
      const names = await tabs.allTextContents();
      expect(names.length).toBeGreaterThan(1);
      const seen: string[] = [];
      for (const [i, name] of names.entries()) {
        await tabs.nth(i).click();
        await settle(page);
        seen.push(...(await findings(page)).map((line) => `${name}: ${line}`));
      }
      expect(seen).toEqual([]);
    }, 180_000);

    it.each([
      ["the full-screen player", () => window.__QUORVANE_TEST__!.player.getState().toggleFullScreen(), '[role=dialog][aria-label="Now playing"]'],
      ["the mini player", () => window.__QUORVANE_TEST__!.toggleMiniPlayer(), '[data-testid="mini-player"]'],
    ] as const)("%s, a song loaded", async (_, open, shown) => {
      const page = signedInPage();
      await visit(page, "/home");
      expect(await page.evaluate(() => window.__QUORVANE_TEST__!.showTone("Tone 1", 30_000))).toBe(true);
      try {
        await page.evaluate(open);
        await page.locator(shown).first().waitFor({ timeout: 10_000 });
        await settle(page);
        expect(await findings(page)).toEqual([]);
      } finally {
        await closeAll(page);
      }
    });
  });
}

/** The signed-out screens, and onboarding (a new account's first screens, before its settings load: the default theme too). */
export function scanSignedOut(): void {
  describe("signed-out screens", () => {
    let desktop: Desktop;
    beforeAll(async () => {
      desktop = await openDesktop(fakeServiceUrl, { bypassCSP: true });
      await desktop.page.goto(pageUrl + "/login");
      await desktop.page.locator("form").first().waitFor({ timeout: 20_000 });
    });
    afterAll(async () => {
      await desktop?.close();
    });

    it.each(SIGNED_OUT.map((route) => [route.path, route] as const))("%s", async (_, route) => {
      await visit(desktop.page, route.path);
      expect(await findings(desktop.page)).toEqual([]);
    });
  });

  describe("onboarding", () => {
    let desktop: Desktop;
    beforeAll(async () => {
      desktop = await openDesktop(fakeServiceUrl, { bypassCSP: true, prepare: (bridge) => bridge.signInAs("new@quorvane.test") });
      await desktop.page.goto(pageUrl + "/onboarding");
    });
    afterAll(async () => {
      await desktop?.close();
      await control(fakeControlUrl, "/reset", {});
    });

    it("each step", async () => {
      const page = desktop.page;
      const next = page.getByRole("button", { name: "Continue" });
      const choices = page.locator("section button[aria-pressed]");
      const seen: string[] = [];
      // Each step with as many choices made as its Continue needs.
      for (const [step, picks] of [[1, 3], [2, 1], [3, 0]] as const) {
        await page.getByText(`Step ${step} of 3`).waitFor({ timeout: 20_000 });
        await settle(page);
        seen.push(...(await findings(page)).map((line) => `step ${step}: ${line}`));
        for (let i = 0; i < picks; i += 1) await choices.nth(i).click();
        if (picks > 0) await next.click();
      }
      expect(seen).toEqual([]);
    }, 180_000);
  });
}
