// The client from the keyboard alone, in headless Chromium against the fake
// service: the track table as a grid on a playlist of a few hundred songs, every
// menu item that opens a dialog (focus in, kept inside modals, Escape closes one
// layer, focus back on the opener) and the track menu's keyboard paths with its
// submenu. The overlay table has a file of its own (keyboard-overlays.test.ts),
// so that the two halves run side by side.

import { beforeEach, describe, expect, inject, it } from "vitest";
import type { Locator, Page } from "playwright-core";
import { accountCalls, control } from "../support/fake-service";
import { type Desktop, desktopPerTest, signedIn } from "./desktop";
import { activate, ACTIVATIONS, checkOverlay, focusedRegion, pressesUntil, pressOn, REGION_STEPS, type Overlay } from "./overlays";

const fakeControlUrl = inject("fakeControlUrl");
const fakeServiceUrl = inject("fakeServiceUrl");
const openTestDesktop = desktopPerTest();
const openSignedIn = signedIn(openTestDesktop);

interface LikedTrack {
  id: string;
  title: string;
  artists: { name: string }[];
  durationMs: number;
  artworkUrl: string | null;
}

/**
 * Makes a playlist of demo's hold `size` songs (the liked songs, over and over), from this process
 * straight to the fake service, before the page opens; answers its id.
 */
async function longPlaylist(size: number): Promise<string> {
  const call = await accountCalls(fakeServiceUrl);
  const created = await call<{ id: string }>("POST", "/api/v1/playlists", { name: "Keyboard grid" });
  const liked = await call<{ entries: { track: LikedTrack }[] }>("GET", "/api/v1/library/liked");
  const tracks = liked.entries.map((entry) => entry.track);
  if (tracks.length === 0) throw new Error("demo has no liked songs");
  for (let start = 0; start < size; start += 25) {
    await Promise.all(
      Array.from({ length: Math.min(25, size - start) }, (_, k) => {
        const track = tracks[(start + k) % tracks.length]!;
        return call("POST", `/api/v1/playlists/${encodeURIComponent(created.id)}/tracks`, {
          track: {
            providerTrackId: track.id,
            title: track.title,
            artistNames: track.artists.map((a) => a.name).join(", "),
            durationMs: track.durationMs,
            artworkUrl: track.artworkUrl ?? null,
          },
        });
      }),
    );
  }
  return created.id;
}

/** The focused element: a row's position (aria-rowindex), or else its accessible text. */
function focused(page: Page) {
  return page.evaluate(() => {
    const element = document.activeElement as HTMLElement | null;
    const row = element?.getAttribute("role") === "row" ? element.getAttribute("aria-rowindex") : null;
    return row !== null ? `row ${row}` : (element?.getAttribute("aria-label") ?? element?.textContent?.trim() ?? "");
  });
}

/** Whether the focused element lies wholly inside the main panel's visible part. */
function focusInView(page: Page) {
  return page.evaluate(() => {
    const main = document.querySelector("main")!.getBoundingClientRect();
    const box = document.activeElement!.getBoundingClientRect();
    return box.top >= main.top - 1 && box.bottom <= main.bottom + 1;
  });
}

