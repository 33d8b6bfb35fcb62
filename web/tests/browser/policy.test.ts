import { afterEach, describe, expect, inject, it } from "vitest";
import { openBrowser, type Browser } from "./browser";

const pageUrl = inject("pageUrl");
const fakeServiceUrl = inject("fakeServiceUrl");

let browser: Browser | undefined;

afterEach(async () => {
  await browser?.close();
  browser = undefined;
});

type Hooks = {
  __QUORVANE_TEST__?: { endpoints: { fetchOAuthProviders(): Promise<{ ok: boolean }> } };
  __violations: string[];
};

describe("validation under the page's content-security policy", () => {
  it("validates service answers without any policy violation", async () => {
    browser = await openBrowser(fakeServiceUrl);
    const page = await browser.context.newPage();
    await page.addInitScript(() => {
      const seen: string[] = [];
      (window as unknown as Hooks).__violations = seen;
      document.addEventListener("securitypolicyviolation", (event) => {
        seen.push(`${event.violatedDirective} ${event.blockedURI}`);
      });
    });
    await page.goto(pageUrl);
    await page.waitForFunction(() => (window as unknown as Hooks).__QUORVANE_TEST__ !== undefined, undefined, {
      timeout: 15_000,
    });
    const answer = await page.evaluate(async () => {
      const hooks = window as unknown as Hooks;
      const result = await hooks.__QUORVANE_TEST__!.endpoints.fetchOAuthProviders();
      // Violations are reported as events after the offending call returns, in the order they happened:
      // a violation of the test's own, made after the call, is reported after every one of the call.
      const marker = "https://policy-marker.invalid/after-the-call.png";
      const markerSeen = new Promise<void>((resolve) =>
        document.addEventListener("securitypolicyviolation", (event) => event.blockedURI === marker && resolve()),
      );
      new Image().src = marker;
      await markerSeen;
      return { ok: result.ok, violations: hooks.__violations.filter((line) => !line.endsWith(marker)) };
    });
    expect(answer).toEqual({ ok: true, violations: [] });
  });
});
