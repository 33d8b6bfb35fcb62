// The player in headless Chromium against the fake service: the road from a
// play request through the stream lookup to a playing element and a skip; the
// bar's labels and disabled states; a scrub released at 1:23 seeking once;
// reordering the queue by dragging a row.

import { beforeEach, describe, expect, it } from "vitest";
import type { Page } from "playwright-core";
import { desktopPerTest, type Desktop, signedIn } from "./desktop";

const openTestDesktop = desktopPerTest();
const openHome = signedIn(openTestDesktop);

async function openSignedIn(): Promise<Desktop> {
  const desktop = await openHome();
  await desktop.page.getByRole("region", { name: "Playback controls" }).waitFor({ timeout: 20_000 });
  return desktop;
}

// Every case starts from a signed-in window on "/home", opened before it under the hook's own limit: on
// a loaded machine the opening alone takes 15 to 35 s (a new browser context, the sign-in, the page's
// load and first render, the test hooks), each step moving on, and the case's limit is for the case.
let opened: Desktop;
beforeEach(async () => {
  opened = await openSignedIn();
});

/** Plays the first `count` liked songs of the account (as a context), from the page. */
async function playLiked(page: Page, count: number): Promise<string[]> {
  return page.evaluate(async (n) => {
    const hooks = window.__QUORVANE_TEST__!;
    const liked = await hooks.endpoints.fetchLikedTracks();
    if (!liked.ok) throw new Error("no liked songs");
    const tracks = liked.value.entries
      .map((entry) => entry.track)
      .filter((track) => track.durationMs > 120_000)
      .slice(0, n);
    hooks.player.getState().playTrack(tracks[0]!, {
      contextTracks: tracks,
      context: { type: "liked_songs", id: null, label: null },
    });
    return tracks.map((track) => track.title);
  }, count);
}

const playerState = (page: Page) =>
  page.evaluate(() => {
    const s = window.__QUORVANE_TEST__!.player.getState();
    return {
      title: s.nowPlaying?.title ?? null,
      status: s.status,
      isPlaying: s.isPlaying,
      progress: s.progress,
      queue: s.queue.map((item) => item.track.title),
      queueIndex: s.queueIndex,
    };
  });

const elementTime = (page: Page) =>
  page.evaluate(() => window.__QUORVANE_TEST__!.engine().getActiveAudio().currentTime);