describe("the track table from the keyboard", () => {
  const SIZE = 300;

  // The playlist (300 requests to the service) and the window on it are made before the case, each under
  // a hook's own limit: on a loaded machine they take about 15 s and 15 to 35 s, each request and step
  // moving on, and the case's limit is for its sixty-odd key presses.
  let id = "";
  let opened: Desktop;
  beforeEach(async () => {
    id = await longPlaylist(SIZE);
  });
  beforeEach(async () => {
    opened = await openSignedIn(`/playlist/${id}`);
  });

  it("one Tab stop; Up/Down, Home/End move and scroll; Enter plays; Left/Right reach the row's controls; the Menu key opens its menu", async () => {
    const { page } = opened;
    const grid = page.getByRole("grid");
    await grid.getByRole("row").nth(3).waitFor({ timeout: 20_000 });
    expect(await grid.getAttribute("aria-rowcount")).toBe(String(SIZE + 1));

    // One Tab stop: from the filter field into the first row, and the next Tab leaves the list.
    await page.getByRole("textbox", { name: "Find in playlist" }).focus();
    await page.keyboard.press("Tab");
    expect(await focused(page)).toBe("row 2");
    await page.keyboard.press("Tab");
    expect(await page.evaluate(() => document.activeElement?.closest('[role="grid"]') === null)).toBe(true);
    await page.keyboard.press("Shift+Tab");
    expect(await focused(page)).toBe("row 2");

    const moves: [string, number, string][] = [
      ["ArrowDown", 3, "row 5"],
      ["ArrowUp", 1, "row 4"],
      ["End", 1, `row ${SIZE + 1}`],
      ["ArrowDown", 1, `row ${SIZE + 1}`],
      ["Home", 1, "row 2"],
      ["ArrowUp", 1, "row 2"],
      ["ArrowDown", 40, "row 42"],
    ];
    for (const [key, times, expected] of moves) {
      for (let i = 0; i < times; i += 1) await page.keyboard.press(key);
      expect(await focused(page), `${key} x${times}`).toBe(expected);
      await expect.poll(() => focusInView(page), { message: `${key} keeps the row in view` }).toBe(true);
    }
    // Still one Tab stop after the list scrolled: the rows around are out of the Tab order.
    expect(await grid.locator('[tabindex="0"]').count()).toBe(1);

    // The active row stays rendered (and so reachable by Tab) when the page scrolls it away.
    await page.locator("main").evaluate((main) => main.scrollTo({ top: 0 }));
    await page.getByRole("textbox", { name: "Find in playlist" }).focus();
    await page.keyboard.press("Tab");
    expect(await focused(page)).toBe("row 42");

    // Left/Right walk through the row's controls, and back to the row.
    await page.keyboard.press("ArrowRight");
    expect(await focused(page)).toMatch(/^(Play|Pause) /);
    await page.keyboard.press("ArrowRight");
    const title = await page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");
    await page.keyboard.press("ArrowLeft");
    await page.keyboard.press("ArrowLeft");
    expect(await focused(page)).toBe("row 42");

    // Enter plays the row as its play control would.
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => window.__QUORVANE_TEST__!.player.getState().nowPlaying?.title ?? "")).toBe(title);
    expect(await page.evaluate(() => window.__QUORVANE_TEST__!.player.getState().context?.type)).toBe("playlist");

    // The Menu key and Shift+F10 open the row's track menu.
    for (const key of ["ContextMenu", "Shift+F10"]) {
      await page.keyboard.press(key);
      const menu = page.getByRole("menu");
      await menu.getByRole("menuitem", { name: "Play now" }).waitFor();
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
    }
  });
});

describe("the search results' songs from the keyboard", () => {
  it("one Tab stop; Up/Down, Home/End move; the Menu key and Shift+F10 open the song's menu; Enter plays", async () => {
    const { page } = await openSignedIn("/search?q=to");
    const grid = page.getByRole("grid", { name: "Songs" });
    await grid.getByRole("row").nth(2).waitFor({ timeout: 20_000 });
    const count = await grid.getByRole("row").count();
    expect(await grid.locator('[tabindex="0"]').count()).toBe(1);
    await grid.getByRole("row").first().focus();
    const moves: [string, string][] = [
      ["ArrowDown", "row 2"],
      ["End", `row ${count}`],
      ["ArrowDown", `row ${count}`],
      ["Home", "row 1"],
      ["ArrowUp", "row 1"],
      ["ArrowDown", "row 2"],
    ];
    for (const [key, expected] of moves) {
      await page.keyboard.press(key);
      expect(await focused(page), key).toBe(expected);
    }
    for (const key of ["ContextMenu", "Shift+F10"]) {
      await page.keyboard.press(key);
      const menu = page.getByTestId("context-menu");
      await menu.getByRole("menuitem", { name: "Play now" }).waitFor();
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });
      expect(await focused(page), `${key}, then Escape`).toBe("row 2");
    }
    const title = (await grid.getByRole("row").nth(1).getByRole("link").first().textContent())?.trim();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.evaluate(() => window.__QUORVANE_TEST__!.player.getState().nowPlaying?.title ?? "")).toBe(title);
  });
});

