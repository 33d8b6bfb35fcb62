// The client from the keyboard alone, in headless Chromium against the fake
// service: the track table as a grid on a playlist of a few hundred songs, every
// overlay (focus in, kept inside modals, Escape closes one layer, focus back on
// the opener) and the track menu's keyboard paths with its submenu.

import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { accountCalls, control } from "../support/fake-service";
import { desktopPerTest, signedIn } from "./desktop";
import { checkRow, OVERLAYS } from "./overlays";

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

  it("one Tab stop; Up/Down, Home/End move and scroll; Enter plays; Left/Right reach the row's controls; the Menu key opens its menu", async () => {
    const id = await longPlaylist(SIZE);
    const { page } = await openSignedIn(`/playlist/${id}`);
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

describe("every overlay from the keyboard", () => {
  it.each(OVERLAYS.map((overlay) => [overlay.knownFault ? `${overlay.name} (known fault)` : overlay.name, overlay] as const))("%s", async (_, entry) => {
    const { page } = await openSignedIn(entry.path);
    await checkRow(page, entry);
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
