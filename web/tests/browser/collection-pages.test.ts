// The collection pages in headless Chromium against the fake service: album,
// artist, song, genre, liked songs, history, library and folder, each with its
// main path, and the failure frame of a page whose read fails.

import { describe, expect, inject, it } from "vitest";
import { accountCalls, control } from "../support/fake-service";
import { desktopPerTest, signedIn } from "./desktop";
import { settled } from "./browser";

const pageUrl = inject("pageUrl");
const fakeControlUrl = inject("fakeControlUrl");
const fakeServiceUrl = inject("fakeServiceUrl");
const openTestDesktop = desktopPerTest();
const openSignedIn = signedIn(openTestDesktop);

async function loggedRequests(pathPattern: string): Promise<{ method: string; body: unknown }[]> {
  const response = await fetch(`${fakeControlUrl}/requests?path=${encodeURIComponent(pathPattern)}`);
  const { requests } = (await response.json()) as { requests: { method: string; body: string }[] };
  return requests
    .filter((r) => r.method !== "OPTIONS")
    .map((r) => ({ method: r.method, body: r.body ? (JSON.parse(Buffer.from(r.body, "base64").toString("utf8")) as unknown) : null }));
}

interface LibraryRead {
  albums: { id: string; title: string }[];
  artists: { id: string; name: string; isPinned: boolean }[];
  folders: { id: string; name: string }[];
}

interface LikedTrack {
  id: string;
  title: string;
  albumId: string | null;
  artists: { name: string }[];
}

const lastSegment = (id: string) => id.slice(id.lastIndexOf(":") + 1);

/** The first entries of demo's library, read from the fake service by this process before the page opens. */
async function firstIds() {
  const call = await accountCalls(fakeServiceUrl);
  const library = await call<LibraryRead>("GET", "/api/v1/library");
  const liked = await call<{ entries: { track: LikedTrack }[] }>("GET", "/api/v1/library/liked");
  const album = library.albums[0]!;
  const artist = library.artists[0]!;
  return {
    album: album.id.slice(album.id.lastIndexOf(":") + 1),
    albumTitle: album.title,
    artist: artist.id.slice(artist.id.lastIndexOf(":") + 1),
    artistName: artist.name,
    artistPinned: artist.isPinned,
    track: liked.entries[0]!.track,
    folder: library.folders[0]!,
    likedCount: liked.entries.length,
  };
}

describe("collection pages", () => {
  it("album, artist and song pages show their headers and sections", async () => {
    const ids = await firstIds();
    const { page } = await openSignedIn(`/album/${ids.album}`);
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

  it.each([
    ["the song page's action row", (track: LikedTrack) => `/track/${encodeURIComponent(lastSegment(track.id))}`, '[data-screen="TrackScreen"]'],
    ["the song's row on its album page", (track: LikedTrack) => `/album/${encodeURIComponent(lastSegment(track.albumId!))}`, '[data-screen="AlbumScreen"] [role="row"]'],
  ])("the like button of %s keeps the focus while a like pressed from the keyboard runs", async (_place, path, scope) => {
    const { track } = await firstIds();
    const { page } = await openSignedIn(path(track));
    const like = page.locator(scope, { hasText: track.title }).getByRole("button", { name: "Remove from Liked Songs" }).first();
    await like.waitFor({ timeout: 20_000 });
    const focusedLabel = () => page.evaluate(() => document.activeElement?.getAttribute("aria-label") ?? null);
    await control(fakeControlUrl, "/requests/clear", {});
    await like.focus();
    // Unliked, then liked again (as the other cases expect); a press while one runs is ignored, so each waits.
    for (const [press, shown] of [[1, "Save to Liked Songs"], [2, "Remove from Liked Songs"]] as const) {
      await page.keyboard.press("Enter");
      await expect.poll(focusedLabel).toBe(shown);
      await expect.poll(async () => (await loggedRequests("^/api/v1/library/likes$")).length).toBe(press);
      await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute("aria-disabled") ?? null)).toBeNull();
    }
  });

  it("the artist page's more menu flips the pin and unfollows, and the follow button follows", async () => {
    const ids = await firstIds();
    const { page } = await openSignedIn(`/artist/${ids.artist}`);
    await page.getByRole("button", { name: "Following" }).waitFor({ timeout: 20_000 });
    // The button shows the artist's own follow read; the menu's labels come from the library, a read
    // of its own that can land later.
    await settled(page);
    const more = page.getByRole("button", { name: `More options for ${ids.artistName}` });

    await control(fakeControlUrl, "/requests/clear", {});
    await more.click();
    const [pin, unpin] = ids.artistPinned ? ["Unpin artist", "Pin artist"] : ["Pin artist", "Unpin artist"];
    const labels = await page.getByRole("menuitem").allTextContents();
    expect(labels).toEqual(["Unfollow", pin, "Go to artist radio", "Copy link to artist"]);
    await page.getByRole("menuitem", { name: pin }).click();
    // One change sent; the artist's follow and pin state is read anew after it (a GET, not counted).
    await expect
      .poll(async () => (await loggedRequests(`^/api/v1/library/artists/`)).filter((r) => r.method !== "GET").map((r) => [r.method, r.body]))
      .toEqual([["PATCH", { isPinned: !ids.artistPinned }]]);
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
    const ids = await firstIds();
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
    // Two genres with more than one page of songs, read from the fake service by this process.
    const call = await accountCalls(fakeServiceUrl);
    const genres = await call<{ genres: { slug: string }[] }>("GET", "/api/v1/genres");
    const paged: { slug: string; name: string; count: number }[] = [];
    for (const genre of genres.genres) {
      const feed = await call<{ nextPage: number | null; genre: { name: string }; tracks: unknown[] }>(
        "GET",
        `/api/v1/genres/${encodeURIComponent(genre.slug)}?page=1`,
      ).catch(() => null);
      if (feed && feed.nextPage !== null) paged.push({ slug: genre.slug, name: feed.genre.name, count: feed.tracks.length });
    }
    expect(paged.length).toBeGreaterThanOrEqual(2);
    const [first, second] = paged as [(typeof paged)[number], (typeof paged)[number]];
    const { page } = await openSignedIn(`/genre/${first.slug}`);
    const songs = page.locator('[data-screen="GenreScreen"]').getByRole("grid");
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
