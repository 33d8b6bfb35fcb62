// The collection pages in headless Chromium against the fake service: album,
// artist, song, genre, liked songs, history, library and folder, each with its
// main path, and the failure frame of a page whose read fails.

import { describe, expect, inject, it } from "vitest";
import { control } from "../support/fake-service";
import { desktopPerTest, type Desktop } from "./desktop";

const pageUrl = inject("pageUrl");
const fakeControlUrl = inject("fakeControlUrl");
const openTestDesktop = desktopPerTest();

async function openSignedIn(path: string): Promise<Desktop> {
  const desktop = await openTestDesktop({
    prepare: async (bridge) => {
      await bridge.signInAs("demo@quorvane.test");
    },
  });
  await desktop.page.goto(pageUrl + path);
  await desktop.page.getByTestId("title-bar").waitFor({ timeout: 20_000 });
  return desktop;
}

async function loggedRequests(pathPattern: string): Promise<{ method: string; body: unknown }[]> {
  const response = await fetch(`${fakeControlUrl}/requests?path=${encodeURIComponent(pathPattern)}`);
  const { requests } = (await response.json()) as { requests: { method: string; body: string }[] };
  return requests
    .filter((r) => r.method !== "OPTIONS")
    .map((r) => ({ method: r.method, body: r.body ? (JSON.parse(Buffer.from(r.body, "base64").toString("utf8")) as unknown) : null }));
}

async function firstIds(desktop: Desktop) {
  return desktop.page.evaluate(async () => {
    const api = window.__QUORVANE_TEST__!.endpoints;
    const library = await api.fetchLibrary();
    if (!library.ok) throw new Error("no library");
    const album = library.value.albums[0]!;
    const artist = library.value.artists[0]!;
    const liked = await api.fetchLikedTracks();
    if (!liked.ok) throw new Error("no liked songs");
    const folder = library.value.folders[0]!;
    return {
      album: album.id.slice(album.id.lastIndexOf(":") + 1),
      albumTitle: album.title,
      artist: artist.id.slice(artist.id.lastIndexOf(":") + 1),
      artistName: artist.name,
      artistPinned: artist.isPinned,
      track: liked.value.entries[0]!.track,
      folder,
      likedCount: liked.value.entries.length,
    };
  });
}

