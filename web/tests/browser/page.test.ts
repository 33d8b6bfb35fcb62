import { afterEach, describe, expect, inject, it } from "vitest";
import { openBrowser, type Browser } from "./browser";

const pageUrl = inject("pageUrl");
const fakeServiceUrl = inject("fakeServiceUrl");

let browser: Browser | undefined;

afterEach(async () => {
  await browser?.close();
  browser = undefined;
});

describe("the page in headless Chromium", () => {
  it("shows the splash before the client runs", async () => {
    browser = await openBrowser(fakeServiceUrl, { javaScriptEnabled: false });
    const page = await browser.context.newPage();
    await page.goto(pageUrl);
    expect(await page.title()).toBe("Quorvane");
    const root = page.locator("html");
    expect(await root.getAttribute("lang")).toBe("en");
    expect(await root.getAttribute("class")).toBe("bg-canvas");
    expect(await page.locator("body").getAttribute("class")).toBe("bg-canvas font-sans text-textBase");
    const splash = page.locator("#root > div > img");
    expect(await splash.getAttribute("src")).toBe("/marketing/quorvane-icon.png");
    expect(await splash.getAttribute("alt")).toBe("");
    const box = await splash.boundingBox();
    expect(box?.width).toBe(72);
    expect(box?.height).toBe(72);
    const splashBox = await page.locator("#root > div").boundingBox();
    expect(splashBox?.height).toBe(page.viewportSize()?.height);
  });

  it("mounts the client under the content-security policy without violations", async () => {
    browser = await openBrowser(fakeServiceUrl);
    const page = await browser.context.newPage();
    const errors: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    page.on("pageerror", (error) => errors.push(error.message));
    const response = await page.goto(pageUrl);
    expect(response?.headers()["content-security-policy"]).toContain("script-src 'self' 'sha256-");
    // Without the desktop bridge nobody is signed in: the signed-out frame at "/login".
    await page.locator("[data-testid=drag-strip]").waitFor({ timeout: 15_000 });
    await expect.poll(() => new URL(page.url()).pathname, { timeout: 15_000 }).toBe("/login");
    expect(await page.locator("script:not([src])").count()).toBe(0);
    const font = await page.evaluate(() => getComputedStyle(document.body).fontFamily);
    expect(font).toContain("Inter Variable");
    expect(errors).toEqual([]);
  });

  it("reaches the service from the page (reachability probe)", async () => {
    browser = await openBrowser(fakeServiceUrl);
    const page = await browser.context.newPage();
    const probes: string[] = [];
    page.on("request", (request) => {
      if (request.url().endsWith("/api/v1/health")) probes.push(request.url());
    });
    await page.goto(pageUrl);
    await page.waitForFunction(() => window.__QUORVANE_TEST__ !== undefined, null, { timeout: 15_000 });
    expect(await page.evaluate(() => window.__QUORVANE_TEST__!.probeServiceHealth())).toBe(true);
    // The start and the sign-in form ask the monitor too: every probe goes to the service itself.
    expect(probes.length).toBeGreaterThan(0);
    expect(new Set(probes)).toEqual(new Set([`${fakeServiceUrl}/api/v1/health`]));
  });

  it("reports the service unreachable when nothing answers", async () => {
    browser = await openBrowser("http://127.0.0.1:9");
    const page = await browser.context.newPage();
    await page.goto(pageUrl);
    await page.waitForFunction(() => window.__QUORVANE_TEST__ !== undefined, null, { timeout: 15_000 });
    expect(await page.evaluate(() => window.__QUORVANE_TEST__!.probeServiceHealth())).toBe(false);
  });
});
