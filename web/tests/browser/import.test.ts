// The import screen in headless Chromium against the fake service: profile,
// pager and search, link imports followed to their end, polling that gives
// up, a late page that is dropped, and "Sign in with Spotify" through a
// stand-in browser that follows the consent page back into the program.

import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { control, loggedRequests } from "../support/fake-service";
import { desktopPerTest, type Desktop } from "./desktop";
import { afterPageTimers, settled, typeBurst } from "./browser";

// How often the page asks for a running job (its POLL_INTERVAL_MS).
const POLL_INTERVAL_MS = 2_000;

const pageUrl = inject("pageUrl");
const controlUrl = inject("fakeControlUrl");
const openTestDesktop = desktopPerTest();

const requests = (pathPattern: string) => loggedRequests(controlUrl, pathPattern);

/**
 * Opens "/import" signed in as demo; every toast shown from then on is kept
 * in `window.__toasts` (one entry per toast, however long it stays).
 */
async function openImport(): Promise<Desktop> {
  const desktop = await openTestDesktop({ prepare: (bridge) => bridge.signInAs("demo@quorvane.test") });
  // The stand-in for the desktop's browser: follows the consent page and hands its link back as the shell would.
  desktop.bridge.handle("plugin:opener|open_url", async ({ url }) => {
    const answer = await fetch(String(url), { redirect: "manual" });
    const link = new URL(answer.headers.get("location") ?? "");
    const provider = link.host === "import" ? "spotify" : link.host;
    setTimeout(() => void desktop.bridge.emit("quorvane://connect-callback", { provider, query: [...link.searchParams] }), 50);
    return null;
  });
  await desktop.page.goto(pageUrl + "/import");
  await desktop.page.getByRole("heading", { name: "Import your music" }).waitFor({ timeout: 20_000 });
  await desktop.page.evaluate(() => {
    const seen: string[] = [];
    (window as unknown as { __toasts: string[] }).__toasts = seen;
    const host = document.querySelector('[data-testid="toast-host"]')!;
    new MutationObserver((changes) => {
      for (const change of changes) {
        for (const node of change.addedNodes) {
          if (node instanceof HTMLElement && (node.getAttribute("role") === "status" || node.getAttribute("role") === "alert")) {
            seen.push(node.textContent ?? "");
          }
        }
      }
    }).observe(host, { childList: true });
  });
  return desktop;
}

const pager = (page: Page) => page.getByRole("navigation", { name: "Pages" });
const toasts = (page: Page) => page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts);

async function submit(page: Page, label: string, text: string, button: string) {
  await page.getByRole("textbox", { name: label, exact: true }).fill(text);
  await page.getByRole("button", { name: button, exact: true }).click();
}

async function showProfile(page: Page) {
  await submit(page, "Spotify profile link or user id", "https://open.spotify.com/user/listener9", "Show my playlists");
  await page.getByRole("heading", { name: "Your Spotify Playlists" }).waitFor();
  await page.getByText("Public playlists of listener9", { exact: true }).waitFor();
  await page.getByText("1–20 of 37").waitFor();
}

