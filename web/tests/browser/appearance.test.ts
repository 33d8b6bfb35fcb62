// The appearance in headless Chromium: the account's stored copy applied at
// sign-in, the section's controls, one save per burst, and a refused save.

import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { control } from "../support/fake-service";
import { desktopPerTest, type Desktop } from "./desktop";
import { afterPageTimers } from "./browser";

// How long the page waits before saving a change (its SAVE_DELAY_MS).
const SAVE_DELAY_MS = 1_000;

const pageUrl = inject("pageUrl");
const fakeControlUrl = inject("fakeControlUrl");

const openTestDesktop = desktopPerTest();

const rootAttribute = (page: Page, name: string) => page.evaluate((n) => document.documentElement.getAttribute(n), name);
const rootProperty = (page: Page, name: string) =>
  page.evaluate((n) => document.documentElement.style.getPropertyValue(n), name);

async function saves(): Promise<unknown[]> {
  const log = await control<{ requests: { method: string; path: string; body: string }[] }>(
    fakeControlUrl,
    "/requests?path=personalization",
  );
  return log.requests
    .filter((r) => r.method === "PUT")
    .map((r) => JSON.parse(Buffer.from(r.body, "base64").toString("utf8")) as unknown);
}

async function signedInWithSection(): Promise<Desktop> {
  const desktop = await openTestDesktop({ prepare: (bridge) => bridge.signInAs("demo@quorvane.test") });
  const { page } = desktop;
  await page.goto(`${pageUrl}/home`);
  await expect.poll(() => rootAttribute(page, "data-background"), { timeout: 20_000 }).toBe("gradient");
  type Hooks = { __QUORVANE_TEST__?: { showAppearanceSection(): void } };
  await page.waitForFunction(() => (window as unknown as Hooks).__QUORVANE_TEST__ !== undefined);
  await page.evaluate(() => (window as unknown as Hooks).__QUORVANE_TEST__?.showAppearanceSection());
  await page.getByTestId("appearance-section").waitFor();
  return desktop;
}

