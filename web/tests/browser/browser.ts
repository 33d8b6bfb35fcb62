// Headless Chromium from the system, driven by playwright-core. The page is a
// test build: it is handed the fake service's origin at start, as the shell of
// a test build hands it the origin its process uses, so the fake service can
// listen on any free port.

import { afterAll, inject } from "vitest";
import { API_SCHEME_ORIGIN } from "./api-scheme";
import { chromium, type Browser as Chromium, type BrowserContext, type BrowserContextOptions, type Locator, type Page } from "playwright-core";

// The headless shell: Chromium's engine without the browser around it. Run headless, the full browser
// still builds its own pages (the address bar's pop-ups) for every context, a renderer process each:
// about as much processor time as the test's own page.
export const CHROMIUM = process.env.QUORVANE_CHROMIUM ?? "/usr/bin/chromium-headless-shell";

const ARGS = [
  "--headless",
  "--no-sandbox",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  // Text measured as the full browser measures it headless: unhinted. The shell's own default hints
  // glyphs to the pixel grid, which moves widths by a pixel here and there.
  "--font-render-hinting=none",
  // Scripts run interpreted and in the baseline compiler only. A test's page lives a few seconds, too
  // short for the optimising compilers to pay back their work on background threads: six files alone
  // took 542-601 s of processor time this way and 657-685 s with them.
  "--js-flags=--max-opt=1",
];

export interface Browser {
  context: BrowserContext;
  close(): Promise<void>;
}

/** The WebSocket form of an http(s) origin. */
export function websocketOrigin(origin: string): string {
  return origin.replace(/^http/, "ws");
}

// One Chromium per test file, started on the first open and ended with the file; every open is a
// fresh context in it (its own storage, cookies and cache), which starts far faster than a browser.
let chromiumOfFile: Promise<Chromium> | undefined;
afterAll(async () => {
  const started = chromiumOfFile;
  chromiumOfFile = undefined;
  await (await started?.catch(() => undefined))?.close();
});

/** The file's Chromium, started now if it is not yet. */
export function fileChromium(): Promise<Chromium> {
  // The desktop's api scheme host is the file's scheme server (see api-scheme.ts).
  const port = inject("apiSchemePort");
  const scheme = port ? [`--host-resolver-rules=MAP ${new URL(API_SCHEME_ORIGIN).hostname} 127.0.0.1:${port}`] : [];
  chromiumOfFile ??= chromium.launch({ executablePath: CHROMIUM, headless: true, args: [...ARGS, ...scheme] });
  return chromiumOfFile;
}

export async function openBrowser(fakeServiceUrl: string, options: BrowserContextOptions = {}): Promise<Browser> {
  const context = await (await fileChromium()).newContext(options);
  const origins = { service: fakeServiceUrl, media: fakeServiceUrl, websocket: websocketOrigin(fakeServiceUrl) };
  await context.addInitScript((given) => {
    (window as { __QUORVANE_TEST_ORIGINS__?: unknown }).__QUORVANE_TEST_ORIGINS__ = Object.freeze(given);
  }, origins);
  await context.addInitScript(countFetches);
  return { context, close: () => closeContext(context) };
}

/**
 * Closes one context. A context whose page hangs on a loaded machine (seen mid-reload) can keep its
 * close waiting past any hook's limit; then the file's browser goes with it, and the next open starts
 * another.
 */
async function closeContext(context: BrowserContext): Promise<void> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const closed = await Promise.race([
    context.close().then(() => true),
    new Promise<false>((resolve) => (timer = setTimeout(() => resolve(false), CONTEXT_CLOSE_LIMIT_MS))),
  ]);
  clearTimeout(timer);
  if (closed) return;
  const started = chromiumOfFile;
  chromiumOfFile = undefined;
  await (await started?.catch(() => undefined))?.close();
}

const CONTEXT_CLOSE_LIMIT_MS = 15_000;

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

/**
 * Types `text` at the end of a text field as a burst: an input event a character, all in one task of
 * the page, so that no timer of the page (a debounce) can run between two of them. Key presses from
 * the test reach the page one at a time, and on a loaded machine two of them can arrive further apart
 * than any debounce, which is what a slow typist does, not the burst a case means.
 */
export async function typeBurst(field: Locator, text: string): Promise<void> {
  await field.evaluate((element, typed) => {
    const input = element as HTMLInputElement;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
    if (!setValue) throw new Error("This engine's text fields have no value setter.");
    const before = input.value;
    for (let length = 1; length <= typed.length; length += 1) {
      // The prototype's setter, not the element's: the framework watches the element's own.
      setValue.call(input, before + typed.slice(0, length));
      input.dispatchEvent(new InputEvent("input", { bubbles: true, inputType: "insertText", data: typed[length - 1] }));
    }
  }, text);
}

/**
 * Moves a range input through `values` as a burst, as a drag does: an input event a value, all in one
 * task of the page (see `typeBurst`: key presses from the test can reach the page further apart than a
 * debounce).
 */
export async function slideBurst(slider: Locator, values: number[]): Promise<void> {
  await slider.evaluate((element, steps) => {
    const input = element as HTMLInputElement;
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")?.set;
    if (!setValue) throw new Error("This engine's inputs have no value setter.");
    for (const step of steps) {
      setValue.call(input, String(step));
      input.dispatchEvent(new Event("input", { bubbles: true }));
    }
  }, values);
}
