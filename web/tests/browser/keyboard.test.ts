// The client from the keyboard alone, in headless Chromium against the fake
// service: the track table as a grid on a playlist of a few hundred songs.

import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { desktopPerTest, signedIn } from "./desktop";

const pageUrl = inject("pageUrl");
const openTestDesktop = desktopPerTest();
const openSignedIn = signedIn(openTestDesktop);

/** Makes one of demo's playlists hold `size` songs (the liked songs, over and over); answers its id. */
async function longPlaylist(page: Page, size: number): Promise<string> {
  return page.evaluate(async (count) => {
    const api = window.__QUORVANE_TEST__!.endpoints;
    const created = await api.createPlaylist("Keyboard grid");
    const liked = await api.fetchLikedTracks();
    if (!created.ok || !liked.ok) throw new Error("no playlist");
    const tracks = liked.value.entries.map((entry) => entry.track);
    for (let start = 0; start < count; start += 25) {
      await Promise.all(
        Array.from({ length: Math.min(25, count - start) }, (_, k) => {
          const track = tracks[(start + k) % tracks.length]!;
          return api.addPlaylistTrack(created.value.id, {
            providerTrackId: track.id,
            title: track.title,
            artistNames: track.artists.map((a) => a.name).join(", "),
            durationMs: track.durationMs,
            artworkUrl: track.artworkUrl ?? null,
          });
        }),
      );
    }
    return created.value.id;
  }, size);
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
    const desktop = await openSignedIn();
    const { page } = desktop;
    const id = await longPlaylist(page, SIZE);
    await page.goto(`${pageUrl}/playlist/${id}`);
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