describe("the frame from the keyboard", () => {
  /** Presses `key` until the focus is inside `target` (at most 80 times); answers the count. */
  it("the library list is one Tab stop with the arrow keys inside; F6 and Shift+F6 go round the regions", async () => {
    const { page } = await openSignedIn("/search?q=to");
    const results = page.getByRole("grid", { name: "Songs" });
    await results.getByRole("row").first().waitFor({ timeout: 20_000 });
    const chip = page.getByRole("group", { name: "Filter Your Library" }).getByRole("button", { name: "Playlists" });
    const entries = page.getByTestId("sidebar-item");
    await entries.nth(3).waitFor();

    // From the filter chip to the first result and back: the library list counts once each way.
    await chip.focus();
    const forward = await pressesUntil(page, "Tab", results);
    const back = await pressesUntil(page, "Shift+Tab", chip);
    expect(forward).toBeLessThanOrEqual(15);
    expect(back).toBeLessThanOrEqual(15);
    expect(await page.locator('[data-testid="sidebar-item"][tabindex="0"]').count()).toBe(1);

    // Inside the list the arrow keys move, and the entry left holds the Tab stop.
    const entryId = () => page.evaluate(() => document.activeElement?.getAttribute("data-item-id") ?? null);
    await page.locator('[data-testid="sidebar-item"][tabindex="0"]').focus();
    const first = await entryId();
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("ArrowDown");
    const third = await entryId();
    expect(third).toBe(await entries.nth(2).getAttribute("data-item-id"));
    await page.keyboard.press("ArrowUp");
    expect(await entryId()).toBe(await entries.nth(1).getAttribute("data-item-id"));
    await page.keyboard.press("Home");
    expect(await entryId()).toBe(first);
    await page.keyboard.press("ArrowDown");
    await page.keyboard.press("Tab");
    await page.keyboard.press("Shift+Tab");
    expect(await entryId(), "Tab comes back to the entry last on").toBe(await entries.nth(1).getAttribute("data-item-id"));
    // The entry's menu still opens from the keyboard.
    await page.keyboard.press("Shift+F10");
    await page.getByTestId("context-menu").waitFor();
    await page.keyboard.press("Escape");
    await page.getByTestId("context-menu").waitFor({ state: "detached" });

    // F6 from the library goes to the main view, the player bar, the title bar and round; Shift+F6 back.
    for (const [key, expected] of REGION_STEPS) {
      await page.keyboard.press(key);
      expect(await focusedRegion(page), key).toBe(expected);
    }
  });
});

describe("the mini player from the keyboard", () => {
  it("entered from the full-screen player: the view out of sight holds neither the focus nor the pointer, and is back after it with its opener", async () => {
    const { page } = await openSignedIn("/home");
    const opener = page.getByRole("button", { name: "Full screen view" });
    await pressOn(page, opener);
    const view = page.getByRole("dialog", { name: "Now playing" });
    const focusInView = () => view.evaluate((element) => element.contains(document.activeElement));
    await expect.poll(focusInView, { timeout: 10_000 }).toBe(true);
    await page.keyboard.press("Control+Shift+M");
    const mini = page.getByTestId("mini-player");
    await mini.waitFor();

    expect(await pressesUntil(page, "Tab", mini), "the first Tab reaches the mini player").toBe(1);
    expect(await mini.getByRole("button", { name: "Shuffle" }).evaluate((element) => getComputedStyle(element).pointerEvents)).not.toBe("none");

    await page.keyboard.press("Control+Shift+M");
    await mini.waitFor({ state: "detached" });
    await expect.poll(focusInView, { message: "the view has the focus again" }).toBe(true);
    await page.keyboard.press("Escape");
    await view.waitFor({ state: "detached" });
    await expect.poll(() => opener.evaluate((element) => element === document.activeElement), { message: "the view gives the focus back to its opener" }).toBe(true);
  });
});

