// The account settings in headless Chromium against the fake service: the
// username check, the profile's bio, optimistic switches and their rollback,
// slider saves, unblocking, and the security dialogs down to signing out.

import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { control, loggedRequests, bodyOf } from "../support/fake-service";
import { API_SCHEME_ORIGIN, desktopPerTest, type Desktop } from "./desktop";
import { afterPageTimers, settled, slideBurst, typeBurst } from "./browser";

// How long the page waits after typing a handle, and after moving a slider, before asking the
// service (its HANDLE_CHECK_DELAY_MS and SLIDER_SAVE_DELAY_MS).
const HANDLE_CHECK_DELAY_MS = 400;
const SLIDER_SAVE_DELAY_MS = 600;

const pageUrl = inject("pageUrl");
const fakeServiceUrl = inject("fakeServiceUrl");
const fakeControlUrl = inject("fakeControlUrl");

const openTestDesktop = desktopPerTest();

const requests = (path: string, method?: string) => loggedRequests(fakeControlUrl, path, method);

const fail = (rule: Record<string, unknown>) => control(fakeControlUrl, "/fail", rule);

async function openAccount(query = ""): Promise<Desktop> {
  const desktop = await openTestDesktop({ prepare: (bridge) => bridge.signInAs("demo@quorvane.test") });
  await desktop.page.goto(`${pageUrl}/account${query}`);
  await desktop.page.getByRole("heading", { name: "Account Settings" }).waitFor({ timeout: 20_000 });
  return desktop;
}

const tab = (page: Page, name: string) => page.getByRole("tab", { name, exact: true }).click();