describe("collection pages", () => {
  it("album, artist and song pages show their headers and sections", async () => {
    const desktop = await openSignedIn("/home");
    const { page } = desktop;
    const ids = await firstIds(desktop);

    await page.goto(`${pageUrl}/album/${ids.album}`);
    await page.getByRole("heading", { level: 1, name: ids.albumTitle }).waitFor({ timeout: 20_000 });
    await page.getByRole("button", { name: "Remove from Your Library" }).waitFor();
    await page.getByRole("button", { name: `Play ${ids.albumTitle}` }).waitFor();

    await page.goto(`${pageUrl}/artist/${ids.artist}`);
    await page.getByRole("heading", { level: 1, name: ids.artistName }).waitFor({ timeout: 20_000 });
    await page.getByRole("button", { name: "Following" }).waitFor();

    const song = ids.track.id.slice(ids.track.id.lastIndexOf(":") + 1);
    await page.goto(`${pageUrl}/track/${encodeURIComponent(song)}`);
    await page.getByRole("heading", { level: 1, name: ids.track.title }).waitFor({ timeout: 20_000 });
    await page.getByRole("heading", { name: "Lyrics" }).waitFor();
    await page.getByRole("button", { name: "Remove from Liked Songs" }).first().waitFor();
    await page.getByRole("heading", { name: `Popular Tracks by ${ids.track.artists[0]!.name}` }).waitFor();
  });

  it("the artist page's more menu flips the pin and unfollows, and the follow button follows", async () => {
    const desktop = await openSignedIn("/home");
    const { page } = desktop;
    const ids = await firstIds(desktop);
    await page.goto(`${pageUrl}/artist/${ids.artist}`);
    await page.getByRole("button", { name: "Following" }).waitFor({ timeout: 20_000 });
    const more = page.getByRole("button", { name: `More options for ${ids.artistName}` });

    await control(fakeControlUrl, "/requests/clear", {});
    await more.click();
    const [pin, unpin] = ids.artistPinned ? ["Unpin artist", "Pin artist"] : ["Pin artist", "Unpin artist"];
    const labels = await page.getByRole("menuitem").allTextContents();
    expect(labels).toEqual(["Unfollow", pin, "Go to artist radio", "Copy link to artist"]);
    await page.getByRole("menuitem", { name: pin }).click();
    await expect.poll(async () => (await loggedRequests(`^/api/v1/library/artists/`)).map((r) => [r.method, r.body])).toEqual([
      ["PATCH", { isPinned: !ids.artistPinned }],
    ]);
    await more.click();
    await page.getByRole("menuitem", { name: unpin }).waitFor();
    await page.getByRole("menuitem", { name: "Unfollow" }).click();
    await page.getByRole("button", { name: "Follow", exact: true }).waitFor({ timeout: 10_000 });
    await expect.poll(async () => (await loggedRequests("^/api/v1/library/artists/follow$")).length).toBe(1);
  });

  it("liked songs, history, library and folder pages", async () => {
    const desktop = await openSignedIn("/liked");
    const { page } = desktop;
    await page.getByRole("heading", { level: 1, name: "Liked Songs" }).waitFor({ timeout: 20_000 });
    const ids = await firstIds(desktop);
    expect(await page.getByRole("grid").getAttribute("aria-rowcount")).toBe(String(ids.likedCount + 1));

    await page.goto(`${pageUrl}/recents`);
    await page.getByRole("heading", { level: 1, name: "Recently Played" }).waitFor({ timeout: 20_000 });
    await page.getByRole("button", { name: /songs? played$/ }).first().waitFor();

    await page.goto(`${pageUrl}/library`);
    await page.getByRole("heading", { level: 1, name: "Your Library" }).waitFor({ timeout: 20_000 });
    const library = page.locator('[data-screen="LibraryScreen"]');
    await library.getByRole("link", { name: "Liked Songs" }).waitFor();
    await library.getByRole("heading", { name: "Smart folders" }).waitFor();
    await library.getByRole("link", { name: ids.folder.name }).click();
    await page.getByRole("heading", { level: 1, name: ids.folder.name }).waitFor();

    await page.goto(`${pageUrl}/folder/no-such-folder`);
    await page.getByRole("heading", { level: 1, name: "Folder" }).waitFor({ timeout: 20_000 });
    await page.getByText("Move playlists into this folder from the sidebar.").waitFor();
  });

  it("a recently played row opens the track menu of rows", async () => {
    const { page } = await openSignedIn("/recents");
    await page.getByRole("heading", { level: 1, name: "Recently Played" }).waitFor({ timeout: 20_000 });
    const row = page.locator('[data-screen="RecentsScreen"]').getByRole("row").first();
    await row.click({ button: "right" });
    const labels = (await page.getByRole("menuitem").allTextContents()).map((label) => label.trim());
    expect(labels).toEqual(expect.arrayContaining(["Play now", "Add to playlist", "Add to queue", "Go to artist", "Copy link to song"]));
  });

  it("a genre page reached from another one starts from its own first page", async () => {
    const { page } = await openSignedIn("/home");
    await page.waitForFunction(() => window.__QUORVANE_TEST__ !== undefined, undefined, { timeout: 20_000 });
    const paged = await page.evaluate(async () => {
      const api = window.__QUORVANE_TEST__!.endpoints;
      const genres = await api.fetchGenres();
      if (!genres.ok) throw new Error("no genres");
      const found: { slug: string; name: string; count: number }[] = [];
      for (const genre of genres.value.genres) {
        const feed = await api.fetchGenreFeed(genre.slug, 1);
        if (feed.ok && feed.value.nextPage !== null) found.push({ slug: genre.slug, name: feed.value.genre.name, count: feed.value.tracks.length });
      }
      return found.slice(0, 2);
    });
    expect(paged).toHaveLength(2);
    const [first, second] = paged as [(typeof paged)[number], (typeof paged)[number]];
    const songs = page.locator('[data-screen="GenreScreen"]').getByRole("grid");
    await page.goto(`${pageUrl}/genre/${first.slug}`);
    await page.getByRole("heading", { level: 1, name: first.name }).waitFor({ timeout: 20_000 });
    expect(await songs.getAttribute("aria-rowcount")).toBe(String(first.count + 1));
    await page.getByRole("button", { name: "Show more songs" }).click();
    await expect.poll(() => songs.getAttribute("aria-rowcount")).not.toBe(String(first.count + 1));

    // Within the page, as a link would: the screen stays mounted.
    await page.evaluate((path) => {
      history.pushState(null, "", path);
      dispatchEvent(new PopStateEvent("popstate"));
    }, `/genre/${second.slug}`);
    await page.getByRole("heading", { level: 1, name: second.name }).waitFor();
    await expect.poll(() => songs.getAttribute("aria-rowcount")).toBe(String(second.count + 1));
  });

  it("a genre page pages its songs; a failed page read offers Try again", async () => {
    const { page } = await openSignedIn("/genre/indie");
    await page.getByText("Genre", { exact: true }).waitFor({ timeout: 20_000 });
    await page.getByRole("heading", { name: "Songs" }).waitFor();

    await control(fakeControlUrl, "/fail", { path: "^/api/v1/albums/", mode: "status", status: 503 });
    await page.goto(`${pageUrl}/album/anything`);
    await page.getByRole("button", { name: "Try again" }).waitFor({ timeout: 20_000 });
  });
});