/** A row of the overlay table that needs the whole of Playwright's page (a navigation, the fake service): it runs here only. */
type PageOverlay = Omit<Overlay, "open" | "below"> & {
  open(page: Page): Promise<{ opener: Locator; overlay: Locator }>;
  below?: (page: Page) => Locator;
};

/** A playlist of demo's own (so its menus offer editing), opened in `page`; answers its name. */
async function openOwnPlaylist(page: Page): Promise<string> {
  const id = await longPlaylist(1);
  await page.goto(new URL(`/playlist/${encodeURIComponent(id)}`, page.url()).href);
  await page.getByRole("heading", { level: 1, name: "Keyboard grid" }).waitFor({ timeout: 20_000 });
  return "Keyboard grid";
}

/** A dialog opened from the own playlist's More options menu (opened with Enter); `choose` picks its entry. */
function playlistMenuDialog(name: string, dialog: string, choose: (page: Page) => Promise<void>): PageOverlay {
  return {
    name: `playlist More options, ${name}`,
    path: "/home",
    kind: "modal",
    async open(page) {
      const playlist = await openOwnPlaylist(page);
      const opener = page.getByRole("button", { name: `More options for ${playlist}` });
      await pressOn(page, opener);
      await choose(page);
      return { opener, overlay: page.getByRole("dialog", { name: dialog }) };
    },
  };
}

/**
 * Menu items that open a dialog, each by every activation: the dialog's Escape gives the focus back to the
 * menu's opener. (Edit details from a playlist's menu, by each activation, is a row of the shared overlay table.)
 */
const MENU_DIALOGS: PageOverlay[] = [
  {
    name: "playlist More options by bare click, Edit details by bare click",
    path: "/home",
    kind: "modal",
    async open(page) {
      const name = await openOwnPlaylist(page);
      const opener = page.getByRole("button", { name: `More options for ${name}` });
      await activate(page, opener, "bare click");
      await activate(page, page.getByRole("menuitem", { name: "Edit details" }), "bare click");
      return { opener, overlay: page.getByRole("dialog", { name: "Edit details" }) };
    },
  },
  playlistMenuDialog("+ Create folder in its Move to folder submenu by key", "Create folder", async (page) => {
    await pressOn(page, page.getByRole("menuitem", { name: "Move to folder" }), "ArrowRight");
    await activate(page, page.getByRole("menuitem", { name: "+ Create folder" }), "key");
  }),
  ...(
    [
      ["Delete", "Delete from Your Library?"],
      ["Health, versions & activity", "Playlist insights"],
    ] as const
  ).map(([item, dialog]) =>
    playlistMenuDialog(`${item} by bare click`, dialog, (page) => activate(page, page.getByRole("menuitem", { name: item }), "bare click")),
  ),
  ...ACTIVATIONS.map(
    (how): PageOverlay => ({
      name: `sidebar entry menu, Edit details by ${how}`,
      path: "/home",
      kind: "modal",
      async open(page) {
        await openOwnPlaylist(page);
        await page.getByRole("button", { name: "Search in Your Library" }).click();
        await page.getByRole("textbox", { name: "Search in Your Library" }).fill("Keyboard grid");
        const opener = page.getByTestId("sidebar-item").filter({ hasText: "Keyboard grid" });
        await pressOn(page, opener, "Shift+F10");
        await activate(page, page.getByRole("menuitem", { name: "Edit details" }), how);
        return { opener, overlay: page.getByRole("dialog", { name: "Edit details" }) };
      },
    }),
  ),
  ...(["key", "bare click"] as const).map(
    (how): PageOverlay => ({
      name: `create-folder dialog from the Create menu by ${how}`,
      path: "/home",
      kind: "modal",
      async open(page) {
        const opener = page.getByTestId("sidebar-create");
        await pressOn(page, opener);
        await activate(page, page.getByRole("menuitem", { name: /^Folder/ }), how);
        return { opener, overlay: page.getByRole("dialog", { name: "Create folder" }) };
      },
    }),
  ),
  ...(["pointer", "bare click"] as const).map(
    (how): PageOverlay => ({
      name: `equaliser dialog inside the full-screen player by ${how}`,
      path: "/home",
      kind: "modal",
      below: (page) => page.getByRole("dialog", { name: "Now playing" }),
      async open(page) {
        await page.evaluate(() => window.__QUORVANE_TEST__!.player.getState().toggleFullScreen());
        const opener = page.getByRole("button", { name: "More options" });
        await pressOn(page, opener);
        await activate(page, page.getByRole("menuitem", { name: "Equalizer & sound" }), how);
        return { opener, overlay: page.getByRole("dialog", { name: "Equalizer & sound" }) };
      },
    }),
  ),
];

