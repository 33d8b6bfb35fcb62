// Headless Chromium from the system, driven by playwright-core. The page is a
// test build: it is handed the fake service's origin at start, as the shell of
// a test build hands it the origin its process uses, so the fake service can
// listen on any free port.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type BrowserContextOptions } from "playwright-core";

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
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
