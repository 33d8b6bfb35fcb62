// Friends and profiles in headless Chromium against the fake service: a
// friend's now-playing report reaches the friends screen through the Connect
// notice, the privacy menu saves and rolls back, and following from a profile
// (including across a block).

import { describe, expect, inject, it } from "vitest";
import { accountCalls, control, signIn } from "../support/fake-service";
import { desktopPerTest, signedIn } from "./desktop";
import { settled } from "./browser";

const pageUrl = inject("pageUrl");
const fakeServiceUrl = inject("fakeServiceUrl");
const fakeControlUrl = inject("fakeControlUrl");
const openTestDesktop = desktopPerTest();
const openSignedIn = signedIn(openTestDesktop);

interface SocketRow {
  email: string;
  kind: string;
}

const connected = async () =>
  (await control<{ sockets: SocketRow[] }>(fakeControlUrl, "/realtime/sockets")).sockets.filter((s) => s.kind === "connect").length;

const requestsTo = async (path: string, method = "GET") =>
  (await control<{ requests: { method: string }[] }>(fakeControlUrl, `/requests?path=${encodeURIComponent(path)}`)).requests.filter(
    (r) => r.method === method,
  ).length;

/** A call to the fake service as another account. */
async function as(email: string, method: string, path: string, body?: unknown): Promise<Record<string, unknown>> {
  const token = await signIn(fakeServiceUrl, email);
  const response = await fetch(fakeServiceUrl + path, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json", accept: "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  if (!response.ok) throw new Error(`${method} ${path} answered ${response.status}: ${await response.text()}`);
  return (await response.json()) as Record<string, unknown>;
}

describe("friends listening", () => {
  it("shows a friend's new song soon after their report, through the notice, and listens along", async () => {
    const { page } = await openSignedIn("/friends");
    const card = page.getByRole("article", { name: "Alex Rivera" });
    await card.waitFor({ timeout: 20_000 });
    await expect.poll(connected, { timeout: 15_000 }).toBe(1);
    // Counted once the screen's own reads are in, so that only a read the report brings adds to it.
    await settled(page);
    const loads = await requestsTo("^/api/v1/friends/listening$");

    await as("alex@quorvane.test", "POST", "/api/v1/me/now-playing", {
      trackId: "qtlongopusa",
      positionMs: 30_000,
      durationMs: 180_000,
      isPlaying: true,
      deviceId: null,
      contextType: "unknown",
      contextId: null,
    });
    // Well inside the minute of the regular reload: only the notice can bring it.
    await card.getByText("Long Opus Tone A").waitFor({ timeout: 15_000 });
    await card.getByText("Listening now on computer").waitFor();
    expect(await requestsTo("^/api/v1/friends/listening$")).toBeGreaterThan(loads);

    await card.getByRole("button", { name: "Listen along" }).click();
    await page.getByTestId("player-bar").getByText("Long Opus Tone A").waitFor({ timeout: 15_000 });
    // The card's title turns to the accent colour: it is the song this user plays now.
    await expect
      .poll(() => card.getByTestId("friend-track-title").getAttribute("class"))
      .toMatch(/\btext-accent\b/);
  });

  it("saves a privacy choice, and rolls it back when the connection is lost", async () => {
    const { page } = await openSignedIn("/friends");
    await page.getByRole("button", { name: "Your privacy" }).click();
    const now = page.getByRole("radiogroup", { name: "What you play now, and your Jams" });
    const recent = page.getByRole("radiogroup", { name: "What you played recently" });
    await expect.poll(() => now.getByRole("radio", { name: "Friends" }).getAttribute("aria-checked"), { timeout: 10_000 }).toBe("true");

    await now.getByRole("radio", { name: "Everyone" }).click();
    await expect.poll(() => requestsTo("^/api/v1/me/listening-privacy$", "PATCH")).toBe(1);
    expect(await as("demo@quorvane.test", "GET", "/api/v1/me/listening-privacy")).toEqual({
      listeningActivity: "public",
      recentlyPlayed: "followers",
    });

    await control(fakeControlUrl, "/fail", { path: "^/api/v1/me/listening-privacy$", method: "PATCH", mode: "reset" });
    await recent.getByRole("radio", { name: "Only me" }).click();
    await page.getByText("Couldn't save that. Try again.").waitFor({ timeout: 15_000 });
    expect(await recent.getByRole("radio", { name: "Followers" }).getAttribute("aria-checked")).toBe("true");
    expect(await recent.getByRole("radio", { name: "Only me" }).getAttribute("aria-checked")).toBe("false");

    // A press outside closes the panel.
    await page.getByRole("heading", { name: "Recent activity" }).click();
    await page.getByRole("dialog", { name: "Who sees your listening" }).waitFor({ state: "detached" });
  });
});

describe("playlist notices", () => {
  it("tells of a change someone else made to the playlist on screen, and not of this user's own", async () => {
    const library = await (await accountCalls(fakeServiceUrl))<{ playlists: { id: string; name: string }[] }>("GET", "/api/v1/library");
    const id = library.playlists.find((p) => p.name === "Friday Collab")!.id;
    const { page } = await openSignedIn(`/playlist/${id}`);
    await page.getByRole("heading", { name: "Friday Collab" }).first().waitFor({ timeout: 20_000 });
    await expect.poll(connected, { timeout: 15_000 }).toBe(1);
    const track = (title: string) => ({ providerTrackId: "quorvane:track:qtlongopusa", title, artistNames: "Tone", durationMs: 180_000, artworkUrl: null });

    // The page's own reads of the playlist's parts are in before counting: a late one would stand for the
    // read that the notice of this user's change brings, and the toast be looked for before that notice.
    await settled(page);
    const reads = await requestsTo(`^/api/v1/playlists/${id}`);
    await as("demo@quorvane.test", "POST", `/api/v1/playlists/${id}/tracks`, { track: track("Mine") });
    // The page refetches on its own change too, but says nothing.
    await expect.poll(() => requestsTo(`^/api/v1/playlists/${id}`), { timeout: 10_000 }).toBeGreaterThan(reads);
    expect(await page.getByTestId("toast-host").textContent()).toBe("");

    await as("alex@quorvane.test", "POST", `/api/v1/playlists/${id}/tracks`, { track: track("Theirs") });
    await page.getByTestId("toast-host").getByText("Alex Rivera added \u201cLong Opus Tone A\u201d").waitFor({ timeout: 15_000 });
  });
});

describe("profiles", () => {
  it("follows and unfollows; the counts follow the refresh", async () => {
    const { page } = await openSignedIn("/user/alex");
    const header = page.getByTestId("profile-header");
    await header.waitFor({ timeout: 20_000 });
    const followers = header.locator("dl > div").filter({ hasText: "Followers" }).locator("dd");
    const before = Number(await followers.textContent());

    await page.getByRole("button", { name: "Following Alex Rivera" }).click();
    await page.getByRole("button", { name: "Follow Alex Rivera" }).waitFor();
    await expect.poll(async () => Number(await followers.textContent())).toBe(before - 1);

    await page.getByRole("button", { name: "Follow Alex Rivera" }).click();
    await expect.poll(async () => Number(await followers.textContent())).toBe(before);
    await page.getByRole("button", { name: /^(Following|Unfollow) Alex Rivera$/ }).waitFor();
  });

  it("says so when the account has blocked this user, and shows the bio's markup as text", async () => {
    const { page } = await openSignedIn("/user/alex");
    await page.getByRole("button", { name: "Following Alex Rivera" }).click();
    await page.getByRole("button", { name: "Follow Alex Rivera" }).waitFor();

    const demo = await as("demo@quorvane.test", "GET", "/api/v1/profiles/demo");
    await as("alex@quorvane.test", "POST", "/api/v1/social/block", { targetUserId: demo.userId });
    await page.getByRole("button", { name: "Follow Alex Rivera" }).click();
    await page.getByRole("alert").getByText("You cannot follow this account.").waitFor({ timeout: 15_000 });
    await page.getByRole("button", { name: "Follow Alex Rivera" }).waitFor();

    await page.goto(pageUrl + "/user/zqedge");
    const bio = page.getByTestId("profile-bio");
    await bio.waitFor({ timeout: 20_000 });
    expect(await bio.textContent()).toMatch(/</);
    expect(await bio.locator("*").count()).toBe(0);
  });
});