describe("appearance", () => {
  it("applies the account's copy on a device without one, without saving it back", async () => {
    const { page } = await signedInWithSection();
    expect(await rootAttribute(page, "data-theme")).toBe("dark");
    expect(await rootProperty(page, "--qvn-accent")).toBe("167 139 250");
    expect(await rootProperty(page, "--backdrop-blur")).toBe("32px");
    expect(await page.getByRole("radio", { name: "Violet" }).getAttribute("aria-checked")).toBe("true");
    expect(await page.getByRole("radio", { name: "Midnight" }).getAttribute("aria-checked")).toBe("true");
    // The full-screen player's bars, drawn on artwork, take the accent too.
    await page.evaluate(() => window.__QUORVANE_TEST__!.player.getState().toggleFullScreen());
    const volume = page.getByRole("dialog", { name: "Now playing" }).getByRole("slider", { name: "Volume" });
    expect(await volume.evaluate((e) => getComputedStyle(e).getPropertyValue("--qvn-accent-bright").trim())).toBe("167 139 250");
    // Past the save delay, had a save been asked for.
    await afterPageTimers(page, SAVE_DELAY_MS + 500);
    expect(await saves()).toEqual([]);
  });

  it("sets the document's attributes at once and saves once after a burst of changes", async () => {
    const { page, bridge } = await signedInWithSection();
    // The burst is one task of the page's: driven click by click, a loaded machine could space the
    // clicks wider than the save delay and make two bursts of one.
    const burst = await Promise.all([
      page.getByRole("radio", { name: "Light" }).elementHandle(),
      page.getByRole("radio", { name: "Outline" }).elementHandle(),
      page.getByRole("radio", { name: "Docked" }).elementHandle(),
      page.getByRole("radio", { name: "Solid", exact: true }).first().elementHandle(),
    ]);
    await page.evaluate((radios) => radios.forEach((radio) => (radio as HTMLElement).click()), burst);
    expect(await rootAttribute(page, "data-theme")).toBe("light");
    expect(await rootProperty(page, "--qvn-accent")).toBe("104 86 155");
    expect(await rootAttribute(page, "data-cards")).toBe("outline");
    expect(await rootAttribute(page, "data-player")).toBe("docked");
    expect(await rootAttribute(page, "data-background")).toBe("solid");
    expect(await page.getByRole("slider", { name: "Background dimming" }).count()).toBe(0);

    await expect.poll(() => page.getByTestId("appearance-status").textContent(), { timeout: 10_000 }).toBe("Saved to your account");
    const sent = (await saves()) as { appearance: { value: Record<string, unknown>; updatedAt: number } }[];
    expect(sent).toHaveLength(1);
    expect(sent[0]?.appearance.value).toMatchObject({ mode: "light", cardStyle: "outline", playerStyle: "docked", background: "solid" });
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("quorvane:appearance") ?? "null") as unknown);
    expect(stored).toEqual(sent[0]?.appearance);
    // The window follows the theme.
    await expect.poll(() => bridge.calls("window_chrome").at(-1)).toEqual({ background: [238, 240, 244], dark: false });
  });

  it("keeps a refused save on the device: 'Saved on this device only'", async () => {
    const { page } = await signedInWithSection();
    await control(fakeControlUrl, "/fail", { path: "^/api/v1/account/personalization$", method: "PUT", mode: "status", status: 503 });
    await page.getByRole("radio", { name: "Teal" }).click();
    expect(await page.getByTestId("appearance-status").textContent()).toBe("Saving…");
    await expect.poll(() => page.getByTestId("appearance-status").textContent(), { timeout: 10_000 }).toBe("Saved on this device only");
    expect(await rootProperty(page, "--qvn-accent")).toBe("45 212 191");
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem("quorvane:appearance") ?? "null") as { value: { accent: string } });
    expect(stored.value.accent).toBe("teal");
  });

  it("follows the desktop's scheme under 'System'", async () => {
    const { page, bridge } = await signedInWithSection();
    await page.getByRole("radio", { name: "System" }).click();
    expect(await rootAttribute(page, "data-theme")).toBe("dark");
    bridge.colorScheme = "light";
    await bridge.emit("quorvane://color-scheme", { scheme: "light" });
    await expect.poll(() => rootAttribute(page, "data-theme")).toBe("light");
    expect(await rootProperty(page, "--qvn-accent")).toBe("104 86 155");
    await bridge.emit("quorvane://color-scheme", { scheme: "default" });
    await expect.poll(() => rootAttribute(page, "data-theme")).toBe("dark");
  });

  it("draws the chosen background behind the frame: the gradient, a solid colour, the playing song's artwork", async () => {
    const { page } = await signedInWithSection();
    // The window's top edge, above the title bar's controls: only the backdrop is drawn there.
    const edge = () => page.screenshot({ clip: { x: 0, y: 0, width: 400, height: 4 } });
    const gradient = await edge();
    // Dimmed further, the gradient darkens.
    await page.getByRole("slider", { name: "Background dimming" }).focus();
    await page.keyboard.press("End");
    await expect.poll(() => rootProperty(page, "--backdrop-dim")).toBe("0.9");
    expect((await edge()).equals(gradient)).toBe(false);
    await page.getByRole("radio", { name: "Solid", exact: true }).first().click();
    await expect.poll(() => rootAttribute(page, "data-background")).toBe("solid");
    const solid = await edge();
    expect(solid.equals(gradient)).toBe(false);

    await page.getByRole("radio", { name: "Playing artwork" }).click();
    const backdrop = page.getByTestId("appearance-backdrop").locator("img");
    expect(await backdrop.count()).toBe(0); // nothing plays yet
    const artworkUrl = await page.evaluate(async () => {
      const hooks = window.__QUORVANE_TEST__!;
      const artist = await hooks.endpoints.fetchArtistDetail("qatestsignals");
      if (!artist.ok) throw new Error("no tone artist");
      const album = await hooks.endpoints.fetchAlbumDetail(artist.value.albums[0]!.id);
      if (!album.ok) throw new Error("no tone album");
      const track = (album.value as unknown as { tracks: { artworkUrl: string | null }[] }).tracks[0]!;
      hooks.player.setState({ nowPlaying: track as never });
      return track.artworkUrl;
    });
    expect(artworkUrl).toBeTruthy();
    await expect.poll(() => backdrop.evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0), { timeout: 10_000 }).toBe(true);
    expect((await edge()).equals(solid)).toBe(false);
  });
});
