// Headless Chromium from the system, driven by playwright-core. Requests for
// the development build's service origin are carried to the fake service,
// wherever it listens.

import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { chromium, type BrowserContext, type BrowserContextOptions } from "playwright-core";

export const CHROMIUM = process.env.QUORVANE_CHROMIUM ?? "/usr/bin/chromium";
export const DEV_SERVICE_ORIGIN = "http://127.0.0.1:47831";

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

export async function openBrowser(fakeServiceUrl: string, options: BrowserContextOptions = {}): Promise<Browser> {
  const profile = mkdtempSync(join(tmpdir(), "quorvane-chromium-"));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ARGS,
    ...options,
  });
  await context.route(`${DEV_SERVICE_ORIGIN}/**`, async (route) => {
    const url = fakeServiceUrl + route.request().url().slice(DEV_SERVICE_ORIGIN.length);
    try {
      const response = await route.fetch({ url });
      await route.fulfill({ response });
    } catch {
      await route.abort("connectionrefused");
    }
  });
  return {
    context,
    close: async () => {
      await context.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}
