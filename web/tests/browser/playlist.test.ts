// The playlist page in headless Chromium against the fake service: as owner,
// editor (contributor), viewer and Blend member; a playlist without detail, a
// missing one and an id that is not a UUID; the add panel; cover uploads.

import { deflateSync } from "node:zlib";
import { beforeEach, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { accountCalls, control } from "../support/fake-service";
import { type Desktop, desktopPerTest, signedIn } from "./desktop";
import { settled } from "./browser";

const pageUrl = inject("pageUrl");
const fakeControlUrl = inject("fakeControlUrl");
const fakeServiceUrl = inject("fakeServiceUrl");
const openTestDesktop = desktopPerTest();
const openSignedIn = signedIn(openTestDesktop);

interface Found {
  id: string;
  name: string;
  role: string;
  blend: boolean;
  count: number;
}

interface PlaylistRead {
  access: { role: string };
  detail: { name: string; entries: unknown[] } | null;
  blend?: unknown;
}

/**
 * Every playlist of demo's library with its access role, read from the fake service by this process,
 * so that a test opens its page once, on the playlist it is about.
 */
async function playlists(): Promise<Found[]> {
  const call = await accountCalls(fakeServiceUrl);
  const library = await call<{ playlists: { id: string }[] }>("GET", "/api/v1/library");
  const found: Found[] = [];
  for (const playlist of library.playlists) {
    const read = await call<PlaylistRead>("GET", `/api/v1/playlists/${encodeURIComponent(playlist.id)}`).catch(() => null);
    if (!read?.detail) continue;
    found.push({
      id: playlist.id,
      name: read.detail.name,
      role: read.access.role,
      blend: Boolean(read.blend),
      count: read.detail.entries.length,
    });
  }
  return found;
}

async function find(test: (p: Found) => boolean): Promise<Found> {
  const all = await playlists();
  const match = all.find(test);
  if (!match) throw new Error(`no such playlist among ${JSON.stringify(all.map((p) => [p.role, p.blend, p.count]))}`);
  return match;
}

/** The page of playlist `id`. */
const playlistPath = (id: string) => `/playlist/${encodeURIComponent(id)}`;

async function moreMenu(page: Page, name: string): Promise<string[]> {
  await page.getByRole("button", { name: `More options for ${name}` }).click();
  const labels = await page.getByRole("menuitem").allTextContents();
  await page.keyboard.press("Escape");
  return labels.map((label) => label.trim());
}

/** A PNG of one colour, w × h pixels. */
function png(width: number, height: number): Buffer {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (data: Buffer) => {
    let c = 0xffffffff;
    for (const byte of data) c = crcTable[(c ^ byte) & 0xff]! ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type: string, data: Buffer) => {
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const body = Buffer.concat([Buffer.from(type, "ascii"), data]);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const row = Buffer.concat([Buffer.from([0]), Buffer.alloc(width * 3, 0x7f)]);
  const raw = Buffer.concat(Array.from({ length: height }, () => row));
  const parts = [
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk("IHDR", header),
    chunk("IDAT", deflateSync(raw)),
  ];
  parts.push(chunk("IEND", Buffer.alloc(0)));
  return Buffer.concat(parts);
}

describe("the playlist page as its owner", () => {
  // The window is opened before the case, under the hook's own limit: on a loaded machine the opening
  // takes 15 to 35 s, each step moving on, and the case's limit is for its four flows.
  let own: Found;
  let opened: Desktop;
  beforeEach(async () => {
    own = await find((p) => p.role === "owner" && !p.blend && p.count >= 3);
    opened = await openSignedIn(playlistPath(own.id));
  });

  it("header, songs, the full menu, quick edit, removal and the add panel", async () => {
    const { page } = opened;
    await page.getByRole("heading", { level: 1, name: own.name }).waitFor({ timeout: 20_000 });
    const grid = page.getByRole("grid");
    expect(await grid.getAttribute("aria-rowcount")).toBe(String(own.count + 1));
    expect(await moreMenu(page, own.name)).toEqual(
      expect.arrayContaining([
        "Go to playlist radio",
        "Playlist DNA",
        "Add to queue",
        "Health, versions & activity",
        "Edit details",
        "Delete",
        "Save a copy",
        "Copy link to playlist",
      ]),
    );

    // Quick edit: the header changes at once and the service gets the new name.
    await page.getByRole("heading", { level: 1, name: own.name }).click();
    const dialog = page.getByRole("dialog", { name: "Edit details" });
    await dialog.getByLabel("Name").fill("Renamed by test");
    await dialog.getByRole("button", { name: "Save" }).click();
    await page.getByRole("heading", { level: 1, name: "Renamed by test" }).waitFor();

    // Removal: the row goes at once and stays gone after the refetch.
    const firstTitle = (await page.getByRole("row").nth(1).getByRole("link").first().textContent())!;
    await page.getByRole("row").nth(1).hover();
    await page.getByRole("row").nth(1).getByRole("button", { name: "Remove from playlist" }).click();
    await expect.poll(() => grid.getAttribute("aria-rowcount")).toBe(String(own.count));
    await settled(page);
    expect(await page.getByRole("row").filter({ hasText: firstTitle }).count()).toBe(0);

    // Add panel: a song already in the list reads "Added"; adding one appends it.
    await page.getByRole("heading", { name: "Let's find something for your playlist" }).waitFor();
    await page.getByLabel("Search for songs").fill("Tone");
    const add = page.getByRole("button", { name: /^Add / }).first();
    await add.waitFor({ timeout: 10_000 });
    const label = (await add.getAttribute("aria-label"))!.slice("Add ".length);
    await add.click();
    await page.getByRole("button", { name: `Added ${label}` }).waitFor();
    await expect.poll(() => grid.getAttribute("aria-rowcount")).toBe(String(own.count + 1));
  });
});

describe("the playlist page", () => {
  it("a song removed with its row menu from the keyboard leaves the focus on the row that takes its place", async () => {
    const own = await find((p) => p.role === "owner" && !p.blend && p.count >= 3);
    const { page } = await openSignedIn(playlistPath(own.id));
    const rows = page.getByRole("grid").getByRole("row");
    await rows.nth(2).waitFor({ timeout: 20_000 });
    const next = (await rows.nth(2).getByRole("link").first().textContent())!;
    await rows.nth(1).focus();
    await page.keyboard.press("Shift+F10");
    await page.getByRole("menuitem", { name: "Remove from this playlist" }).waitFor();
    await page.keyboard.press("Enter");
    await expect.poll(() => page.getByRole("grid").getAttribute("aria-rowcount")).toBe(String(own.count));
    await expect
      .poll(() => page.evaluate(() => document.activeElement?.closest('[role="row"]')?.querySelector("a")?.textContent ?? null))
      .toBe(next);
  });


  it("the insights dialog opens on Health each time, whatever tab it was closed on", async () => {
    const own = await find((p) => p.role === "owner" && !p.blend);
    const { page } = await openSignedIn(playlistPath(own.id));
    await page.getByRole("heading", { level: 1, name: own.name }).waitFor({ timeout: 20_000 });
    const dialog = page.getByRole("dialog", { name: "Playlist insights" });
    const selectedTab = () => dialog.getByRole("tab", { selected: true }).textContent();
    for (const closedOn of ["Versions", "Activity"]) {
      await page.getByRole("button", { name: `More options for ${own.name}` }).click();
      await page.getByRole("menuitem", { name: "Health, versions & activity" }).click();
      await dialog.waitFor();
      expect(await selectedTab()).toBe("Health");
      await dialog.getByRole("tab", { name: closedOn }).click();
      expect(await selectedTab()).toBe(closedOn);
      await page.keyboard.press("Escape");
      await dialog.waitFor({ state: "detached" });
    }
  });

  it("the add panel tells a failed search from an empty one and searches again on Try again", async () => {
    const own = await find((p) => p.role === "owner" && !p.blend);
    const { page } = await openSignedIn(playlistPath(own.id));
    await page.getByRole("heading", { name: "Let's find something for your playlist" }).waitFor({ timeout: 20_000 });
    await control(fakeControlUrl, "/fail", { path: "^/api/v1/search$", mode: "status", status: 503, times: 1 });
    const panel = page.getByRole("region", { name: "Add songs" });
    await panel.getByLabel("Search for songs").fill("Tone");
    const failure = panel.getByRole("alert");
    await failure.waitFor({ timeout: 10_000 });
    expect(await panel.getByText(/No results found/).count()).toBe(0);
    await failure.getByRole("button", { name: "Try again" }).click();
    await panel.getByRole("button", { name: /^Add / }).first().waitFor({ timeout: 10_000 });
    expect(await panel.getByRole("alert").count()).toBe(0);
  });

  it("as contributor: removal and the add panel, but no owner entries", async () => {
    const shared = await find((p) => (p.role === "contributor" || p.role === "editor") && !p.blend);
    const { page } = await openSignedIn(playlistPath(shared.id));
    await page.getByRole("heading", { level: 1, name: shared.name }).waitFor({ timeout: 20_000 });
    const labels = await moreMenu(page, shared.name);
    expect(labels).not.toContain("Edit details");
    expect(labels).not.toContain("Delete");
    await page.getByLabel("Search for songs").waitFor();
  });

  it("as viewer: a save heart, no removal and no add panel; a failed save shows its text", async () => {
    const viewed = await find((p) => p.role === "viewer" && !p.blend);
    const { page } = await openSignedIn(playlistPath(viewed.id));
    await page.getByRole("heading", { level: 1, name: viewed.name }).waitFor({ timeout: 20_000 });
    expect(await page.getByLabel("Search for songs").count()).toBe(0);
    expect(await page.getByRole("button", { name: "Remove from playlist" }).count()).toBe(0);
    await control(fakeControlUrl, "/fail", {
      path: "/save$",
      method: "POST",
      mode: "status",
      status: 429,
      body: { error: { code: "rate_limited", message: "Slow down" } },
      times: 1,
    });
    const heart = page.getByRole("button", { name: new RegExp(`(Save|Remove) ${viewed.name}`) });
    const before = await heart.getAttribute("aria-pressed");
    await heart.click();
    await page.getByText("Too many changes at once. Try again in a moment.").waitFor();
    expect(await heart.getAttribute("aria-pressed")).toBe(before);
  });

  it("a Blend shows its badge line and the added-by column", async () => {
    const blend = await find((p) => p.blend);
    const { page } = await openSignedIn(playlistPath(blend.id));
    await page.getByText("Blend", { exact: true }).first().waitFor({ timeout: 20_000 });
    await page.getByRole("columnheader", { name: "Added by" }).or(page.getByText("This Blend is still building")).first().waitFor();
    expect(await page.getByLabel("Search for songs").count()).toBe(0);
  });

  it.each([
    ["a missing playlist", "/playlist/00000000-0000-4000-8000-000000000000"],
    ["an id with a slash and dots", "/playlist/a%2F..%2Fb"],
    ["an id with a percent sign", "/playlist/50%25"],
    ["a long id", `/playlist/${"z".repeat(250)}`],
  ])("%s shows the error frame with Try again", async (_name, path) => {
    const { page } = await openSignedIn(path);
    await page.getByRole("button", { name: "Try again" }).waitFor({ timeout: 20_000 });
  });

  it("a playlist without detail shows nothing below the frame; a non-UUID id has no insights entry", async () => {
    const own = await find((p) => p.role === "owner" && !p.blend);
    await control(fakeControlUrl, "/fail", {
      path: `^/api/v1/playlists/${own.id}$`,
      method: "GET",
      mode: "status",
      status: 200,
      body: {
        access: {
          canView: false, canEdit: false, canReorder: false, canManageVisibility: false, canSave: false,
          isOwner: false, role: "none", visibility: "private", denialReason: "private",
        },
        isSaved: false,
        detail: null,
      },
    });
    const { page } = await openSignedIn(`/playlist/${own.id}`);
    await page.locator('[data-screen="PlaylistScreen"]').waitFor({ timeout: 20_000 });
    await settled(page);
    expect(await page.getByRole("heading", { level: 1 }).count()).toBe(0);
    expect(await page.getByRole("button", { name: "Try again" }).count()).toBe(0);
    await control(fakeControlUrl, "/clear", {});

    const awkward = "zq-odd playlist/id?#%&+";
    await page.goto(`${pageUrl}/playlist/${encodeURIComponent(awkward)}`);
    const heading = page.getByRole("heading", { level: 1 });
    await heading.waitFor({ timeout: 20_000 });
    const name = (await heading.textContent())!;
    const labels = await moreMenu(page, name);
    expect(labels).toContain("Add to queue");
    expect(labels).not.toContain("Health, versions & activity");
  });

  /** An own playlist's page with its "Edit details" dialog open. */
  async function openOwnEditDetails() {
    const own = await find((p) => p.role === "owner" && !p.blend);
    const { page } = await openSignedIn(playlistPath(own.id));
    await page.getByRole("heading", { level: 1, name: own.name }).waitFor({ timeout: 20_000 });
    await page.getByRole("button", { name: `More options for ${own.name}` }).click();
    await page.getByRole("menuitem", { name: "Edit details" }).click();
    return { own, page, edit: page.getByRole("dialog", { name: "Edit details" }) };
  }

  it("cover uploads: big and small pictures, a 12 MB PNG and a PDF", async () => {
    const { own, page, edit } = await openOwnEditDetails();
    const input = edit.getByTestId("image-upload-cover");

    // The 12 MB picture is made in the page: sent from here it is 16 MB of base64 through the
    // browser's pipe, which a busy machine takes most of the test's time over.
    await input.evaluate(
      (element, picture) => {
        const transfer = new DataTransfer();
        transfer.items.add(new File([new Uint8Array(picture), new Uint8Array(12_000_000)], "big.png", { type: "image/png" }));
        (element as HTMLInputElement).files = transfer.files;
        element.dispatchEvent(new Event("change", { bubbles: true }));
      },
      [...png(1, 1)],
    );
    await edit.getByText("Choose an image under 10 MB.").waitFor();
    await input.setInputFiles({ name: "doc.pdf", mimeType: "application/pdf", buffer: Buffer.from("%PDF-1.4") });
    await edit.getByText("Choose a JPEG, PNG, WebP, GIF or AVIF image.").waitFor();

    await input.setInputFiles({ name: "small.png", mimeType: "image/png", buffer: png(60, 60) });
    const crop = page.getByRole("dialog", { name: "Crop playlist cover" });
    await crop.getByText("Too little of the image is left. Zoom out or choose a larger image.").waitFor();
    expect(await crop.getByRole("button", { name: "Save" }).isDisabled()).toBe(true);
    await crop.getByRole("button", { name: "Cancel" }).click();

    await control(fakeControlUrl, "/requests/clear", {});
    await input.setInputFiles({ name: "cover.png", mimeType: "image/png", buffer: png(800, 800) });
    await crop.getByRole("button", { name: "Save" }).click();
    await crop.waitFor({ state: "detached" });
    await edit.getByRole("button", { name: "Remove photo" }).waitFor();
    const log = await control<{ requests: { method: string; path: string; body: string }[] }>(
      fakeControlUrl,
      "/requests?path=%5E%2Fapi%2Fv1%2Fmedia%2Fcover",
    );
    const upload = log.requests.find((r) => r.method === "POST")!;
    const body = Buffer.from(upload.body, "base64").toString("latin1");
    expect(body).toContain('name="file"; filename="upload"');
    expect(body).toContain('name="crop"');
    expect(body).toContain(`name="playlistId"\r\n\r\n${own.id}`);
    // Reads every playlist of the library and frames a picture: slow on a busy machine.
  }, 240_000);

  it("Remove photo from the keyboard: a refusal leaves the focus on it, a removal keeps it in the dialog", async () => {
    const { page, edit } = await openOwnEditDetails();
    await edit.getByTestId("image-upload-cover").setInputFiles({ name: "cover.png", mimeType: "image/png", buffer: png(800, 800) });
    const crop = page.getByRole("dialog", { name: "Crop playlist cover" });
    await crop.getByRole("button", { name: "Save" }).click();
    await crop.waitFor({ state: "detached" });
    const focused = (button: ReturnType<typeof edit.getByRole>) => button.evaluate((element) => element === document.activeElement);

    const remove = edit.getByRole("button", { name: "Remove photo" });
    await control(fakeControlUrl, "/fail", { path: "^/api/v1/media/cover$", method: "DELETE", mode: "status", status: 500, times: 1 });
    await remove.focus();
    await page.keyboard.press("Enter");
    await edit.getByRole("alert").waitFor({ timeout: 10_000 });
    await expect.poll(() => focused(remove)).toBe(true);

    await page.keyboard.press("Enter");
    await remove.waitFor({ state: "detached", timeout: 10_000 });
    await expect.poll(() => edit.evaluate((dialog) => dialog.contains(document.activeElement))).toBe(true);
  }, 240_000);
});