describe("the player", () => {
  it("looks up the stream, plays it, and skips to the next song", async () => {
    const { page } = opened;
    const lookups: string[] = [];
    const streams: string[] = [];
    page.on("request", (request) => {
      const url = new URL(request.url());
      if (url.pathname.endsWith("/songs")) lookups.push(url.searchParams.get("ids") ?? "");
      if (url.pathname.startsWith("/api/v1/stream/")) streams.push(url.pathname);
    });
    const bar = page.getByRole("region", { name: "Playback controls" });
    const titles = await playLiked(page, 3);
    await bar.getByRole("link", { name: titles[0] }).waitFor();
    await expect.poll(() => playerState(page).then((s) => s.status), { timeout: 20_000 }).toBe("playing");
    await expect.poll(() => elementTime(page), { timeout: 20_000 }).toBeGreaterThan(0.5);
    expect(lookups.length).toBeGreaterThanOrEqual(1);
    expect(streams.length).toBeGreaterThanOrEqual(1);
    await expect.poll(() => playerState(page).then((s) => s.progress), { timeout: 10_000 }).toBeGreaterThan(0);
    await bar.getByRole("button", { name: "Pause" }).waitFor();

    await bar.getByRole("button", { name: "Next track" }).click();
    await bar.getByRole("link", { name: titles[1] }).waitFor();
    await expect.poll(() => playerState(page).then((s) => [s.title, s.status]), { timeout: 20_000 }).toEqual([
      titles[1],
      "playing",
    ]);
    await expect.poll(() => elementTime(page), { timeout: 20_000 }).toBeGreaterThan(0.5);
    // The next song was looked up ahead (preloaded), so the skip needs no lookup of its own.
    expect(new Set(lookups).size).toBeGreaterThanOrEqual(2);
    expect(new Set(streams).size).toBeGreaterThanOrEqual(2);

    await bar.getByRole("button", { name: "Pause" }).click();
    await expect.poll(() => page.evaluate(() => window.__QUORVANE_TEST__!.engine().getActiveAudio().paused)).toBe(true);
    expect((await playerState(page)).status).toBe("paused");
  });

  it("labels the bar's controls and disables them until something is loaded", async () => {
    const { page } = opened;
    const bar = page.getByRole("region", { name: "Playback controls" });
    await bar.getByText("Nothing playing").waitFor();
    await bar.getByText("Pick a track to start").waitFor();
    const names = ["Enable shuffle", "Previous track", "Play", "Next track", "Enable repeat"];
    for (const name of names) expect(await bar.getByRole("button", { name, exact: true }).isDisabled()).toBe(true);
    expect(await bar.getByRole("slider", { name: "Seek" }).isDisabled()).toBe(true);
    expect(await bar.getByRole("button", { name: "Previous track" }).getAttribute("title")).toBe("Previous");
    expect(await bar.getByRole("button", { name: "Open mini player" }).getAttribute("title")).toBe("Mini player");
    expect(await bar.getByRole("button", { name: "Full screen view" }).getAttribute("title")).toBe("Full screen");

    await playLiked(page, 2);
    for (const name of ["Enable shuffle", "Previous track", "Next track", "Enable repeat"]) {
      await expect.poll(() => bar.getByRole("button", { name, exact: true }).isDisabled()).toBe(false);
    }
    expect(await bar.getByRole("button", { name: "Queue" }).textContent()).toBe("2 queued");
    await bar.getByRole("button", { name: "Mute" }).click();
    await bar.getByRole("button", { name: "Unmute" }).waitFor();
    expect(await bar.getByRole("slider", { name: "Volume" }).inputValue()).toBe("0");
  });

  it("seeks once, to where a scrub is released", async () => {
    const { page } = opened;
    const bar = page.getByRole("region", { name: "Playback controls" });
    await playLiked(page, 1);
    await expect.poll(() => playerState(page).then((s) => s.status), { timeout: 20_000 }).toBe("playing");
    await page.evaluate(() => {
      const hooks = window.__QUORVANE_TEST__!;
      const seeks: number[] = [];
      (window as unknown as { seeks: number[] }).seeks = seeks;
      const engine = hooks.engine();
      const seek = engine.seek.bind(engine);
      engine.seek = (ms: number) => {
        seeks.push(ms);
        seek(ms);
      };
    });
    const slider = bar.getByRole("slider", { name: "Seek" });
    const box = (await slider.boundingBox())!;
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + 8, y);
    await page.mouse.down();
    // Pixel by pixel from a little before where 1:23 should be, not from the start: every step is two
    // round trips to the page, and hundreds of them outlast the test on a busy machine.
    const max = Number(await slider.getAttribute("max"));
    const near = box.x + (box.width * 83_000) / max - 16;
    let reached = false;
    for (let x = Math.max(box.x + 8, near); x < box.x + box.width; x += 1) {
      await page.mouse.move(x, y);
      if ((await slider.getAttribute("aria-valuetext")) === "1:23") {
        reached = true;
        break;
      }
    }
    expect(reached).toBe(true);
    // While the button is held the element plays on, but the thumb stays where the pointer is.
    const heldAt = await elementTime(page);
    await expect.poll(() => elementTime(page), { timeout: 20_000 }).toBeGreaterThan(heldAt + 0.5);
    expect(await slider.getAttribute("aria-valuetext")).toBe("1:23");
    expect(await page.evaluate(() => (window as unknown as { seeks: number[] }).seeks)).toEqual([]);
    await page.mouse.up();
    await expect.poll(() => page.evaluate(() => (window as unknown as { seeks: number[] }).seeks.length)).toBe(1);
    const [target] = await page.evaluate(() => (window as unknown as { seeks: number[] }).seeks);
    expect(target).toBeGreaterThanOrEqual(83_000);
    expect(target).toBeLessThan(84_000);
    // The element takes the stream up again there: a reload, which a loaded machine makes slow.
    await expect.poll(() => elementTime(page), { timeout: 20_000 }).toBeGreaterThanOrEqual(83);
  });

  it("reorders the upcoming songs by dragging a row in the queue panel", async () => {
    const { page } = opened;
    const bar = page.getByRole("region", { name: "Playback controls" });
    const titles = await playLiked(page, 4);
    await bar.getByRole("button", { name: "Queue" }).click();
    const panel = page.getByRole("complementary", { name: "Queue" });
    const list = panel.getByRole("list", { name: "Next in queue" });
    await list.waitFor();
    const rows = list.locator("li");
    expect(await rows.count()).toBe(3);
    const from = (await rows.nth(2).boundingBox())!;
    const to = (await rows.nth(0).boundingBox())!;
    // Pressed on the row's text, away from its buttons.
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2 - 10, { steps: 4 });
    await page.mouse.move(to.x + to.width / 2, to.y + 4, { steps: 12 });
    await page.mouse.up();
    await expect
      .poll(() => playerState(page).then((s) => s.queue))
      .toEqual([titles[0], titles[3], titles[1], titles[2]]);
    const state = await playerState(page);
    expect(state.title).toBe(titles[0]);
    expect(state.queueIndex).toBe(0);
  });
});