describe("account settings", () => {
  it("keeps what is typed in the artist search when the taste comes late", async () => {
    await fail({ path: "^/api/v1/account/taste$", mode: "delay", delayMs: 2_000, times: 1 });
    const { page } = await openAccount("?tab=preferences");
    const field = page.getByRole("combobox", { name: "Search for artists" });
    await field.waitFor({ timeout: 20_000 });
    await field.focus();
    await page.keyboard.type("es");
    await settled(page);
    expect(await field.inputValue()).toBe("es");
    await page.getByRole("listbox", { name: "Artists found" }).getByRole("option").first().waitFor({ timeout: 10_000 });
  });

  it("opens the tab the address names, and switching tabs keeps the address", async () => {
    const { page } = await openAccount("?tab=privacy");
    await page.getByRole("heading", { name: "Blocked accounts" }).waitFor();
    await tab(page, "Notifications");
    await page.getByRole("heading", { name: "Notifications" }).waitFor();
    expect(new URL(page.url()).search).toBe("?tab=privacy");
  });

  it("checks a burst of typing once, and a reserved handle not at all", async () => {
    const { page } = await openAccount();
    const username = page.getByRole("textbox", { name: "Username" });
    await username.fill("");
    await typeBurst(username, "night_owl_42");
    const status = page.getByTestId("handle-status");
    await expect.poll(() => status.textContent(), { timeout: 10_000 }).toBe("@night_owl_42 is available");
    expect((await requests("^/api/v1/account/handle$")).map((r) => r.query.handle)).toEqual(["night_owl_42"]);

    await username.fill("@Admin");
    expect(await status.textContent()).toBe("That username is reserved.");
    expect(await page.getByRole("button", { name: "Save Profile" }).isDisabled()).toBe(true);
    // Past the check's delay, had it been asked for.
    await afterPageTimers(page, HANDLE_CHECK_DELAY_MS + 300);
    expect(await requests("^/api/v1/account/handle$")).toHaveLength(1);
  });

  it("saving the profile keeps the stored bio", async () => {
    const { page } = await openAccount();
    const bio = page.getByRole("textbox", { name: "Bio" });
    await expect.poll(() => bio.inputValue(), { timeout: 10_000 }).toBe("Listening to everything, mostly at night.");
    await page.getByRole("textbox", { name: "Display Name" }).fill("Demo Renamed");
    await page.getByRole("button", { name: "Save Profile" }).click();
    await page.getByText("Profile updated!").waitFor();
    const [patch] = await requests("^/api/v1/account/profile$", "PATCH");
    expect(bodyOf(patch)).toEqual({ displayName: "Demo Renamed", handle: "demo" });
    // Read back: the stored bio is still there.
    await page.reload();
    await expect.poll(() => page.getByRole("textbox", { name: "Bio" }).inputValue(), { timeout: 10_000 }).toBe(
      "Listening to everything, mostly at night.",
    );
    expect(await page.getByRole("textbox", { name: "Display Name" }).inputValue()).toBe("Demo Renamed");
  });

  it("a playback switch rolls back when its save fails; the crossfade slider sends one save", async () => {
    const { page } = await openAccount("?tab=playback");
    const autoplay = page.getByRole("switch", { name: "Autoplay" });
    const before = await autoplay.getAttribute("aria-checked");
    await fail({ path: "^/api/v1/me$", method: "PATCH", mode: "status", status: 503, times: 1 });
    await autoplay.click();
    await expect.poll(() => autoplay.getAttribute("aria-checked"), { timeout: 10_000 }).toBe(before);
    expect(await requests("^/api/v1/me$", "PATCH")).toHaveLength(1);

    const slider = page.getByRole("slider", { name: "Crossfade" });
    await slideBurst(slider, [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12]);
    expect(await slider.getAttribute("aria-valuetext")).toBe("12s");
    await expect.poll(async () => (await requests("^/api/v1/me$", "PATCH")).length, { timeout: 10_000 }).toBe(2);
    // Past the slider's save delay, had a second save been asked for.
    await afterPageTimers(page, SLIDER_SAVE_DELAY_MS + 300);
    const saves = await requests("^/api/v1/me$", "PATCH");
    expect(saves).toHaveLength(2);
    // Only the value the user changed goes with a save.
    expect(bodyOf(saves[1])).toEqual({ crossfadeSeconds: 12 });
  });

  it("a crossfade set in the equaliser shows in Playback, and a switch saved there leaves it alone", async () => {
    const { page } = await openAccount("?tab=personalize");
    const crossfade = page.getByTestId("equalizer-panel").getByRole("slider", { name: "Crossfade" });
    await crossfade.focus();
    await page.keyboard.press("Home");
    for (let i = 0; i < 6; i += 1) await page.keyboard.press("ArrowRight");
    await expect.poll(async () => bodyOf((await requests("^/api/v1/me$", "PATCH")).at(-1)), { timeout: 10_000 }).toEqual({ crossfadeSeconds: 6 });
    await tab(page, "Playback");
    const slider = page.getByRole("slider", { name: "Crossfade" });
    await expect.poll(() => slider.getAttribute("aria-valuetext")).toBe("6s");
    const saved = (await requests("^/api/v1/me$", "PATCH")).length;
    await page.getByRole("switch", { name: "Autoplay" }).click();
    await expect.poll(async () => (await requests("^/api/v1/me$", "PATCH")).length).toBe(saved + 1);
    expect(Object.keys(bodyOf((await requests("^/api/v1/me$", "PATCH")).at(-1)))).toEqual(["autoplay"]);
    expect(await slider.getAttribute("aria-valuetext")).toBe("6s");
  });

  it("a notification switch turned off is still off after another tab", async () => {
    const { page } = await openAccount("?tab=notifications");
    const row = page.getByRole("switch", { name: "Blend updates" });
    await row.waitFor();
    const flipped = (await row.getAttribute("aria-checked")) === "true" ? "false" : "true";
    await row.click();
    await expect.poll(async () => (await requests("^/api/v1/account/notifications$", "PUT")).length).toBe(1);
    await expect.poll(() => row.isEnabled()).toBe(true);
    await tab(page, "Privacy");
    await page.getByRole("heading", { name: "Blocked accounts" }).waitFor();
    await tab(page, "Notifications");
    expect(await page.getByRole("switch", { name: "Blend updates" }).getAttribute("aria-checked")).toBe(flipped);
  });

  it("a refused notification change puts the list back and says why", async () => {
    const { page } = await openAccount("?tab=notifications");
    const row = page.getByRole("switch", { name: "Jam activity" });
    await row.waitFor();
    const before = await row.getAttribute("aria-checked");
    await fail({ path: "^/api/v1/account/notifications$", method: "PUT", mode: "status", status: 500, times: 1 });
    await row.click();
    await page.getByRole("alert").filter({ hasText: /./ }).first().waitFor();
    expect(await row.getAttribute("aria-checked")).toBe(before);
  });

  it("unblocks a person; a name with markup stays text", async () => {
    const { page } = await openAccount("?tab=privacy");
    const list = page.getByRole("list", { name: "Blocked accounts" });
    await expect.poll(() => list.getByRole("listitem").count(), { timeout: 10_000 }).toBe(2);
    expect(await list.getByText('Zq <i>Edge</i> & "Cases"').count()).toBe(1);
    expect(await list.locator("i").count()).toBe(0);
    await page.getByRole("button", { name: 'Unblock Zq <i>Edge</i> & "Cases"' }).click();
    await expect.poll(() => list.getByRole("listitem").count()).toBe(1);
    expect(await requests("^/api/v1/social/block$", "DELETE")).toHaveLength(1);
  });
});

