// The signed-in frame in headless Chromium, behind the test bridge: title bar,
// account menu, sidebar limits, toasts, a context menu near the corner, the
// mini player and a screen that fails.

import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { desktopPerTest, signedIn } from "./desktop";
import { afterPageTimers, settled } from "./browser";

// How long an error toast stays up when nothing holds it (the store's TOAST_DURATION_MS).
const ERROR_TOAST_MS = 5_000;

const pageUrl = inject("pageUrl");

const openTestDesktop = desktopPerTest();
const openSignedIn = signedIn(openTestDesktop);

const path = (page: Page) => new URL(page.url()).pathname;

describe("the signed-in frame", () => {
  it("shows the title bar, the screen's title and the footer; unknown paths land on /home", async () => {
    const { page } = await openSignedIn("/no/such/screen");
    await expect.poll(() => path(page)).toBe("/home");
    await page.getByRole("heading", { name: /^Good (morning|afternoon|evening|night)$/, level: 1 }).waitFor();
    expect(await page.getByTestId("title-bar").getAttribute("data-shell-drag-region")).not.toBeNull();
    expect(await page.getByTestId("title-bar").locator("> [data-shell-drag-region]").count()).toBe(3);
    expect(await page.getByTestId("site-footer").isVisible()).toBe(true);
    await page.goto(pageUrl + "/capsule/2026-01/artists");
    await page.getByRole("heading", { name: "Top artists", level: 1 }).waitFor({ timeout: 20_000 });
  });

  it("window buttons drive the window; the middle one follows the maximised state", async () => {
    const { page, bridge } = await openSignedIn();
    await page.getByRole("button", { name: "Maximize" }).click();
    await expect.poll(() => bridge.calls("plugin:window|toggle_maximize").length).toBe(1);
    await bridge.emit("window://resized", { width: 1920, height: 1040 });
    await page.getByRole("button", { name: "Restore" }).waitFor();
    await page.getByRole("button", { name: "Minimize" }).click();
    await page.getByRole("button", { name: "Close" }).click();
    await expect
      .poll(() => bridge.windowCommands().map((c) => c.command).filter((c) => /minimize|close/.test(c)))
      .toEqual(["plugin:window|minimize", "plugin:window|close"]);
  });

  it("the account menu: keyboard moves with wrap-around, Escape closes, Log out signs out in order", async () => {
    const { page, bridge } = await openSignedIn();
    const button = page.getByRole("button", { name: "Account menu" });
    await button.click();
    const menu = page.getByRole("menu", { name: "Account" });
    await menu.waitFor();
    // The menu moves the focus in a task of its own after the key: read it until it lands.
    const focused = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");
    await page.keyboard.press("ArrowDown");
    await expect.poll(focused).toMatch(/^D.*@.+ · View profile$/);
    await page.keyboard.press("ArrowUp");
    await expect.poll(focused).toBe("Log out");
    await page.keyboard.press("ArrowDown");
    await expect.poll(focused).toMatch(/ · View profile$/);
    await page.keyboard.press("ArrowDown");
    await expect.poll(focused).toBe("Friends listening");
    const items = await menu.getByRole("menuitem").allTextContents();
    expect(items.slice(1)).toEqual([
      "Friends listening",
      "Radio & recommendations",
      "Recents",
      "Listening stats",
      "Sound Capsule",
      "Music DNA Evolution",
      "Time Machine",
      "Settings",
      "Downloads",
      "Log out",
    ]);
    await page.keyboard.press("Escape");
    await menu.waitFor({ state: "detached" });

    await button.click();
    await page.mouse.click(640, 500);
    await menu.waitFor({ state: "detached" });

    await button.click();
    await page.getByRole("menuitem", { name: "Listening stats" }).click();
    await expect.poll(() => path(page)).toBe("/stats");
    await menu.waitFor({ state: "detached" });

    const before = bridge.commands.length;
    await button.click();
    await page.getByRole("menuitem", { name: "Log out" }).click();
    await expect.poll(() => path(page), { timeout: 15_000 }).toBe("/login");
    const after = bridge.commands.slice(before).map((c) => c.command);
    const logout = after.indexOf("auth_logout");
    expect(logout).toBeGreaterThanOrEqual(0);
    expect(after.indexOf("auth_status", logout)).toBeGreaterThan(logout);
    expect(bridge.signedIn).toBe(false);
    await page.getByTestId("drag-strip").waitFor();
  });

  it("the sidebar keeps its limits in each mode", async () => {
    const { page } = await openSignedIn();
    const sidebar = page.getByTestId("library-sidebar");
    const width = async () => (await sidebar.boundingBox())?.width ?? 0;
    const groupWidth = async () => (await page.locator("#quorvane-layout").boundingBox())?.width ?? 0;
    const share = async () => (await width()) / (await groupWidth());
    await expect.poll(share).toBeCloseTo(0.22, 1);
    const handle = page.getByRole("separator");
    const box = (await handle.boundingBox())!;
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    await page.mouse.down();
    await page.mouse.move(100, box.y + box.height / 2, { steps: 8 });
    await page.mouse.up();
    expect(await width()).toBeGreaterThanOrEqual(279);
    await page.mouse.move(box.x + box.width / 2 - 180, box.y + box.height / 2);

    await page.evaluate(() => window.__QUORVANE_TEST__!.sidebar.getState().setCollapsed(true));
    await expect.poll(width).toBeCloseTo(72, 0);
    expect(await page.getByRole("separator").count()).toBe(0);
    await page.evaluate(() => window.__QUORVANE_TEST__!.sidebar.getState().setExpanded(true));
    await expect.poll(share).toBeCloseTo(0.62, 1);
    // Clearing the other state leaves expanded as it is; clearing expanded opens the column.
    await page.evaluate(() => window.__QUORVANE_TEST__!.sidebar.getState().setCollapsed(false));
    // A new mode takes its size in the next frame: the share is read after it, or it shows the size from before.
    await settled(page);
    await expect.poll(share).toBeCloseTo(0.62, 1);
    await page.evaluate(() => window.__QUORVANE_TEST__!.sidebar.getState().setExpanded(false));
    await expect.poll(share).toBeCloseTo(0.22, 1);
  });

  it("the sidebar's mode buttons keep the focus from the keyboard as the sidebar is drawn anew", async () => {
    const { page } = await openSignedIn();
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? document.activeElement?.tagName ?? "");
    for (const [press, lands] of [
      ["Collapse Your Library", "Open Your Library"],
      ["Open Your Library", "Collapse Your Library"],
      ["Show more of Your Library", "Show less of Your Library"],
      ["Show less of Your Library", "Show more of Your Library"],
    ]) {
      await page.getByRole("button", { name: press }).focus();
      await page.keyboard.press("Enter");
      await expect.poll(focused).toBe(lands);
    }
  });

  it("one toast at a time, announced by its kind, dismissed by its button", async () => {
    const { page } = await openSignedIn();
    await page.evaluate(() => window.__QUORVANE_TEST__!.ui.getState().showToast("Link copied to clipboard"));
    await page.getByRole("status").filter({ hasText: "Link copied to clipboard" }).waitFor();
    await page.evaluate(() => window.__QUORVANE_TEST__!.ui.getState().showError("Could not update Liked Songs."));
    await page.getByRole("alert").filter({ hasText: "Could not update Liked Songs." }).waitFor();
    await page.getByText("Link copied to clipboard").waitFor({ state: "detached" });
    expect(await page.getByTestId("toast-host").getAttribute("aria-live")).toBe("assertive");
    await page.getByRole("button", { name: "Dismiss notification" }).click();
    await page.getByRole("alert").filter({ hasText: "Could not update" }).waitFor({ state: "detached" });
  });

  it("an error toast stays while pointed at or focused; a success toast does not", async () => {
    const { page } = await openSignedIn();
    const ui = (kind: "showToast" | "showError", text: string) =>
      page.evaluate(([k, t]) => window.__QUORVANE_TEST__!.ui.getState()[k](t), [kind, text] as const);
    await ui("showError", "Could not update Liked Songs.");
    const alert = page.getByRole("alert").filter({ hasText: "Could not update Liked Songs." });
    await alert.hover();
    // Past its time on the page's own clock, had it been left to go.
    await afterPageTimers(page, ERROR_TOAST_MS + 600);
    expect(await alert.isVisible()).toBe(true);
    await page.getByRole("button", { name: "Dismiss notification" }).focus();
    await page.mouse.move(5, 400);
    await afterPageTimers(page, ERROR_TOAST_MS + 600);
    expect(await alert.isVisible()).toBe(true);
    await page.getByTestId("title-bar").getByRole("button", { name: "Go back" }).focus();
    await alert.waitFor({ state: "detached", timeout: 8_000 });

    await ui("showToast", "Link copied to clipboard");
    const status = page.getByRole("status").filter({ hasText: "Link copied to clipboard" });
    await status.hover();
    await status.waitFor({ state: "detached", timeout: 5_000 });
  });

  it("names the window after each screen or its entity, and announces the new screen's heading", async () => {
    const desktop = await openSignedIn();
    const { page } = desktop;
    const albumTitle = await page.evaluate(async () => {
      const library = await window.__QUORVANE_TEST__!.endpoints.fetchLibrary();
      return library.ok ? library.value.albums[0]!.title : "";
    });
    await expect.poll(() => page.title()).toBe("Home – Quorvane");
    // The sidebar draws only the entries in view: its search brings the album into it.
    const sidebar = page.getByTestId("library-sidebar");
    const openFromSidebar = async (title: string) => {
      await sidebar.getByRole("button", { name: "Search in Your Library" }).click();
      await sidebar.getByRole("textbox", { name: "Search in Your Library" }).fill(title);
      await sidebar.getByText(title, { exact: true }).first().click();
    };
    const announced = () => page.getByTestId("route-announcer").textContent();
    const steps: [string, () => Promise<void>, string, string][] = [
      ["footer link", () => page.getByTestId("site-footer").getByRole("link", { name: "Discover", exact: true }).click(), "Discover – Quorvane", "Discover"],
      ["shortcut", () => page.keyboard.press("Alt+Shift+Digit0"), "Your Library – Quorvane", "Your Library"],
      ["an album", () => openFromSidebar(albumTitle), `${albumTitle} – Quorvane`, albumTitle],
      ["back home", () => page.keyboard.press("Alt+Shift+KeyH"), "Home – Quorvane", ""],
    ];
    for (const [, go, title, heading] of steps) {
      await go();
      await expect.poll(() => page.title(), { timeout: 15_000 }).toBe(title);
      if (heading !== "") await expect.poll(announced, { timeout: 15_000 }).toBe(heading);
      else await expect.poll(announced, { timeout: 15_000 }).toMatch(/^Good (morning|afternoon|evening|night)$/);
    }
    expect(await page.getByTestId("route-announcer").getAttribute("aria-live")).toBe("polite");
  });

  it("a context menu opened near the bottom-right corner stays inside with 8 px to spare", async () => {
    const { page } = await openSignedIn();
    await page.evaluate(() => {
      (window as unknown as { chosen: string[] }).chosen = window.__QUORVANE_TEST__!.showContextMenu(1275, 815, [
        "Add to queue",
        "-",
        "!Go to radio",
        "Share",
      ]);
    });
    const menu = page.getByTestId("context-menu");
    await menu.waitFor();
    // Its far corner once the opening scale animation has ended.
    const corner = async () => {
      const box = (await menu.boundingBox())!;
      return [Math.round(box.x + box.width), Math.round(box.y + box.height)];
    };
    await expect.poll(corner, { timeout: 10_000 }).toEqual([1280 - 8, 820 - 8]);
    // Opened by neither a key nor the pointer, it may hold the focus itself or on its first row: Home
    // settles it. The menu moves the focus in a task after each key, so each step waits for it.
    const active = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");
    await expect.poll(() => menu.evaluate((element) => element.contains(document.activeElement))).toBe(true);
    await page.keyboard.press("Home");
    await expect.poll(active).toBe("Add to queue");
    await page.keyboard.press("ArrowDown");
    await expect.poll(active).toBe("!Go to radio");
    await page.keyboard.press("Enter"); // disabled row: nothing, the menu stays
    expect(await menu.isVisible()).toBe(true);
    await page.keyboard.press("ArrowDown");
    await expect.poll(active).toBe("Share");
    await page.keyboard.press("Enter");
    await menu.waitFor({ state: "detached" });
    expect(await page.evaluate(() => (window as unknown as { chosen: string[] }).chosen)).toEqual(["Share"]);
  });

  it("the mini player hides the layout, keeps it mounted, and comes back", async () => {
    const { page, bridge } = await openSignedIn();
    await page.evaluate(() => window.__QUORVANE_TEST__!.toggleMiniPlayer());
    await page.getByTestId("mini-player").waitFor();
    expect(await page.getByTestId("app-layout").isHidden()).toBe(true);
    expect(await page.getByTestId("app-layout").count()).toBe(1);
    expect(bridge.window).toMatchObject({ alwaysOnTop: true, resizable: false });
    expect(await page.getByTestId("mini-player").locator("[data-shell-drag-region]").count()).toBe(1);
    await page.getByRole("button", { name: "Back to the full app" }).click();
    await page.getByTestId("mini-player").waitFor({ state: "detached" });
    expect(await page.getByTestId("app-layout").isVisible()).toBe(true);
    expect(bridge.window).toMatchObject({ alwaysOnTop: false, resizable: true });
    const sizes = bridge.calls("plugin:window|set_size").map((a) => a.value);
    expect(sizes).toEqual([
      { type: "Logical", width: 420, height: 168 },
      { type: "Physical", width: 1280, height: 820 },
    ]);
  });

  it("a screen that fails keeps the title bar, and Try again loads it anew", async () => {
    let blocked = true;
    const { page } = await openSignedIn();
    await page.route(/\/assets\/DiscoverScreen-[^/]+\.js$/, (route) => (blocked ? route.abort() : route.continue()));
    await page.getByTestId("site-footer").getByRole("link", { name: "Discover", exact: true }).click();
    await page.getByText("Something went wrong.").waitFor({ timeout: 15_000 });
    expect(await page.getByTestId("title-bar").isVisible()).toBe(true);
    blocked = false;
    await page.getByRole("button", { name: "Try again" }).click();
    await page.getByRole("heading", { name: "Discover", level: 1 }).waitFor({ timeout: 15_000 });
  });
});
