// The library sidebar in headless Chromium: drag and drop with real mouse
// input and with the keyboard, against the fake service.

import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { control, startFakeService, type FakeService, loggedRequests, bodyOf } from "../support/fake-service";
import { desktopPerTest, openDesktop, type Desktop } from "./desktop";
import { settled } from "./browser";

const pageUrl = inject("pageUrl");
const controlUrl = inject("fakeControlUrl");
const openTestDesktop = desktopPerTest();

const requests = (pathPattern: string, from = controlUrl) => loggedRequests(from, pathPattern);

async function openSidebar(): Promise<Desktop> {
  const desktop = await openTestDesktop({ prepare: (bridge) => bridge.signInAs("demo@quorvane.test") });
  await desktop.page.goto(pageUrl + "/home");
  await entries(desktop.page).nth(3).waitFor({ timeout: 20_000 });
  return desktop;
}

const FOLDERS = /^(Workout|Chill)$/;
const entries = (page: Page) => page.getByTestId("sidebar-item");

type Entry = { id: string; route: string; draggable: boolean; label: string };

/** The entries drawn in the document (the sidebar draws those in view), in order. */
async function shown(page: Page): Promise<Entry[]> {
  return entries(page).evaluateAll((nodes) =>
    nodes.map((node) => ({
      id: node.getAttribute("data-item-id") ?? "",
      route: node.getAttribute("data-route") ?? "",
      draggable: node.getAttribute("aria-roledescription") === "draggable entry",
      label: node.getAttribute("aria-label") ?? "",
    })),
  );
}

/** Every entry of the sidebar in its order, drawn or not, as the library store and the view settings give it. */
async function listed(page: Page): Promise<Entry[]> {
  return page.evaluate(() => window.__QUORVANE_TEST__!.sidebarEntries());
}

/** Waits until the drawn entries are the first ones of the whole list, in its order; answers them. */
async function drawnInOrder(page: Page): Promise<Entry[]> {
  const follows = async () => {
    const [drawn, all] = await Promise.all([shown(page), listed(page)]);
    return drawn.length > 0 && JSON.stringify(drawn) === JSON.stringify(all.slice(0, drawn.length));
  };
  await expect.poll(follows, { timeout: 10_000 }).toBe(true);
  return shown(page);
}

async function drag(page: Page, from: Locator, to: Locator): Promise<void> {
  const a = await from.boundingBox();
  const b = await to.boundingBox();
  if (!a || !b) throw new Error("entry not on screen");
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2);
  await page.mouse.down();
  await page.mouse.move(a.x + a.width / 2, a.y + a.height / 2 + 8, { steps: 4 });
  await page.mouse.move(b.x + b.width / 2, b.y + b.height / 2, { steps: 12 });
  await page.mouse.up();
}

const byId = (page: Page, id: string) => page.locator(`[data-testid="sidebar-item"][data-item-id="${id}"]`);

