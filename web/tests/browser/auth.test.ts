// The sign-in, registration and password screens in headless Chromium, with
// the test bridge standing in for the shell and the fake service behind it.

import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { control } from "../support/fake-service";
import { desktopPerTest, type Desktop } from "./desktop";
import { settled } from "./browser";

const pageUrl = inject("pageUrl");
const fakeControlUrl = inject("fakeControlUrl");

const openTestDesktop = desktopPerTest();

async function open(path: string): Promise<Desktop> {
  const desktop = await openTestDesktop();
  await desktop.page.goto(pageUrl + path);
  await desktop.page.getByTestId("auth-card").waitFor({ timeout: 20_000 });
  return desktop;
}

async function fail(rule: Record<string, unknown>): Promise<void> {
  const answer = await control(fakeControlUrl, "/fail", rule);
  if (answer.ok !== true) throw new Error(`bad rule: ${JSON.stringify(answer)}`);
}

const alert = (page: Page) => page.getByRole("alert");
const passwordField = (page: Page, label = "Password") => page.getByLabel(label, { exact: true });

async function logIn(page: Page, email: string, password: string): Promise<void> {
  await page.getByLabel("Email", { exact: true }).fill(email);
  await passwordField(page).fill(password);
  await page.getByRole("button", { name: "Log in", exact: true }).click();
}

async function signOut(page: Page): Promise<void> {
  await page.evaluate(async () => {
    const shell = (window as unknown as { __SHELL_INTERNALS__: { invoke(c: string): Promise<unknown> } }).__SHELL_INTERNALS__;
    await shell.invoke("auth_logout");
    window.dispatchEvent(new CustomEvent("quorvane:auth-changed"));
  });
  await page.waitForURL((url) => url.pathname === "/login", { timeout: 20_000 });
  await page.getByTestId("auth-card").waitFor();
}

/** How the current document was loaded ("navigate", "reload"), or null while it changes. */
function navigationType(page: Page): Promise<string | null> {
  return page
    .evaluate(() => (performance.getEntriesByType("navigation")[0] as PerformanceNavigationTiming | undefined)?.type ?? null)
    .catch(() => null);
}

async function requestsTo(path: RegExp, method?: string): Promise<number> {
  const log = await control<{ requests: { method: string; path: string }[] }>(fakeControlUrl, "/requests");
  return log.requests.filter((r) => path.test(r.path) && (!method || r.method === method)).length;
}

describe("sign-in screen", () => {
  it("shows the service's message for a wrong password, keeps the e-mail and clears the password", async () => {
    const { page, bridge } = await open("/login");
    await expect.poll(() => page.getByTestId("provider-buttons").getByRole("button").count()).toBe(3);
    await logIn(page, "  demo@quorvane.test ", "wrong password");
    await expect.poll(() => alert(page).textContent()).toBe("Incorrect email or password.");
    expect(await page.getByLabel("Email", { exact: true }).inputValue()).toBe("demo@quorvane.test");
    expect(await passwordField(page).inputValue()).toBe("");
    expect(bridge.calls("auth_login")).toEqual([{ email: "demo@quorvane.test", password: "wrong password" }]);
  });

  it("signs in and goes to the recorded next path", async () => {
    const { page, bridge } = await open("/login?next=%2Fliked");
    expect(await page.getByRole("link", { name: "Sign up for Quorvane" }).getAttribute("href")).toBe("/register?next=%2Fliked");
    await logIn(page, "demo@quorvane.test", "correct horse battery");
    await page.waitForURL((url) => url.pathname === "/liked", { timeout: 20_000 });
    expect(bridge.signedIn).toBe(true);
  });

  it("shows no provider buttons and no divider when the providers fail or are not valid", async () => {
    await fail({ path: "^/api/v1/auth/oauth/providers$", mode: "status", status: 503 });
    let { page } = await open("/login");
    await page.getByLabel("Email", { exact: true }).waitFor();
    await expect.poll(() => requestsTo(/oauth\/providers/)).toBeGreaterThan(0);
    await settled(page);
    expect(await page.getByTestId("provider-buttons").count()).toBe(0);
    expect(await page.getByRole("separator").count()).toBe(0);

    await control(fakeControlUrl, "/clear", {});
    await fail({ path: "^/api/v1/auth/oauth/providers$", mode: "status", status: 200, body: { providers: ["google", "myspace"] } });
    ({ page } = await open("/register"));
    await page.getByLabel("Email", { exact: true }).waitFor();
    await settled(page);
    expect(await page.getByTestId("provider-buttons").count()).toBe(0);
  });

  it("shows 'Redirecting…' on the pressed provider only; a second one cancels the first", async () => {
    const { page, bridge } = await open("/login");
    const buttons = page.getByTestId("provider-buttons").getByRole("button");
    await expect.poll(() => buttons.count()).toBe(3);
    await page.getByRole("button", { name: "Continue with GitHub" }).click();
    await expect.poll(() => bridge.oauthPending).toBe("github");
    expect(await buttons.allTextContents()).toEqual(["Continue with Google", "Redirecting…", "Continue with Discord"]);
    expect(await buttons.nth(0).isEnabled()).toBe(true);
    expect(await buttons.nth(1).isDisabled()).toBe(true);
    expect(await page.getByLabel("Email", { exact: true }).isEnabled()).toBe(true);

    await page.getByRole("button", { name: "Continue with Google" }).click();
    await expect.poll(() => page.getByRole("alert").filter({ hasText: "Sign in was cancelled." }).count()).toBe(1);
    await expect.poll(() => buttons.nth(1).textContent()).toBe("Continue with GitHub");
    expect(await buttons.nth(0).textContent()).toBe("Redirecting…");

    await bridge.completeOAuth();
    await page.waitForURL((url) => url.pathname === "/home", { timeout: 20_000 });
    expect(bridge.calls("auth_oauth_start")).toEqual([{ provider: "github" }, { provider: "google" }]);
  });
});

