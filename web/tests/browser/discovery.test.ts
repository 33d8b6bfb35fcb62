// Search box, radio and onboarding in headless Chromium against the fake service.

import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { control, signIn, loggedRequests, bodyOf } from "../support/fake-service";
import { desktopPerTest, signedIn } from "./desktop";
import { afterPageTimers, settled } from "./browser";

// How long the search box waits after typing (its SEARCH_DEBOUNCE_MS).
const SEARCH_DEBOUNCE_MS = 250;

const pageUrl = inject("pageUrl");
const controlUrl = inject("fakeControlUrl");
const serviceUrl = inject("fakeServiceUrl");
const openTestDesktop = desktopPerTest();
const openSignedIn = signedIn(openTestDesktop);

const requests = (pathPattern: string) => loggedRequests(controlUrl, pathPattern);

/** Calls the fake service as the demo account. */
async function asDemo<T>(path: string, body?: unknown): Promise<T> {
  const token = await signIn(serviceUrl);
  const response = await fetch(serviceUrl + path, {
    method: body === undefined ? "GET" : "POST",
    headers: { authorization: `Bearer ${token}`, accept: "application/json", "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await response.json()) as T;
}

interface Station {
  id: string;
  title: string;
}

/** Starts `count` stations of the demo account from searched songs; answers them newest first. */
async function createStations(count: number): Promise<Station[]> {
  const found = await asDemo<{ tracks: { id: string }[] }>("/api/v1/search?q=Tone");
  const stations: Station[] = [];
  for (const track of found.tracks.slice(0, count)) {
    const answer = await asDemo<{ station: Station }>("/api/v1/radio", { seedType: "track", seedId: track.id });
    stations.unshift(answer.station);
  }
  return stations;
}

const location = (page: Page) => new URL(page.url());

describe("the search box", () => {
  it("combobox keys: arrows wrap, Home and End jump, Escape clears then closes, Enter submits and remembers", async () => {
    const { page } = await openSignedIn("/home");
    const box = page.getByRole("combobox", { name: "Search" });
    await box.waitFor({ timeout: 20_000 });
    await box.click();
    await box.pressSequentially("Tone");
    // Keys far enough apart each start a search, and the answer for the text before stays listed until
    // the whole word's comes: wait for that one, then count.
    await afterPageTimers(page, SEARCH_DEBOUNCE_MS);
    const options = page.getByRole("listbox", { name: "Search suggestions" }).getByRole("option");
    await expect.poll(() => options.count(), { timeout: 10_000 }).toBeGreaterThan(3);
    const count = await options.count();
    const selected = () => page.locator('[role="option"][aria-selected="true"]').getAttribute("id");
    const idOf = (index: number) => options.nth(index).getAttribute("id");

    await box.press("ArrowUp");
    expect(await selected()).toBe(await idOf(count - 1));
    await box.press("ArrowDown");
    expect(await selected()).toBe(await idOf(0));
    await box.press("End");
    expect(await selected()).toBe(await idOf(count - 1));
    await box.press("ArrowDown");
    expect(await selected()).toBe(await idOf(0));
    expect(await box.getAttribute("aria-activedescendant")).toBe(await idOf(0));
    // Bold words are text: the typed word in a <strong>, nothing parsed as markup.
    expect(await options.nth(0).locator("strong").first().textContent()).toBe("Tone");

    await box.press("Escape");
    expect(await page.locator('[role="option"][aria-selected="true"]').count()).toBe(0);
    await box.press("Escape");
    await page.getByTestId("search-dropdown").waitFor({ state: "detached" });
    await box.press("ArrowDown");
    await page.getByTestId("search-dropdown").waitFor();

    await box.press("Enter");
    await expect.poll(() => location(page).pathname + location(page).search).toBe("/search?q=Tone");
    const stored = await page.evaluate(() => localStorage.getItem("quorvane-search-history"));
    expect(JSON.parse(stored ?? "null")).toEqual({ state: { recent: ["Tone"] }, version: 0 });

    // Emptied, the box lists the history; removing the entry empties it.
    await page.getByRole("button", { name: "Clear search" }).click();
    await page.getByText("Recent searches").waitFor();
    await page.getByTitle('Remove "Tone" from recent searches').click();
    await page.getByText("Recent searches").waitFor({ state: "detached" });
  });

  it("one character sends nothing; the awkward text \"c++ (live\" is sent encoded and answered", async () => {
    const { page } = await openSignedIn("/home");
    const box = page.getByRole("combobox", { name: "Search" });
    await box.waitFor({ timeout: 20_000 });
    await control(controlUrl, "/requests/clear", {});
    await box.click();
    await box.pressSequentially("c");
    await afterPageTimers(page, SEARCH_DEBOUNCE_MS + 300);
    expect(await requests("^/api/v1/search")).toHaveLength(0);
    // The rest at once: typed key by key, a loaded machine may pause longer than the debounce between keys.
    await box.fill("c++ (live");
    await page.getByText("No results for “c++ (live”").waitFor({ timeout: 10_000 });
    const sent = await requests("^/api/v1/search");
    expect(sent.map((r) => r.query.q)).toEqual(["c++ (live"]);
  });

  it("a press on the list keeps the focus in the field: after removing a recent search or a press on the heading, typing fills the field", async () => {
    const { page } = await openSignedIn("/home");
    await page.evaluate(() => localStorage.setItem("quorvane-search-history", JSON.stringify({ state: { recent: ["alpha", "beta"] }, version: 0 })));
    await page.reload();
    const box = page.getByRole("combobox", { name: "Search" });
    await box.waitFor({ timeout: 20_000 });
    await box.click();
    await page.getByText("Recent searches").waitFor();
    await page.getByTitle('Remove "alpha" from recent searches').click();
    await page.getByTitle('Remove "alpha" from recent searches').waitFor({ state: "detached" });
    expect(await box.evaluate((element) => element === document.activeElement)).toBe(true);
    await page.keyboard.type("x");
    await page.getByText("Recent searches").click();
    await page.keyboard.type("y");
    expect(await box.inputValue()).toBe("xy");
  });

  it("a failing search says it is unavailable when nothing else can be listed", async () => {
    const { page } = await openSignedIn("/home");
    const box = page.getByRole("combobox", { name: "Search" });
    await box.waitFor({ timeout: 20_000 });
    await control(controlUrl, "/fail", { path: "^/api/v1/search", mode: "status", status: 200, body: { query: 1 } });
    await box.click();
    await box.pressSequentially("zebra");
    await page.getByTestId("search-dropdown").getByText("Search is temporarily unavailable.").waitFor({ timeout: 10_000 });
  });
});

describe("the radio page", () => {
  it("without stations shows the introduction and the recommendation controls", async () => {
    const { page } = await openSignedIn("/radio");
    await page.getByRole("heading", { name: "Endless music from anything you love." }).waitFor({ timeout: 20_000 });
    await page.getByTestId("recommendation-controls").waitFor();
    expect(await page.getByRole("heading", { name: "Your stations" }).count()).toBe(0);
  });

  it("with one station: featured as last played; play starts it, names it, and it shows as playing", async () => {
    const [station] = await createStations(1);
    const { page } = await openSignedIn("/radio");
    const featured = page.getByTestId("featured-station");
    await featured.waitFor({ timeout: 20_000 });
    await featured.getByText("Last played station").waitFor();
    await featured.getByRole("heading", { name: station!.title }).waitFor();
    await featured.getByRole("button", { name: "Play station" }).click();
    await page.getByText(`Playing ${station!.title}`).waitFor({ timeout: 10_000 });
    await featured.getByText("Now playing").waitFor({ timeout: 10_000 });
    await page.getByRole("heading", { name: "Up next on this station" }).waitFor();
    await featured.getByRole("button", { name: "Pause" }).waitFor();
  });

  it("with three stations: a late tune answer does not undo a newer one; removal the service refuses keeps the station", async () => {
    const stations = await createStations(3);
    const { page } = await openSignedIn("/radio");
    await expect.poll(() => page.getByTestId("station").count(), { timeout: 20_000 }).toBe(3);
    const second = stations[0]!;

    // The first change is answered late, after the second.
    await control(controlUrl, "/fail", { path: `^/api/v1/radio/${second.id}$`, method: "PATCH", mode: "delay", delayMs: 1500, times: 1 });
    await page.getByTestId("station").nth(0).hover();
    await page.getByRole("button", { name: `Tune ${second.title}` }).click();
    const sheet = page.getByRole("dialog", { name: `Tune ${second.title}` });
    await sheet.waitFor();
    await sheet.getByRole("radio", { name: "Low" }).click();
    await sheet.getByRole("radio", { name: "High" }).click();
    await sheet.getByText("Saved. It applies the next time this station plays.").waitFor({ timeout: 10_000 });
    // The late answer has come.
    await settled(page);
    expect(await sheet.getByRole("radio", { name: "High" }).getAttribute("aria-checked")).toBe("true");
    await sheet.getByRole("button", { name: "Close" }).click();
    // The featured card shows the list's entry: the newest answer's tune.
    expect(await page.getByTestId("featured-station").getByRole("list", { name: "Tuning" }).getByRole("listitem").allTextContents()).toEqual([
      "High variety",
    ]);
    const patches = (await requests(`^/api/v1/radio/${second.id}$`)).filter((r) => r.method === "PATCH").map(bodyOf);
    expect(patches).toEqual([
      { variety: "low", selection: "blend", filters: [] },
      { variety: "high", selection: "blend", filters: [] },
    ]);

    const third = stations[2]!;
    await control(controlUrl, "/fail", { path: `^/api/v1/radio/${third.id}$`, method: "DELETE", mode: "status", status: 500, times: 1 });
    await page.getByTestId("station").nth(2).hover();
    await page.getByRole("button", { name: `Remove ${third.title}` }).click();
    await page.getByText("Couldn't remove that station.").waitFor({ timeout: 10_000 });
    expect(await page.getByTestId("station").count()).toBe(3);
    await page.getByTestId("station").nth(2).hover();
    await page.getByRole("button", { name: `Remove ${third.title}` }).click();
    await expect.poll(() => page.getByTestId("station").count()).toBe(2);
  });

  it("recommendation controls: a failed save says so and reloads what the service holds", async () => {
    const { page } = await openSignedIn("/radio");
    const controls = page.getByTestId("recommendation-controls");
    await controls.waitFor({ timeout: 20_000 });
    await control(controlUrl, "/fail", { path: "^/api/v1/me/recommendation-prefs$", method: "PATCH", mode: "status", status: 500, times: 1 });
    const explicit = controls.getByRole("switch", { name: "Allow explicit songs" });
    const before = await explicit.getAttribute("aria-checked");
    await explicit.click();
    await controls.getByText("Couldn't save that. Try again.").waitFor({ timeout: 10_000 });
    await expect.poll(() => explicit.getAttribute("aria-checked")).toBe(before);
    await controls.getByRole("textbox", { name: "Add an artist" }).fill("  Test Signals ");
    await controls.getByRole("button", { name: "Add", exact: true }).first().click();
    await controls.getByRole("button", { name: "Remove Test Signals" }).waitFor();
    // The chip shows at once; its save reaches the service after.
    const lastPatch = async () => (await requests("^/api/v1/me/recommendation-prefs$")).filter((r) => r.method === "PATCH").map(bodyOf).at(-1);
    await expect.poll(lastPatch).toEqual({ artists: expect.arrayContaining(["Test Signals"]) });
  });
});

describe("onboarding", () => {
  it("a new account picks 3 genres, a language and artists (a slow first search ignored) and lands on /home", async () => {
    const { page } = await openSignedIn("/home", { email: "new@quorvane.test", frame: false });
    await expect.poll(() => location(page).pathname, { timeout: 20_000 }).toBe("/onboarding");
    await page.getByText("Step 1 of 3").waitFor({ timeout: 20_000 });
    const continueButton = page.getByRole("button", { name: "Continue" });
    const genreChips = page.locator("section button[aria-pressed]");
    const genreCount = await genreChips.count();
    for (let i = 0; i < 2; i += 1) await genreChips.nth(i).click();
    expect(await continueButton.isDisabled()).toBe(true);
    await genreChips.nth(2).click();
    expect(await continueButton.isDisabled()).toBe(false);
    if (genreCount > 12) {
      for (let i = 3; i < 12; i += 1) await genreChips.nth(i).click();
      expect(await genreChips.nth(12).isDisabled()).toBe(true);
      await genreChips.nth(0).click();
      expect(await genreChips.nth(12).isDisabled()).toBe(false);
    }
    await continueButton.click();
    await page.getByText("Step 2 of 3").waitFor();
    await page.locator("section button[aria-pressed]").first().click();
    await continueButton.click();
    await page.getByText("Step 3 of 3").waitFor();
    await page.getByText("Popular right now").waitFor();

    // The first search answers late, after the second: its answer is never shown.
    await control(controlUrl, "/fail", { path: "^/api/v1/onboarding/artists", mode: "delay", delayMs: 2500, times: 1 });
    const field = page.getByRole("searchbox", { name: "Search artists" });
    await field.fill("zz");
    await expect.poll(async () => (await requests("^/api/v1/onboarding/artists")).some((r) => r.query.q === "zz"), { timeout: 10_000 }).toBe(true);
    await field.fill("Test");
    await page.getByText("Search results").waitFor();
    const results = page.locator("section li button[aria-pressed]");
    await expect.poll(() => results.count(), { timeout: 10_000 }).toBeGreaterThan(0);
    const shown = await results.allTextContents();
    // The late answer for "zz" has come.
    await settled(page);
    expect(await results.allTextContents()).toEqual(shown);
    await field.fill("");
    await page.getByText("Popular right now").waitFor();
    const popular = page.locator("section li button[aria-pressed]");
    for (let i = 0; i < 3; i += 1) await popular.nth(i).click();
    await page.getByText("3 of 3 selected").waitFor();
    await control(controlUrl, "/requests/clear", {});
    await page.getByRole("button", { name: "Start listening" }).click();
    await expect.poll(() => location(page).pathname, { timeout: 20_000 }).toBe("/home");
    const saved = await requests("^/api/v1/onboarding/taste$");
    expect(saved).toHaveLength(1);
    const taste = bodyOf(saved[0]!) as { genres: string[]; languages: string[]; artists: { id: string; name: string }[] };
    expect(taste.languages).toHaveLength(1);
    expect(taste.artists).toHaveLength(3);
    expect(Object.keys(taste.artists[0]!).sort()).toEqual(["id", "name"]);
  });
});

const EMPTY_HOME = { recentlyPlayed: [], madeForYou: [], shelves: [], suggested: [] };
const EMPTY_DISCOVER = { topArtists: [], trending: [], charts: [], newReleases: [], featuredPlaylists: [] };

describe("home and discover", () => {
  it("home shows the greeting, recently played, the service's shelves; a failing discover answer does not hold it up", async () => {
    await control(controlUrl, "/fail", { path: "^/api/v1/discover$", mode: "status", status: 500 });
    const { page } = await openSignedIn("/home");
    await page.getByRole("heading", { name: /^Good (morning|afternoon|evening|night)$/, level: 1 }).waitFor({ timeout: 20_000 });
    await page.getByRole("heading", { name: "Recently played" }).waitFor();
    expect(await page.getByTestId("home-empty").count()).toBe(0);
    expect(await page.getByRole("heading", { name: "Top Artists" }).count()).toBe(0);
  });

  it("a new user's empty answers show only the greeting and the empty states", async () => {
    await control(controlUrl, "/fail", { path: "^/api/v1/home$", mode: "status", status: 200, body: EMPTY_HOME });
    await control(controlUrl, "/fail", { path: "^/api/v1/discover$", mode: "status", status: 200, body: EMPTY_DISCOVER });
    const { page } = await openSignedIn("/home");
    await page.getByTestId("home-empty").waitFor({ timeout: 20_000 });
    await page.getByText("Your home fills up as you listen").waitFor();
    await page.getByText("Play something and it will show up here.").waitFor();
    expect(await page.getByRole("heading", { name: "Made for you" }).count()).toBe(0);
    await page.goto(pageUrl + "/discover");
    await page.getByTestId("discover-empty").waitFor({ timeout: 20_000 });
    await page.getByText("Songs picked from what you play.").waitFor();
    await page.getByText("Nothing to discover yet").waitFor();
  });

  it("a malformed home answer shows an error with Try again, never a blank page", async () => {
    await control(controlUrl, "/fail", { path: "^/api/v1/home$", mode: "status", status: 200, body: { recentlyPlayed: "nope" } });
    const { page } = await openSignedIn("/home");
    const alert = page.getByRole("alert").filter({ hasText: "The server returned an unexpected shape." });
    await alert.waitFor({ timeout: 20_000 });
    await control(controlUrl, "/clear", {});
    await alert.getByRole("button", { name: "Try again" }).click();
    await page.getByRole("heading", { name: "Recently played" }).waitFor({ timeout: 20_000 });
  });

  it("discover lists its shelves in order", async () => {
    const { page } = await openSignedIn("/discover");
    await page.getByRole("heading", { name: "Discover", level: 1 }).waitFor({ timeout: 20_000 });
    const titles = await page.locator("section[aria-label] h2").allTextContents();
    const shelves = titles.filter((t) => ["Trending now", "New releases", "Top charts", "Featured playlists"].includes(t));
    expect(shelves.length).toBeGreaterThan(0);
    expect(shelves).toEqual(["Trending now", "New releases", "Top charts", "Featured playlists"].filter((t) => shelves.includes(t)));
  });
});

describe("the search page", () => {
  it("a 429 answer with \"retry-after: 7\" shows the too-fast message and 7s", async () => {
    await control(controlUrl, "/fail", {
      path: "^/api/v1/search$",
      mode: "status",
      status: 429,
      headers: { "retry-after": "7" },
      body: { error: { code: "rate_limited", message: "Slow down." } },
    });
    const { page } = await openSignedIn("/search?q=tone");
    const alert = page.getByRole("alert").filter({ hasText: "You are searching a little too fast. Try again shortly." });
    await alert.waitFor({ timeout: 20_000 });
    expect(await alert.textContent()).toContain("7s");
  });

  it("results: top result, songs, cards; the filter chips narrow and a new query resets them", async () => {
    const { page } = await openSignedIn("/search?q=tone");
    await page.getByTestId("top-result").waitFor({ timeout: 20_000 });
    const chips = page.getByRole("group", { name: "Filter results" }).getByRole("button");
    expect((await chips.allTextContents())[0]).toBe("All");
    await chips.filter({ hasText: "Songs" }).click();
    expect(await page.getByTestId("top-result").count()).toBe(0);
    await page.goto(pageUrl + "/search?q=signals");
    await page.getByTestId("top-result").waitFor({ timeout: 20_000 });
    expect(await chips.filter({ hasText: "All" }).getAttribute("aria-pressed")).toBe("true");
  });

  it("without a query shows the genres to browse; nonsense shows no results", async () => {
    const { page } = await openSignedIn("/search");
    await page.getByRole("heading", { name: "Browse all" }).waitFor({ timeout: 20_000 });
    await expect.poll(() => page.locator('a[href^="/genre/"]').count()).toBeGreaterThan(0);
    await page.goto(pageUrl + "/search?q=" + encodeURIComponent("c++ (live"));
    await page.getByText("No results found for “c++ (live”").waitFor({ timeout: 20_000 });
  });
});