describe("the library sidebar", () => {
  it("lists Liked Songs first and pinned entries before the others", async () => {
    const { page } = await openSidebar();
    const list = await listed(page);
    expect(list[0]).toMatchObject({ id: "liked-songs", label: "Liked Songs", draggable: false });
    // Its picture is the one the client ships, loaded.
    const picture = page.locator('[data-item-id="liked-songs"] img');
    await expect
      .poll(() => picture.evaluate((img: HTMLImageElement) => (img.complete && img.naturalWidth > 0 ? new URL(img.src).pathname : "")))
      .toBe("/liked-songs.png");
    const firstUnpinned = list.findIndex((entry) => entry.draggable);
    expect(firstUnpinned).toBeGreaterThan(1);
    expect(list.slice(firstUnpinned).every((entry) => entry.draggable)).toBe(true);
    await drawnInOrder(page);
  });

  it("custom order: dragging an entry with the mouse onto another saves the new order", async () => {
    const { page } = await openSidebar();
    const list = (await listed(page)).filter((entry) => entry.draggable);
    const playlists = list.filter((entry) => !FOLDERS.test(entry.label));
    const [first, second] = [playlists[0]!, playlists[1]!];
    await control(controlUrl, "/requests/clear", {});
    await drag(page, byId(page, second.id), byId(page, first.id));
    await expect.poll(async () => (await requests("^/api/v1/library/sidebar-order$")).length, { timeout: 10_000 }).toBe(1);
    const [put] = await requests("^/api/v1/library/sidebar-order$");
    expect(put!.method).toBe("PUT");
    const ids = list.map((entry) => entry.id);
    const expected = ids.filter((id) => id !== second.id);
    expected.splice(expected.indexOf(first.id), 0, second.id);
    expect(bodyOf(put!)).toEqual({ order: expected });
    await expect.poll(async () => (await listed(page)).filter((e) => e.draggable).map((e) => e.id)).toEqual(expected);
    await drawnInOrder(page);
    // The press that ended the drag opened nothing.
    expect(new URL(page.url()).pathname).toBe("/home");
  });

  it("a playlist dropped onto a folder is moved there: the POST, a forced read, and the toast", async () => {
    const { page } = await openSidebar();
    const list = await drawnInOrder(page);
    const folder = list.find((entry) => entry.id !== "liked-songs" && /^Chill$/.test(entry.label))!;
    // A playlist listed shortly after the folder, so both are on screen.
    const after = list.slice(list.indexOf(folder) + 1);
    const moved = after.find((entry) => entry.draggable && /^[0-9a-f-]{36}$/.test(entry.id) && !FOLDERS.test(entry.label))!;
    await control(controlUrl, "/requests/clear", {});
    await drag(page, byId(page, moved.id), byId(page, folder.id));
    await page.getByText("Moved playlist to folder").waitFor({ timeout: 10_000 });
    const posts = await requests(`^/api/v1/library/folders/${folder.id}/playlists$`);
    expect(posts.map((r) => [r.method, bodyOf(r)])).toEqual([["POST", { playlistId: moved.id }]]);
    const reads = await requests("^/api/v1/library$");
    expect(reads.filter((r) => r.method === "GET" && r.time >= posts[0]!.time)).toHaveLength(1);
    await expect.poll(async () => (await listed(page)).some((entry) => entry.id === moved.id)).toBe(false);
    await expect.poll(async () => (await shown(page)).some((entry) => entry.id === moved.id)).toBe(false);
  });

  it("in Recents sort, a playlist dropped onto another playlist does nothing", async () => {
    const { page } = await openSidebar();
    await page.getByRole("button", { name: /^Sort and view/ }).click();
    await page.getByRole("menuitemradio", { name: "Recents" }).click();
    const unpinned = (entry: Entry) => entry.draggable && !FOLDERS.test(entry.label);
    const list = (await listed(page)).filter(unpinned);
    await control(controlUrl, "/requests/clear", {});
    await drag(page, byId(page, list[1]!.id), byId(page, list[0]!.id));
    await settled(page);
    expect(await requests("^/api/v1/library/")).toHaveLength(0);
    expect((await listed(page)).filter(unpinned).map((e) => e.id)).toEqual(list.map((e) => e.id));
    expect((await drawnInOrder(page)).filter(unpinned).length).toBeGreaterThan(1);
  });

  it("the keyboard picks an entry up, moves it down one place and drops it, and the live region says so by name", async () => {
    const { page } = await openSidebar();
    const movable = (await listed(page)).filter((entry) => entry.draggable);
    const list = movable.filter((entry) => !FOLDERS.test(entry.label));
    const [first, second] = [list[0]!, list[1]!];
    await control(controlUrl, "/requests/clear", {});
    await byId(page, first.id).focus();
    await page.keyboard.press("Space");
    await expect.poll(() => byId(page, first.id).getAttribute("aria-pressed"), { timeout: 10_000 }).toBe("true");
    await page.keyboard.press("ArrowDown");
    await expect.poll(() => byId(page, second.id).getAttribute("data-over"), { timeout: 10_000 }).toBe("true");
    await page.keyboard.press("Space");
    // The live region tells the move by the entry's name and its new place among the entries that move.
    await expect
      .poll(() => page.locator('[id^="DndLiveRegion"]').textContent(), { timeout: 10_000 })
      .toBe(`Moved ${first.label} to position ${movable.indexOf(second) + 1} of ${movable.length}`);
    await expect.poll(async () => (await requests("^/api/v1/library/sidebar-order$")).length, { timeout: 10_000 }).toBe(1);
    const [put] = await requests("^/api/v1/library/sidebar-order$");
    const order = (bodyOf(put!) as { order: string[] }).order;
    expect(order.indexOf(first.id)).toBe(order.indexOf(second.id) + 1);
    await expect.poll(async () => (await listed(page)).filter((e) => e.draggable).map((e) => e.id)).toEqual(order);
  });

  it("search, filter chips and the empty text", async () => {
    const { page } = await openSidebar();
    await page.getByRole("button", { name: "Artists", exact: true }).click();
    await expect.poll(async () => (await listed(page)).every((entry) => entry.id.startsWith("artist:"))).toBe(true);
    expect((await drawnInOrder(page)).every((entry) => entry.id.startsWith("artist:"))).toBe(true);
    await page.getByRole("button", { name: "Clear filter" }).click();
    await page.getByRole("button", { name: "Search in Your Library" }).click();
    await page.getByRole("textbox", { name: "Search in Your Library" }).fill("no such entry zq");
    await page.getByText("Nothing in Your Library matches “no such entry zq”.").waitFor();
    await page.getByRole("textbox", { name: "Search in Your Library" }).press("Escape");
    await entries(page).nth(3).waitFor();
  });

  it.each([
    ["playlist", "Playlist deleted"],
    ["folder", "Folder deleted"],
  ] as const)("a %s deleted from its menu by the keyboard leaves the focus on the entry in its place", async (kind, done) => {
    const { page } = await openSidebar();
    const list = await drawnInOrder(page);
    const index = list.findIndex((entry) => entry.draggable && FOLDERS.test(entry.label) === (kind === "folder"));
    const target = list[index]!;
    await byId(page, target.id).focus();
    await page.keyboard.press("Shift+F10");
    await page.getByRole("menuitem", { name: "Delete", exact: true }).focus();
    await page.keyboard.press("Enter");
    await page.getByRole("dialog").getByRole("button", { name: "Delete" }).focus();
    await page.keyboard.press("Enter");
    await page.getByText(done).waitFor({ timeout: 10_000 });
    await expect.poll(async () => (await listed(page)).some((entry) => entry.id === target.id)).toBe(false);
    const inPlace = (await listed(page))[index]!.id;
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("data-item-id") ?? null)).toBe(inPlace);
  });

  it("a playlist delete the service refuses, pressed from the keyboard, leaves the focus on Delete", async () => {
    const { page } = await openSidebar();
    const target = (await drawnInOrder(page)).find((entry) => entry.draggable && !FOLDERS.test(entry.label))!;
    await control(controlUrl, "/fail", { path: `^/api/v1/playlists/${target.id}$`, method: "DELETE", mode: "status", status: 500, times: 1 });
    await byId(page, target.id).focus();
    await page.keyboard.press("Shift+F10");
    await page.getByRole("menuitem", { name: "Delete", exact: true }).focus();
    await page.keyboard.press("Enter");
    const remove = page.getByRole("dialog").getByRole("button", { name: "Delete" });
    await remove.focus();
    await page.keyboard.press("Enter");
    await page.getByText("Failed to delete playlist").waitFor({ timeout: 10_000 });
    await expect.poll(() => remove.evaluate((button) => button === document.activeElement)).toBe(true);
  });

  // A button that goes as it is pressed: the focus goes to what takes its place, not to the page.
  it.each([
    {
      name: "Clear search under the empty list",
      async prepare(page: Page) {
        await page.getByRole("button", { name: "Search in Your Library" }).click();
        await page.getByRole("textbox", { name: "Search in Your Library" }).fill("no such entry zq");
        return page.getByRole("navigation", { name: "Library entries" }).getByRole("button", { name: "Clear search" });
      },
      focused: (page: Page) => page.getByRole("textbox", { name: "Search in Your Library" }),
    },
    {
      name: "Clear filter",
      async prepare(page: Page) {
        await page.getByRole("group", { name: "Filter Your Library" }).getByRole("button", { name: "Albums" }).click();
        return page.getByRole("button", { name: "Clear filter" });
      },
      focused: (page: Page) => page.getByRole("group", { name: "Filter Your Library" }).getByRole("button", { name: "Playlists" }),
    },
  ])("$name pressed from the keyboard leaves the focus in its place", async ({ prepare, focused }) => {
    const { page } = await openSidebar();
    const button = await prepare(page);
    await button.focus();
    await page.keyboard.press("Enter");
    await button.waitFor({ state: "detached" });
    await entries(page).nth(3).waitFor();
    await expect.poll(() => focused(page).evaluate((element) => element === document.activeElement)).toBe(true);
  });

  it.each([
    {
      dialog: "Edit details",
      menu: ["Edit details"],
      fail: (id: string) => ({ path: `^/api/v1/playlists/${id}$`, method: "PATCH" }),
      press: "Save",
      told: "Failed to update playlist",
    },
    {
      dialog: "Create folder",
      menu: ["Move to folder", "+ Create folder"],
      fail: () => ({ path: "^/api/v1/library/folders$", method: "POST" }),
      press: "Create",
      told: "Failed to create folder",
    },
  ])("$dialog refused by the service, saved from the keyboard, leaves the focus on $press", async ({ menu, fail, press, told }) => {
    const { page } = await openSidebar();
    const target = (await drawnInOrder(page)).find((entry) => entry.draggable && !FOLDERS.test(entry.label))!;
    await control(controlUrl, "/fail", { ...fail(target.id), mode: "status", status: 500, times: 1 });
    await byId(page, target.id).focus();
    await page.keyboard.press("Shift+F10");
    for (const item of menu) {
      await page.getByRole("menuitem", { name: item, exact: true }).focus();
      await page.keyboard.press(item === menu.at(-1) ? "Enter" : "ArrowRight");
    }
    const dialog = page.getByRole("dialog");
    if (press === "Create") await dialog.getByRole("textbox", { name: "Folder name" }).fill("Evening");
    const button = dialog.getByRole("button", { name: press, exact: true });
    await button.focus();
    await page.keyboard.press("Enter");
    await page.getByText(told).first().waitFor({ timeout: 10_000 });
    await expect.poll(() => button.evaluate((element) => element === document.activeElement)).toBe(true);
  });

  it("a pin the service refuses says so and the entry stays unpinned", async () => {
    const { page } = await openSidebar();
    const target = (await shown(page)).find((entry) => entry.draggable && !FOLDERS.test(entry.label))!;
    await control(controlUrl, "/fail", { path: `^/api/v1/playlists/${target.id}$`, method: "PATCH", mode: "status", status: 500, times: 1 });
    await byId(page, target.id).click({ button: "right" });
    await page.getByRole("menuitem", { name: "Pin playlist" }).click();
    await page.getByText("Couldn't update the pin. Try again.").waitFor({ timeout: 10_000 });
    expect(await page.getByText("Pinned to Library").count()).toBe(0);
    await expect.poll(async () => (await shown(page)).find((entry) => entry.id === target.id)?.draggable).toBe(true);
  });
});