describe("switches pressed from the keyboard", () => {
  it.each([
    ["a notification switch", "?tab=notifications", "Blend updates", "^/api/v1/account/notifications$", "PUT"],
    ["the Discord sharing switch", "?tab=connections", "Share listening activity on Discord", "^/api/v1/me/discord$", "PATCH"],
  ])("%s keeps the focus while its change is sent", async (_name, query, name, path, method) => {
    const { page } = await openAccount(query);
    const control = page.getByRole("switch", { name });
    // The Discord card shows its switch off and disabled until the service's settings are in (the demo
    // account shares, so they turn it on): the state before the press is the one of an enabled switch.
    await page.getByRole("switch", { name, disabled: false }).waitFor();
    const before = await control.getAttribute("aria-checked");
    const flipped = before === "true" ? "false" : "true";
    // Every state the page draws on the switch from the press on, as [checked, busy]. The outcome is read
    // from this record, not from one look at the page: one look decides on whatever passing state it
    // catches, and misses a moment the switch went back to the state it left.
    await control.evaluate((element) => {
      const drawn: [string | null, boolean][] = [];
      (window as unknown as { __drawn: typeof drawn }).__drawn = drawn;
      new MutationObserver(() => drawn.push([element.getAttribute("aria-checked"), element.hasAttribute("aria-disabled")])).observe(element, {
        attributes: true,
        attributeFilter: ["aria-checked", "aria-disabled"],
      });
    });
    const drawn = () => control.evaluate(() => (window as unknown as { __drawn: [string | null, boolean][] }).__drawn);
    await control.focus();
    await page.keyboard.press("Space");
    await expect.poll(async () => (await requests(path, method)).length).toBe(1);
    // Settled: the last state drawn is the changed one, no longer busy.
    await expect.poll(async () => (await drawn()).at(-1)).toEqual([flipped, false]);
    const states = await drawn();
    const changed = states.findIndex(([checked]) => checked === flipped);
    expect(states.slice(changed).filter(([checked]) => checked !== flipped), "the switch went back after the press").toEqual([]);
    expect(await control.evaluate((element) => element === document.activeElement)).toBe(true);
  });
});

describe("account connections", () => {
  it("shows the Discord card, and a refused connection link's message at once", async () => {
    const { page, bridge } = await openAccount("?tab=profile");
    await tab(page, "Connections");
    await page.getByRole("button", { name: "Disconnect Discord" }).waitFor({ timeout: 10_000 });
    await bridge.emit("quorvane://connect-callback", { provider: "discord", query: [["discord_error", "denied"]] });
    await page.getByText("Discord connection was cancelled.").waitFor({ timeout: 10_000 });
    await expect.poll(() => new URL(page.url()).search).toBe("?tab=connections");
  });
});