describe("the import screen", () => {
  it("lists a public profile's playlists in pages of 20 and searches them with one request", async () => {
    const { page } = await openImport();
    await showProfile(page);
    expect(await page.locator("article").count()).toBe(20);
    await pager(page).getByRole("button", { name: "Next" }).click();
    await page.getByText("21–37 of 37").waitFor();
    expect(await pager(page).getByRole("button", { name: "Next" }).isDisabled()).toBe(true);
    await pager(page).getByRole("button", { name: "Previous" }).click();
    await page.getByText("1–20 of 37").waitFor();

    await control(controlUrl, "/requests/clear", {});
    await typeBurst(page.getByLabel("Search your Spotify playlists"), "Focus");
    await expect.poll(() => page.locator("article").count()).toBe(6);
    await expect.poll(async () => (await requests("^/api/v1/import/playlists$")).map((r) => r.query)).toEqual([
      { offset: "0", query: "Focus" },
    ]);
    expect(await pager(page).count()).toBe(0);
    await page.getByLabel("Search your Spotify playlists").fill("zzz");
    await page.getByText("No playlists match that search").waitFor();
  });

  it("drops a page answered for an older search than the latest", async () => {
    const { page } = await openImport();
    await showProfile(page);
    await control(controlUrl, "/fail", { path: "^/api/v1/import/playlists$", query: "query=Gym", mode: "delay", delayMs: 2_500, times: 1 });
    const search = page.getByLabel("Search your Spotify playlists");
    await search.fill("Gym");
    await expect.poll(async () => (await requests("^/api/v1/import/playlists$")).some((r) => r.query.query === "Gym")).toBe(true);
    await search.fill("Road");
    await page.getByRole("article", { name: "Road Songs", exact: true }).waitFor();
    // The late answer for "Gym" arrives meanwhile and changes nothing.
    await expect.poll(async () => (await requests("^/api/v1/import/playlists$")).length, { timeout: 10_000 }).toBeGreaterThanOrEqual(3);
    await settled(page);
    expect(await page.getByRole("article", { name: "Gym Bangers", exact: true }).count()).toBe(0);
    expect(await page.getByRole("article", { name: "Road Songs", exact: true }).count()).toBe(1);
  });

  it("follows a link import to its end and reports it once", async () => {
    const { page } = await openImport();
    await submit(page, "Spotify link", "  https://open.spotify.com/track/abc123  ", "Import");
    await page.getByTestId("import-job").getByText("Song abc123").waitFor();
    expect(await page.getByRole("textbox", { name: "Spotify link", exact: true }).inputValue()).toBe("");
    await page.getByText("Import complete").waitFor({ timeout: 15_000 });
    await page.getByRole("link", { name: "Open playlist" }).waitFor();
    await page.getByRole("heading", { name: "Import history" }).waitFor();
    const polls = (await requests("^/api/v1/import/jobs/")).length;
    // Past the next poll (every 2 s), had there been one.
    await afterPageTimers(page, POLL_INTERVAL_MS + 500);
    expect((await requests("^/api/v1/import/jobs/")).length).toBe(polls);
    expect((await toasts(page)).filter((t) => t.startsWith("Imported “Song abc123”"))).toEqual(["Imported “Song abc123” — 1 tracks."]);
    expect(await toasts(page)).toContain("Importing “Song abc123”…");
  });

  it("a refused link keeps its text and shows the link's message", async () => {
    const { page } = await openImport();
    await submit(page, "Spotify link", "https://spotify.link/xyz", "Import");
    await page.getByText("Short Spotify links can't be opened here.", { exact: false }).waitFor();
    expect(await page.getByRole("textbox", { name: "Spotify link", exact: true }).inputValue()).toBe("https://spotify.link/xyz");
  });

  it("stops polling after five failures in a row and keeps the last state", async () => {
    const { page } = await openImport();
    await control(controlUrl, "/fail", { path: "^/api/v1/import/jobs/", mode: "status", status: 503 });
    await submit(page, "Spotify link", "https://open.spotify.com/album/slow1", "Import");
    await page.getByTestId("import-job").getByText("Queued").waitFor();
    await expect.poll(async () => (await requests("^/api/v1/import/jobs/")).length, { timeout: 20_000 }).toBe(5);
    await afterPageTimers(page, POLL_INTERVAL_MS + 500);
    expect((await requests("^/api/v1/import/jobs/")).length).toBe(5);
    expect(await page.getByTestId("import-job").getByText("Queued").count()).toBe(1);
  });

  it("Sign in with Spotify ends in the connected layout and notifies", async () => {
    const { page, bridge } = await openImport();
    bridge.handle("plugin:notification|is_permission_granted", () => true);
    await page.getByRole("button", { name: "Sign in with Spotify" }).click();
    await page.getByRole("heading", { name: "Your Spotify Playlists" }).waitFor({ timeout: 20_000 });
    await page.getByText("Connected as", { exact: false }).waitFor();
    await page.getByRole("button", { name: "Disconnect", exact: true }).waitFor();
    // Listening had begun before the browser was opened.
    const order = bridge.commands.map((c) => c.command).filter((c) => c === "plugin:event|listen" || c === "plugin:opener|open_url");
    expect(order.indexOf("plugin:opener|open_url")).toBeGreaterThan(0);
    expect(bridge.calls("plugin:notification|notify")).toEqual([{ options: { title: "Spotify connected", body: "Pick the playlists you want to import." } }]);
    const [completed] = await requests("^/api/v1/import/spotify/complete$");
    expect(completed).toBeDefined();
  });

  it("a Spotify link without a state reports its error and the address loses the callback keys", async () => {
    const { page, bridge } = await openImport();
    await bridge.emit("quorvane://connect-callback", { provider: "spotify", query: [["spotify_error", "denied"]] });
    await page.getByText("Spotify authorization was cancelled.").waitFor();
    await page.goto(pageUrl + "/import?spotify_connected=1&keep=1");
    await page.getByRole("heading", { name: "Import your music" }).waitFor();
    await expect.poll(() => new URL(page.url()).search).toBe("?keep=1");
  });
});