describe("the library sidebar of the large account", () => {
  let large: FakeService;
  let desktop: Desktop | undefined;
  beforeAll(async () => {
    large = await startFakeService(["--large"]);
  });
  afterAll(async () => {
    await desktop?.close();
    await large?.stop();
  });

  /** Waits for the long library to be in the store, and answers its entries. */
  async function longList(page: Page): Promise<Entry[]> {
    await expect.poll(async () => (await listed(page)).length, { timeout: 60_000 }).toBeGreaterThan(600);
    await entries(page).nth(3).waitFor({ timeout: 20_000 });
    return listed(page);
  }

  it("draws only the entries in view, and the arrow keys walk on through the whole list in its order", async () => {
    desktop ??= await openDesktop(large.url, { prepare: (bridge) => bridge.signInAs("demo@quorvane.test") });
    const { page } = desktop;
    await page.goto(pageUrl + "/home");
    const list = await longList(page);
    const drawn = await drawnInOrder(page);
    expect(drawn.length).toBeLessThan(100);
    await byId(page, list[0]!.id).focus();
    const steps = drawn.length + 40;
    for (let i = 0; i < steps; i++) await page.keyboard.press("ArrowDown");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-item-id"))).toBe(list[steps]!.id);
    for (let i = 0; i < 10; i++) await page.keyboard.press("ArrowUp");
    expect(await page.evaluate(() => document.activeElement?.getAttribute("data-item-id"))).toBe(list[steps - 10]!.id);
    expect((await shown(page)).length).toBeLessThan(100);
  }, 240_000);

  it("a reorder saves only the first 500 ids of its long order, and the service takes it", async () => {
    desktop ??= await openDesktop(large.url, { prepare: (bridge) => bridge.signInAs("demo@quorvane.test") });
    const { page } = desktop;
    await page.goto(pageUrl + "/home");
    const list = (await longList(page)).filter((entry) => entry.draggable);
    expect(list.length).toBeGreaterThan(500);
    const playlists = list.filter((entry) => entry.route.startsWith("/playlist/"));
    const [first, second] = [playlists[0]!, playlists[1]!];
    await control(large.controlUrl, "/requests/clear", {});
    await drag(page, byId(page, second.id), byId(page, first.id));
    await expect.poll(async () => (await requests("^/api/v1/library/sidebar-order$", large.controlUrl)).length, { timeout: 20_000 }).toBe(1);
    const [put] = await requests("^/api/v1/library/sidebar-order$", large.controlUrl);
    const order = (bodyOf(put!) as { order: string[] }).order;
    expect(order).toHaveLength(500);
    const expected = list.map((entry) => entry.id).filter((id) => id !== second.id);
    expected.splice(expected.indexOf(first.id), 0, second.id);
    expect(order).toEqual(expected.slice(0, 500));
    // The service took it: a fresh start reads the new order back.
    await page.reload();
    await longList(page);
    await expect.poll(async () => (await listed(page)).filter((entry) => entry.draggable).map((entry) => entry.id).slice(0, 500)).toEqual(expected.slice(0, 500));
    await drawnInOrder(page);
  }, 240_000);
});