describe("account security", () => {
  it("a password change whose new fields differ sends nothing", async () => {
    const { page } = await openAccount("?tab=security");
    await page.getByRole("button", { name: /Change Password/ }).click();
    await page.getByLabel("Current Password").fill("correct horse battery");
    await page.getByLabel("New Password", { exact: true }).fill("a new password");
    await page.getByLabel("Confirm New Password").fill("another password");
    await page.getByRole("button", { name: "Update Password" }).click();
    await page.getByRole("alert").filter({ hasText: "Those passwords do not match." }).waitFor();
    expect(await requests("^/api/v1/account/password$")).toEqual([]);
  });

  it("lists the devices signed in to the account", async () => {
    const { page } = await openAccount("?tab=security");
    await page.getByRole("button", { name: /Active Sessions/ }).click();
    const dialog = page.getByRole("dialog", { name: "Logged-in Devices" });
    await expect.poll(() => dialog.getByTestId("device").count(), { timeout: 10_000 }).toBe(5);
    const lines = await dialog.getByTestId("device").allTextContents();
    expect(lines.slice(1, 3)).toEqual([
      expect.stringMatching(/^Android • Chrome.*1 hour ago$/),
      expect.stringMatching(/^iOS • Safari.*1 day ago$/),
    ]);
    expect(lines[4]).toMatch(/^Windows • Firefox/);
  });

  it("'delete' in lower case keeps 'Delete forever' disabled", async () => {
    const { page } = await openAccount("?tab=security");
    await page.getByRole("button", { name: "Delete Account" }).click();
    await page.getByLabel("Current password").fill("correct horse battery");
    await page.getByPlaceholder("DELETE").fill("delete");
    expect(await page.getByRole("button", { name: "Delete forever" }).isDisabled()).toBe(true);
  });

  it("an account without a password shows no password field and sends none", async () => {
    const { page } = await openAccount();
    await page.route(`${API_SCHEME_ORIGIN}/api/v1/account/security`, async (route) => {
      const response = await route.fetch({ url: `${fakeServiceUrl}/api/v1/account/security` , headers: route.request().headers() });
      const body = (await response.json()) as Record<string, unknown>;
      await route.fulfill({ response, json: { ...body, hasPassword: false } });
    });
    await page.reload();
    await tab(page, "Security");
    // The section shows before the account's security read is in, and until then takes the account to
    // have a password.
    await settled(page);
    await page.getByRole("button", { name: "Delete Account" }).click();
    await page.getByPlaceholder("DELETE").fill("DELETE");
    expect(await page.getByLabel("Current password").count()).toBe(0);
    await page.getByRole("button", { name: "Delete forever" }).click();
    // The fake account does have a password, so the service refuses; what matters is what was sent.
    await page.getByRole("alert").filter({ hasText: "Your current password is incorrect." }).waitFor();
    expect(bodyOf((await requests("^/api/v1/account$", "DELETE"))[0])).toEqual({ confirmText: "DELETE" });
  });

  it("'Sign Out Everywhere' ends the native session and lands on the sign-in screen", async () => {
    const { page, bridge } = await openAccount("?tab=security");
    await page.getByRole("button", { name: /Active Sessions/ }).click();
    await page.getByRole("button", { name: "Sign Out Everywhere" }).click();
    await page.waitForURL((url) => url.pathname === "/login", { timeout: 20_000 });
    expect(bridge.signedIn).toBe(false);
    expect(bridge.commands.map((c) => c.command)).toContain("auth_logout_all");
    expect(await requests("^/api/v1/auth/logout-all$")).not.toHaveLength(0);
  });

  it("deleting the account lands on the sign-in screen and its password no longer signs in", async () => {
    const { page, bridge } = await openAccount("?tab=security");
    await page.getByRole("button", { name: "Delete Account" }).click();
    await page.getByLabel("Current password").fill("correct horse battery");
    await page.getByPlaceholder("DELETE").fill("DELETE");
    await page.getByRole("button", { name: "Delete forever" }).click();
    await page.waitForURL((url) => url.pathname === "/login", { timeout: 20_000 });
    expect(bridge.signedIn).toBe(false);
    expect(bridge.calls("auth_forget")).toHaveLength(1);
    const login = await fetch(`${fakeServiceUrl}/api/v1/auth/login`, {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ email: "demo@quorvane.test", password: "correct horse battery" }),
    });
    expect(login.status).toBeGreaterThanOrEqual(400);
  });
});