describe("signed-out frame", () => {
  it("draws the background on a WebGL canvas, and leaves it out without WebGL and without an error", async () => {
    let { page } = await open("/login");
    await expect.poll(() => page.locator("[data-testid=auth-background] canvas").count()).toBe(1);

    ({ page } = await openTestDesktop());
    const errors: string[] = [];
    page.on("console", (message) => {
      if (message.type() === "error") errors.push(message.text());
    });
    page.on("pageerror", (error) => errors.push(error.message));
    await page.addInitScript(() => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
        if (kind.startsWith("webgl")) {
          (window as { __webglRefused?: boolean }).__webglRefused = true;
          return null;
        }
        return (original as (...args: unknown[]) => unknown).call(this, kind, ...rest);
      } as typeof original;
    });
    await page.goto(`${pageUrl}/login`);
    await page.getByTestId("auth-card").waitFor({ timeout: 20_000 });
    // The background is made in an effect after the card is drawn: it has asked for WebGL and been refused.
    await page.waitForFunction(() => (window as { __webglRefused?: boolean }).__webglRefused === true);
    expect(await page.getByTestId("auth-background").count()).toBe(1);
    expect(await page.locator("[data-testid=auth-background] canvas").count()).toBe(0);
    expect(errors).toEqual([]);
  });
});

describe("registration", () => {
  it("a new user registers, signs out, and both accounts sign in with their passwords", async () => {
    const { page, bridge } = await open("/register");
    await page.getByLabel("What should we call you?").fill("Robin");
    await page.getByLabel("Email", { exact: true }).fill("robin@quorvane.test");
    await passwordField(page).fill("weak");
    await page.getByRole("button", { name: "Create account" }).click();
    await expect.poll(() => alert(page).textContent()).toContain("12");
    expect(await page.getByLabel("What should we call you?").inputValue()).toBe("");

    await page.getByLabel("What should we call you?").fill("Robin");
    await page.getByLabel("Email", { exact: true }).fill("robin@quorvane.test");
    await passwordField(page).fill("Robin-Listens-2024");
    await page.getByRole("button", { name: "Create account" }).click();
    // A new account has not onboarded yet.
    await page.waitForURL((url) => url.pathname === "/onboarding", { timeout: 20_000 });
    expect(bridge.calls("auth_register").at(-1)).toEqual({
      email: "robin@quorvane.test",
      password: "Robin-Listens-2024",
      displayName: "Robin",
    });

    // Sign out (as the account menu does) and sign in as someone else: the page
    // reloads once another account has signed in in it.
    await signOut(page);
    await logIn(page, "demo@quorvane.test", "correct horse battery");
    await page.waitForURL((url) => url.pathname === "/home", { timeout: 20_000 });
    await expect.poll(() => navigationType(page), { timeout: 20_000 }).toBe("reload");
    await page.getByRole("button", { name: "Account menu" }).waitFor({ timeout: 20_000 });

    await signOut(page);
    await logIn(page, "robin@quorvane.test", "Robin-Listens-2024");
    await page.waitForURL((url) => url.pathname === "/onboarding", { timeout: 20_000 });
    expect(bridge.calls("auth_login").map((args) => args.email)).toEqual(["demo@quorvane.test", "robin@quorvane.test"]);
  });
});