describe("every menu item that opens a dialog, however it is activated", () => {
  it.each(MENU_DIALOGS.map((overlay) => [overlay.name, overlay] as const))("%s", async (_, entry) => {
    const { page } = await openSignedIn(entry.path);
    const below = entry.below;
    await checkOverlay(page, { ...entry, open: () => entry.open(page), below: below && (() => below(page)) });
  });
});

describe("the track menu from the keyboard", () => {
  it("arrows, Home/End, type-ahead, the Add to playlist submenu with Right/Left and Escape, Enter chooses", async () => {
    const { page } = await openSignedIn("/liked");
    const row = page.getByRole("grid").getByRole("row").nth(1);
    await row.waitFor({ timeout: 20_000 });
    const title = (await row.getByRole("link").first().textContent()) ?? "";
    await row.focus();
    await page.keyboard.press("ContextMenu");
    const menu = page.getByTestId("context-menu");
    await menu.waitFor();
    const active = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? "");
    await expect.poll(active).toBe("Play now");

    const steps: [string, string][] = [
      ["ArrowDown", "Add to playlist"],
      ["End", "Copy link to song"],
      ["ArrowDown", "Play now"],
      ["ArrowUp", "Copy link to song"],
      ["Home", "Play now"],
      ["g", "Go to song radio"],
      ["Home", "Play now"],
      ["ArrowDown", "Add to playlist"],
      ["ArrowRight", "+ New playlist"],
      ["ArrowLeft", "Add to playlist"],
      ["Enter", "+ New playlist"],
      ["Escape", "Add to playlist"],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      await expect.poll(active, { message: `after ${key}` }).toEqual(expected);
    }
    expect(await menu.isVisible(), "Escape in the submenu keeps the menu").toBe(true);
    expect(await page.getByRole("menuitem", { name: "Add to playlist" }).getAttribute("aria-haspopup")).toBe("menu");

    // Into the submenu again, down to the first playlist, and choose it: the song goes to that playlist.
    // The menu moves the focus in a task after each key: each step waits for it to land.
    await page.keyboard.press("ArrowRight");
    await expect.poll(active).toEqual("+ New playlist");
    await page.keyboard.press("ArrowDown");
    await expect.poll(active).not.toEqual("+ New playlist");
    await control(fakeControlUrl, "/requests/clear", {});
    await page.keyboard.press("Enter");
    await menu.waitFor({ state: "detached" });
    await expect.poll(() => row.evaluate((element) => element === document.activeElement)).toBe(true);
    await expect
      .poll(async () => {
        const answer = await fetch(`${fakeControlUrl}/requests?path=${encodeURIComponent("^/api/v1/playlists/[^/]+/tracks$")}`);
        const { requests } = (await answer.json()) as { requests: { method: string; body: string }[] };
        return requests.filter((r) => r.method === "POST").map((r) => Buffer.from(r.body, "base64").toString("utf8"));
      })
      .toEqual([expect.stringContaining(JSON.stringify(title))]);
  });
});

