// Headless Chromium from the system, driven by playwright-core. The page is a
// test build: it is handed the fake service's origin at start, as the shell of
// a test build hands it the origin its process uses, so the fake service can
// listen on any free port.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type BrowserContextOptions, type Page } from "playwright-core";

export const CHROMIUM = process.env.QUORVANE_CHROMIUM ?? "/usr/bin/chromium";

const ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

export interface Browser {
  context: BrowserContext;
  close(): Promise<void>;
}

/** The WebSocket form of an http(s) origin. */
export function websocketOrigin(origin: string): string {
  return origin.replace(/^http/, "ws");
}

export async function openBrowser(fakeServiceUrl: string, options: BrowserContextOptions = {}): Promise<Browser> {
  const profile = mkdtempSync(join(tmpdir(), "quorvane-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    ...options,
  });
  const origins = { service: fakeServiceUrl, media: fakeServiceUrl, websocket: websocketOrigin(fakeServiceUrl) };
  await context.addInitScript((given) => {
    (window as { __QUORVANE_TEST_ORIGINS__?: unknown }).__QUORVANE_TEST_ORIGINS__ = Object.freeze(given);
  }, origins);
  await context.addInitScript(countFetches);
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

interface FetchCount {
  __QUORVANE_FETCHES__?: { running: number; changes: number };
}

// Runs in the page before its own scripts: counts the fetches in flight and every start and end, so
// a test can wait until the page has its answers instead of sleeping.
function countFetches() {
  const counts = { running: 0, changes: 0 };
  (window as FetchCount).__QUORVANE_FETCHES__ = counts;
  const original = window.fetch.bind(window);
  window.fetch = (...args: Parameters<typeof fetch>) => {
    counts.running += 1;
    counts.changes += 1;
    return original(...args).finally(() => {
      counts.running -= 1;
      counts.changes += 1;
    });
  };
}

/**
 * Waits until the page has no fetch in flight and none started or ended over two frames: every
 * answer it asked for has come and been shown. What a test then finds missing did not happen.
 */
export async function settled(page: Page, timeout = 30_000): Promise<void> {
  const deadline = Date.now() + timeout;
  for (;;) {
    const quiet = await page.evaluate(
      () =>
        new Promise<boolean>((resolve) => {
          const counts = (window as FetchCount).__QUORVANE_FETCHES__ ?? { running: 0, changes: 0 };
          const seen = counts.changes;
          if (counts.running > 0) return resolve(false);
          requestAnimationFrame(() => requestAnimationFrame(() => resolve(counts.running === 0 && counts.changes === seen)));
        }),
    );
    if (quiet) return;
    if (Date.now() > deadline) throw new Error(`The page was still fetching after ${timeout} ms.`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

/**
 * Lets the page's own timers of up to `ms` that are set by now run first (a timer of the page fires
 * after every earlier one with the same or a shorter delay, however loaded the machine), then waits
 * until what they asked for has been answered. For showing that a debounce or a retry sent nothing.
 */
export async function afterPageTimers(page: Page, ms: number): Promise<void> {
  // First let the page render and run its effects, where such timers are set.
  await settled(page);
  await page.evaluate((delay) => new Promise((resolve) => setTimeout(resolve, delay)), ms);
  await settled(page);
}