describe("forgotten password", () => {
  it("shows the sent view with the address", async () => {
    const { page } = await open("/forgot-password");
    await page.getByLabel("Email", { exact: true }).fill("demo@quorvane.test");
    await page.getByRole("button", { name: "Send reset link" }).click();
    await page.getByText("Check your inbox").waitFor();
    expect(await page.getByText(/^We sent a reset link to/).textContent()).toBe(
      "We sent a reset link to demo@quorvane.test. The link works once and expires in 24 hours.",
    );
    expect(await page.getByRole("link", { name: "Back to log in" }).first().getAttribute("href")).toBe("/login");
  });

  it("says the connection was lost when nothing answers, keeping the address", async () => {
    await fail({ path: "^/api/v1/auth/password/forgot$", mode: "reset" });
    const { page } = await open("/forgot-password");
    await page.getByLabel("Email", { exact: true }).fill("demo@quorvane.test");
    await page.getByRole("button", { name: "Send reset link" }).click();
    await expect.poll(() => alert(page).textContent()).toBe("Connection lost. Check your network and try again.");
    expect(await page.getByLabel("Email", { exact: true }).inputValue()).toBe("demo@quorvane.test");
    expect(await page.getByLabel("Email", { exact: true }).getAttribute("aria-invalid")).toBe("true");
  });
});

describe("reset password (by route)", () => {
  it.each([
    ["reset-expired-token", "This link has expired"],
    ["reset-used-token", "This link has already been used"],
    ["no-such-token", "This link is not valid"],
  ])("token %s shows '%s'", async (token, title) => {
    const { page } = await open(`/reset-password?token=${token}`);
    await page.getByText(title).waitFor();
    expect(await page.getByRole("link", { name: "Request a new link" }).getAttribute("href")).toBe("/forgot-password");
  });

  it("a failing status answer counts as not valid; no token says so", async () => {
    await fail({ path: "^/api/v1/auth/password/reset$", mode: "status", status: 500, method: "GET" });
    let { page } = await open("/reset-password?token=reset-valid-token");
    await page.getByText("This link is not valid").waitFor();
    ({ page } = await open("/reset-password"));
    await page.getByText("That reset link is missing its token.").waitFor();
  });

  it("sends nothing when the passwords differ, then resets; the link is then used", async () => {
    const { page } = await open("/reset-password?token=reset-valid-token");
    await passwordField(page, "New password").fill("Another-Password-1");
    await passwordField(page, "Confirm new password").fill("Another-Password-2");
    await page.getByRole("button", { name: "Reset password" }).click();
    await expect.poll(() => alert(page).textContent()).toBe("Those passwords do not match.");
    expect(await requestsTo(/^\/api\/v1\/auth\/password\/reset$/, "POST")).toBe(0);

    await passwordField(page, "New password").fill("Another-Password-1");
    await passwordField(page, "Confirm new password").fill("Another-Password-1");
    await page.getByRole("button", { name: "Reset password" }).click();
    await page.getByText("Password updated").waitFor();
    expect(await page.getByRole("link", { name: "Log in", exact: true }).getAttribute("href")).toBe("/login");
    expect(await requestsTo(/^\/api\/v1\/auth\/password\/reset$/, "POST")).toBe(1);
  });

  it("switches to the used view when the service refuses with used_token", async () => {
    await fail({
      path: "^/api/v1/auth/password/reset$",
      method: "POST",
      mode: "status",
      status: 400,
      body: { error: { code: "invalid_token", message: "No.", details: { reason: "used_token" } } },
    });
    const { page } = await open("/reset-password?token=reset-valid-token");
    await passwordField(page, "New password").fill("Another-Password-1");
    await passwordField(page, "Confirm new password").fill("Another-Password-1");
    await page.getByRole("button", { name: "Reset password" }).click();
    await page.getByText("This link has already been used").waitFor();
  });
});