describe("choices and pickers from the keyboard", () => {
  /** The focused element's accessible name, and whether it is checked (a radio) or expanded (a combobox). */
  const state = (page: Page) =>
    page.evaluate(() => {
      const element = document.activeElement as HTMLElement;
      return `${element.getAttribute("aria-label") ?? element.textContent?.trim()} ${element.getAttribute("aria-checked") ?? element.getAttribute("aria-expanded")}`;
    });
  /** The option the focused combobox highlights, by its text. */
  const highlighted = (page: Page) =>
    page.evaluate(() => {
      const id = document.activeElement?.getAttribute("aria-activedescendant");
      return id ? (document.getElementById(id)?.textContent?.trim() ?? "missing") : null;
    });

  it("each appearance group is one Tab stop, moved through and checked with the arrow keys", async () => {
    const { page } = await openSignedIn("/account?tab=personalize");
    const dark = page.getByRole("radiogroup", { name: "Theme" }).getByRole("radio", { name: "Dark" });
    await dark.waitFor({ timeout: 20_000 });
    // The groups show before the account's stored look, a read of its own, is applied: wait for its
    // gradient background (the default is the artwork), or the keys would change the default look.
    await expect.poll(() => page.evaluate(() => document.documentElement.getAttribute("data-background"))).toBe("gradient");
    await dark.focus();
    const steps: [key: string, expected: string][] = [
      ["ArrowRight", "Light true"],
      ["ArrowRight", "System true"],
      ["ArrowRight", "Dark true"],
      ["ArrowLeft", "System true"],
      ["ArrowUp", "Light true"],
      // demo's accent is violet.
      ["Tab", "Violet true"],
      ["ArrowDown", "Blue true"],
      ["Shift+Tab", "Light true"],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      await expect.poll(() => state(page), { message: `after ${key}` }).toBe(expected);
    }
    await expect.poll(() => page.evaluate(() => document.documentElement.getAttribute("data-theme"))).toBe("light");
  });

  it("the stats period picker: the arrows open it on the current period and move, Enter chooses, the focus stays", async () => {
    const { page } = await openSignedIn("/stats");
    const picker = page.getByRole("combobox", { name: "Period" });
    await picker.waitFor({ timeout: 20_000 });
    await picker.focus();
    const steps: [key: string, expected: string | null][] = [
      ["ArrowDown", "30 Days"],
      ["ArrowDown", "90 Days"],
      ["End", "All Time"],
      ["ArrowDown", "7 Days"],
      ["Home", "7 Days"],
      ["ArrowUp", "All Time"],
      ["ArrowUp", "1 Year"],
    ];
    for (const [key, expected] of steps) {
      await page.keyboard.press(key);
      await expect.poll(() => highlighted(page), { message: `after ${key}` }).toBe(expected);
    }
    await page.keyboard.press("Enter");
    await expect.poll(() => new URL(page.url()).searchParams.get("period")).toBe("1y");
    await expect.poll(() => state(page)).toBe("Period false");
    expect(await picker.textContent()).toBe("1 Year");
  });

  it("the taste artist search: a combobox whose list the arrows walk and Enter chooses from", async () => {
    const { page } = await openSignedIn("/account?tab=preferences");
    const field = page.getByRole("combobox", { name: "Search for artists" });
    await field.waitFor({ timeout: 20_000 });
    await field.focus();
    await page.keyboard.type("es");
    const options = page.getByRole("listbox", { name: "Artists found" }).getByRole("option");
    await options.first().waitFor({ timeout: 10_000 });
    expect(await options.count()).toBeGreaterThan(1);
    const activeId = () => page.evaluate(() => document.activeElement?.getAttribute("aria-activedescendant") ?? null);

    await page.keyboard.press("ArrowDown");
    await expect.poll(activeId).toBe(await options.nth(0).getAttribute("id"));
    await page.keyboard.press("ArrowDown");
    await expect.poll(activeId).toBe(await options.nth(1).getAttribute("id"));
    expect(await options.nth(1).getAttribute("aria-selected")).toBe("true");
    expect(await options.nth(0).getAttribute("aria-selected")).toBe("false");
    // The option shows a picture (or the name's initial) and then the name.
    const name = await options.nth(1).evaluate((option) => option.lastElementChild!.textContent!);
    await page.keyboard.press("Enter");
    await page.getByRole("button", { name: `Remove ${name}` }).waitFor();
    await expect.poll(() => state(page)).toBe("Search for artists false");
    expect(await field.inputValue()).toBe("");
  });
});
