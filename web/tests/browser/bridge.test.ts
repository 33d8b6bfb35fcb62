import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { control } from "../support/fake-service";
import { desktopPerTest } from "./desktop";

const pageUrl = inject("pageUrl");
const fakeControlUrl = inject("fakeControlUrl");

const openTestDesktop = desktopPerTest();

/** Waits until the page has started (signed out, at "/login"), so the commands it sends itself are done. */
async function settled(page: Page): Promise<void> {
  await page.getByTestId("drag-strip").waitFor({ timeout: 20_000 });
  await expect.poll(() => new URL(page.url()).pathname, { timeout: 20_000 }).toBe("/login");
}

type Shell = { __SHELL_INTERNALS__: { invoke(command: string, args?: object): Promise<unknown> } };

describe("the test bridge", () => {
  it("answers the sign-in commands from the fake service and records them", async () => {
    const desktop = await openTestDesktop();
    const { page, bridge } = desktop;
    await page.goto(pageUrl);
    await settled(page);
    const start = bridge.commands.length;
    const answers = await page.evaluate(async () => {
      const shell = (window as unknown as Shell).__SHELL_INTERNALS__;
      const before = await shell.invoke("auth_has_session");
      const refused = await shell
        .invoke("auth_login", { email: "demo@quorvane.test", password: "wrong password" })
        .catch((error: unknown) => ({ rejected: error }));
      const status = (await shell.invoke("auth_login", { email: "demo@quorvane.test", password: "correct horse battery" })) as {
        signedIn: boolean;
        user: { email: string; onboardedAt: string | null };
      };
      const token = await shell.invoke("auth_access_token");
      await shell.invoke("auth_logout");
      const after = await shell.invoke("auth_status");
      return { before, refused, signedIn: status.signedIn, email: status.user.email, token, after };
    });
    expect(answers.before).toBe(false);
    expect(answers.refused).toEqual({ rejected: "Incorrect email or password." });
    expect(answers.signedIn).toBe(true);
    expect(answers.email).toBe("demo@quorvane.test");
    expect(answers.token).toMatch(/^qat_/);
    expect(answers.after).toEqual({ signedIn: false, user: null, me: null, accessToken: null });
    // The page's own commands (an event listener it registers late on a loaded machine) may fall in between.
    const sent = bridge.commands.slice(start).map((c) => c.command);
    expect(sent.filter((command) => command.startsWith("auth_"))).toEqual([
      "auth_has_session",
      "auth_login",
      "auth_login",
      "auth_access_token",
      "auth_logout",
      "auth_status",
    ]);
  });

  it("carries the page's service requests through http://api.localhost to the fake service", async () => {
    const desktop = await openTestDesktop();
    const { page } = desktop;
    await page.goto(pageUrl);
    const answer = await page.evaluate(async () => {
      const response = await fetch("http://api.localhost/api/v1/health?probe=bridge", { headers: { accept: "application/json" } });
      return { status: response.status, body: (await response.json()) as { ok: boolean } };
    });
    expect(answer).toEqual({ status: 200, body: expect.objectContaining({ ok: true }) });
    const log = await control<{ requests: { path: string; query: Record<string, string> }[] }>(
      fakeControlUrl,
      "/requests?path=health",
    );
    expect(log.requests.some((r) => r.query.probe === "bridge")).toBe(true);
  });

  it("records window commands, answers them from a fake window and delivers events", async () => {
    const desktop = await openTestDesktop();
    const { page, bridge } = desktop;
    await page.goto(pageUrl);
    await settled(page);
    const start = bridge.windowCommands().length;
    await page.evaluate(async () => {
      const shell = (window as unknown as Shell & { __SHELL_INTERNALS__: { listen(e: string, h: (e: { payload: unknown }) => void): Promise<() => void> } })
        .__SHELL_INTERNALS__;
      const seen: unknown[] = [];
      (window as unknown as { seen: unknown[] }).seen = seen;
      await shell.listen("quorvane://navigate", (event) => seen.push(event.payload));
      await shell.invoke("plugin:window|toggle_maximize", { label: "main" });
      seen.push(await shell.invoke("plugin:window|is_maximized", { label: "main" }));
    });
    await bridge.emit("quorvane://navigate", { path: "/album/abc" });
    expect(await page.evaluate(() => (window as unknown as { seen: unknown[] }).seen)).toEqual([true, { path: "/album/abc" }]);
    expect(bridge.windowCommands().slice(start).map((c) => c.command)).toEqual([
      "plugin:window|toggle_maximize",
      "plugin:window|is_maximized",
    ]);
    expect(bridge.window.maximized).toBe(true);
  });

  it("holds a browser sign-in open until the test completes it, for another account", async () => {
    const desktop = await openTestDesktop();
    const { page, bridge } = desktop;
    await page.goto(pageUrl);
    const started = page.evaluate(() =>
      (window as unknown as Shell).__SHELL_INTERNALS__.invoke("auth_oauth_start", { provider: "github" }),
    );
    await expect.poll(() => bridge.oauthPending).toBe("github");
    await bridge.completeOAuth("alex@quorvane.test");
    const status = (await started) as { user: { email: string } };
    expect(status.user.email).toBe("alex@quorvane.test");
    expect(bridge.signedIn).toBe(true);
  });
});
