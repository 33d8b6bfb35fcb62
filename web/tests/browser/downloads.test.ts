// The offline downloads in headless Chromium, behind the test bridge (whose
// offline commands fetch the fake service's stream addresses): the Downloads
// screen through every state, and the collection download button.

import { beforeAll, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import type { Track } from "../../src/api/contracts";
import { desktopPerTest, type Desktop } from "./desktop";

const pageUrl = inject("pageUrl");
const serviceUrl = inject("fakeServiceUrl");
const openTestDesktop = desktopPerTest();

interface WireTrack extends Track {
  isPlayable?: boolean;
}

async function get<T>(token: string, path: string): Promise<T> {
  const response = await fetch(serviceUrl + path, { headers: { authorization: `Bearer ${token}`, accept: "application/json" } });
  if (!response.ok) throw new Error(`${path}: ${response.status}`);
  return (await response.json()) as T;
}

const toTrack = ({ id, title, artists, albumId, albumTitle, artworkUrl, durationMs, isExplicit }: WireTrack): Track => ({
  id,
  title,
  artists: artists.map((a) => ({ id: a.id, name: a.name })),
  albumId,
  albumTitle,
  artworkUrl,
  durationMs: durationMs ?? 0,
  isExplicit,
});

let tones: Track[] = [];
let noSource: Track;

beforeAll(async () => {
  const login = await fetch(`${serviceUrl}/api/v1/auth/login`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify({ email: "demo@quorvane.test", password: "correct horse battery" }),
  });
  const { accessToken: token } = (await login.json()) as { accessToken: string };
  // The six 8-second tones of "Short Tones": small files that download quickly.
  const found = await get<{ tracks: WireTrack[] }>(token, "/api/v1/search?q=Tone");
  tones = found.tracks.filter((t) => /^Tone \d/.test(t.title)).map(toTrack).sort((a, b) => a.title.localeCompare(b.title));
  expect(tones).toHaveLength(6);
  // A song whose offline source list is empty.
  const { genres } = await get<{ genres: { slug: string }[] }>(token, "/api/v1/genres");
  for (const { slug } of genres) {
    for (let page: number | null = 1; page !== null && !noSource; ) {
      const feed: { tracks: WireTrack[]; nextPage: number | null } = await get(token, `/api/v1/genres/${slug}?page=${page}`);
      const ids = feed.tracks.map((t) => t.id).join(",");
      const songs = await get<{ data: { id: string; downloadUrl?: unknown[] }[] }>(
        token,
        `/api/v1/songs?purpose=offline&ids=${encodeURIComponent(ids)}`,
      );
      const empty = songs.data.find((entry) => (entry.downloadUrl ?? []).length === 0);
      const match = empty && feed.tracks.find((t) => t.id.endsWith(`:${empty.id}`));
      if (match) noSource = toTrack(match);
      page = feed.nextPage;
    }
    if (noSource) break;
  }
  expect(noSource).toBeDefined();
});

async function openDownloads(): Promise<Desktop> {
  const desktop = await openTestDesktop({ prepare: (bridge) => bridge.signInAs("demo@quorvane.test") });
  await desktop.page.goto(pageUrl + "/downloads");
  await desktop.page.getByRole("heading", { name: "Downloads", level: 1 }).waitFor({ timeout: 20_000 });
  return desktop;
}

/** Runs a download manager operation in the page. */
function manager(page: Page, operation: string, ...args: unknown[]): Promise<void> {
  return page.evaluate(
    ([name, list]) => {
      const m = window.__QUORVANE_TEST__!.offline.manager() as unknown as Record<string, (...a: unknown[]) => Promise<void>>;
      return m[name as string]!(...(list as unknown[]));
    },
    [operation, args] as const,
  );
}

function storedIndex(page: Page) {
  return page.evaluate(() => JSON.parse(localStorage.getItem("quorvane:offline:v1") ?? "null")) as Promise<{
    tracks: Record<string, { state: string; bytes: number; fileName: string | null; attempts: number }>;
    collections: Record<string, { trackIds: string[] }>;
    settings: { offlineMode: boolean };
  } | null>;
}

const section = (page: Page, name: string | RegExp) => page.getByRole("region", { name });

describe("the Downloads screen", () => {
  it("starts empty, with its settings", async () => {
    const { page } = await openDownloads();
    await page.getByText("On this computer").waitFor();
    await page
      .getByText(
        "Nothing downloaded yet. Use the download button on an album, a playlist or Liked Songs, or choose Download in a song's menu.",
      )
      .waitFor();
    expect(await page.getByTestId("downloads-summary").textContent()).toBe("0 KB · 0 songs");
    await page.getByText(/^Also keep the 50 songs you played last and queued next/).waitFor();
    expect(await page.getByRole("button", { name: "Remove all downloads" }).count()).toBe(0);

    const offlineMode = page.getByRole("switch", { name: "Offline Mode" });
    expect(await offlineMode.getAttribute("aria-checked")).toBe("false");
    await offlineMode.click();
    await expect.poll(() => offlineMode.getAttribute("aria-checked")).toBe("true");
    await expect.poll(async () => (await storedIndex(page))?.settings.offlineMode).toBe(true);
  });

  it("takes songs through downloading, failed and done, lists the collection, retries and removes everything", async () => {
    const { page, bridge } = await openDownloads();
    bridge.offline.hold();
    const album = tones[0]!;
    await manager(page, "downloadTracks", [noSource]);
    await manager(
      page,
      "downloadCollection",
      { key: `album:${album.albumId}`, kind: "album", title: "Short Tones", artworkUrl: album.artworkUrl },
      tones,
    );

    const downloading = section(page, "Downloading • 7");
    await downloading.waitFor();
    await downloading.getByTestId("row-ring").first().waitFor();
    await expect.poll(() => downloading.getByText(/^\d+ KB downloaded$/).count()).toBeGreaterThan(0);
    expect(await downloading.getByText("Waiting").count()).toBeGreaterThan(0);
    bridge.offline.release();

    await section(page, "Downloaded songs • 6").waitFor({ timeout: 30_000 });
    const failed = section(page, "Failed • 1");
    await failed.waitFor({ timeout: 40_000 });
    await failed.getByText("No source to download this song from.").waitFor();
    expect(await page.getByTestId("downloads-summary").textContent()).toMatch(/ · 6 songs$/);

    const collections = section(page, "Albums and playlists");
    await collections.getByText("6 of 6 downloaded").waitFor();
    const open = collections.getByRole("link", { name: "Open Short Tones" });
    expect(await open.getAttribute("href")).toBe(`/album/${album.albumId}`);

    // Every done song is in the index with its file's size, and progress was reported on the way.
    const index = await storedIndex(page);
    for (const tone of tones) {
      const entry = index?.tracks[tone.id];
      expect(entry?.state).toBe("done");
      expect(entry?.bytes).toBe(bridge.offline.files.get(entry?.fileName ?? ""));
    }
    expect(new Set(bridge.offline.progress.map((p) => p.trackId))).toEqual(new Set(tones.map((t) => t.id)));
    expect(index?.tracks[noSource.id]).toMatchObject({ state: "failed", attempts: 3 });

    await failed.getByRole("button", { name: "Retry all" }).click();
    await failed.waitFor({ state: "detached" });
    await expect.poll(async () => (await storedIndex(page))?.tracks[noSource.id]?.attempts).toBeLessThan(3);

    await page.getByRole("button", { name: "Remove all downloads" }).click();
    const dialog = page.getByRole("dialog", { name: "Remove all downloads" });
    await dialog.getByText("Remove every downloaded song from this computer?").waitFor();
    await dialog.getByRole("button", { name: "Remove all" }).click();
    await page.getByText(/^Nothing downloaded yet\./).waitFor();
    await expect.poll(() => [...bridge.offline.files.keys()].filter((name) => name.endsWith(".audio"))).toEqual([]);
    expect(await storedIndex(page)).toMatchObject({ tracks: {}, collections: {} });
  }, 240_000);

  it("removing the last downloaded song from its menu by keyboard leaves the focus on the heading", async () => {
    const { page } = await openDownloads();
    await manager(page, "downloadTracks", [tones[0]]);
    const songs = section(page, "Downloaded songs • 1");
    await songs.waitFor({ timeout: 30_000 });
    await songs.getByRole("row", { name: tones[0]!.title }).focus();
    await page.keyboard.press("Shift+F10");
    await page.getByRole("menuitem", { name: "Remove download" }).focus();
    await page.keyboard.press("Enter");
    await songs.waitFor({ state: "detached" });
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.textContent))
      .toBe("Downloads");
  });

  it("waits for a connection while the computer is offline", async () => {
    const { page, context } = await openDownloads();
    await context.setOffline(true);
    await page.getByText("Waiting for a connection to carry on downloading.").waitFor();
    await context.setOffline(false);
    await page.getByText("Waiting for a connection to carry on downloading.").waitFor({ state: "detached" });
  });
});

describe("the collection download button", () => {
  const show = (page: Page, tracks: Track[], id = "tones") =>
    page.evaluate(
      ([list, playlistId]) =>
        window.__QUORVANE_TEST__!.offline.showDownloadButton({ kind: "playlist", id: playlistId, title: "Tones", tracks: list }),
      [tracks, id] as const,
    );

  it("downloads, follows the page's songs, and removes the collection", async () => {
    const { page, bridge } = await openDownloads();
    bridge.offline.hold();
    await show(page, tones.slice(0, 3));
    const button = page.getByTestId("download-button-host").getByRole("button");
    expect(await button.getAttribute("aria-label")).toBe("Download Tones");
    expect(await button.getAttribute("title")).toBe("Download");

    await button.click();
    await page.getByText("Downloading Tones", { exact: true }).waitFor();
    await expect.poll(() => button.getAttribute("aria-label")).toBe("Downloading Tones. Click to cancel.");
    expect(await button.getAttribute("title")).toBe("Downloading");
    bridge.offline.release();
    await expect.poll(() => button.getAttribute("aria-label"), { timeout: 20_000 }).toBe("Remove download of Tones");
    expect(await button.getAttribute("title")).toBe("Remove download");

    // The page now lists two more songs and one fewer.
    await show(page, tones.slice(1, 5));
    await expect
      .poll(async () => (await storedIndex(page))?.collections["playlist:tones"]?.trackIds)
      .toEqual(tones.slice(1, 5).map((t) => t.id));
    await expect.poll(() => button.getAttribute("aria-label"), { timeout: 20_000 }).toBe("Remove download of Tones");
    expect(Object.keys((await storedIndex(page))?.tracks ?? {}).sort()).toEqual(tones.slice(1, 5).map((t) => t.id).sort());

    await button.click();
    await page.getByText("Removed Tones from downloads").waitFor();
    await expect.poll(() => button.getAttribute("aria-label")).toBe("Download Tones");
    await expect.poll(() => [...bridge.offline.files.keys()].filter((name) => name.endsWith(".audio"))).toEqual([]);

    await show(page, [], "empty");
    expect(await button.isDisabled()).toBe(true);
  }, 90_000);
});
