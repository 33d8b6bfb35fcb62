// Music DNA, Time Machine and Playlist DNA in headless Chromium against the fake service.

import { afterEach, describe, expect, inject, it } from "vitest";
import { control, signIn, loggedRequests } from "../support/fake-service";
import { desktopPerTest, signedIn } from "./desktop";
import { afterPageTimers, settled } from "./browser";

const pageUrl = inject("pageUrl");
const controlUrl = inject("fakeControlUrl");
const serviceUrl = inject("fakeServiceUrl");
const openTestDesktop = desktopPerTest();
const openSignedIn = signedIn(openTestDesktop);

const requests = (pathPattern: string) => loggedRequests(controlUrl, pathPattern);

afterEach(async () => {
  await control(controlUrl, "/clear", {});
});

describe("Music DNA", () => {
  it("asks again every 1.5 s while months are pending and stops at zero, keeping the user's month", async () => {
    await control(controlUrl, "/reset", {});
    await control(controlUrl, "/requests/clear", {});
    const { page } = await openSignedIn("/dna");
    await expect.poll(() => page.getByText(/2 more on the way/).count(), { timeout: 20_000 }).toBe(1);
    const slider = page.getByRole("slider", { name: "Month" });
    await slider.focus();
    await slider.press("Home");
    const chosen = await slider.getAttribute("aria-valuetext");
    await expect.poll(() => page.getByText(/more on the way/).count(), { timeout: 10_000 }).toBe(0);
    // Past the next ask's 1.5 s on the page's own clock, had the polling gone on.
    await afterPageTimers(page, 1_500 + 300);
    expect(await requests("^/api/v1/dna/evolution$")).toHaveLength(3);
    expect(await slider.getAttribute("aria-valuetext")).toBe(chosen);
  });

  it("shows its failure text when the evolution cannot be loaded", async () => {
    await control(controlUrl, "/fail", { path: "^/api/v1/dna/evolution$", mode: "status", status: 500 });
    const { page } = await openSignedIn("/dna");
    await page.getByText("Could not load your Music DNA. Try again in a moment.").waitFor({ timeout: 20_000 });
  });

  it("the compare chooser opens and picks by keys, skipping the shown month, and closes on Escape", async () => {
    const { page } = await openSignedIn("/dna");
    const chooser = page.locator("button[aria-controls=dna-compare-list]");
    await chooser.waitFor({ timeout: 20_000 });
    await chooser.focus();
    await chooser.press("ArrowDown");
    const list = page.getByRole("listbox", { name: "Compare with" });
    await list.waitFor();
    // The newest month is shown, so its entry is disabled and the highlight skips it.
    expect(await list.getByRole("option").nth(1).getAttribute("aria-disabled")).toBe("true");
    await chooser.press("ArrowDown");
    const target = await list.getByRole("option").nth(2).locator("span").first().textContent();
    await chooser.press("Enter");
    await expect.poll(() => chooser.textContent()).toBe(`Compare with ${target}`);
    await chooser.press("Enter");
    await list.waitFor();
    await chooser.press("Escape");
    await list.waitFor({ state: "detached" });
  });

  it("the landscape is drawn and wheel zooming does not scroll the page", async () => {
    const { page } = await openSignedIn("/dna");
    const canvas = page.getByRole("img", { name: /Your genres over time as a landscape/ });
    await canvas.waitFor({ timeout: 20_000 });
    const drawn = () =>
      canvas.evaluate((c: HTMLCanvasElement) => {
        const data = c.getContext("2d")!.getImageData(0, 0, c.width, c.height).data;
        let lit = 0;
        for (let i = 3; i < data.length; i += 4) if (data[i]! > 0) lit++;
        return lit;
      });
    await expect.poll(drawn, { timeout: 10_000 }).toBeGreaterThan(1000);
    const box = (await canvas.boundingBox())!;
    const scrolled = () => page.evaluate(() => document.querySelector("[data-screen=DnaScreen]")!.closest("[data-scroll-container], main")?.scrollTop ?? 0);
    const before = await scrolled();
    // What became of each wheel turn once the page had it: a turn left to the browser scrolls after it
    // returns, and could not yet show in the scroll position.
    await page.evaluate(() => {
      const kept: boolean[] = [];
      (window as { __wheels?: boolean[] }).__wheels = kept;
      addEventListener("wheel", (event) => kept.push(event.defaultPrevented));
    });
    await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
    for (let i = 0; i < 10; i++) await page.mouse.wheel(0, 400);
    const wheels = () => page.evaluate(() => (window as { __wheels?: boolean[] }).__wheels ?? []);
    await expect.poll(async () => (await wheels()).length).toBe(10);
    expect(await wheels()).toEqual(Array<boolean>(10).fill(true));
    expect(await scrolled()).toBe(before);
  });
});

describe("Time Machine", () => {
  it("opens today as a day; a date that is no real day still renders, and its earlier years are sent as they stand", async () => {
    const { page } = await openSignedIn("/time-machine");
    await page.getByRole("tab", { name: "Day", selected: true }).waitFor({ timeout: 20_000 });

    await page.goto(pageUrl + "/time-machine?g=day&date=2025-02-29");
    const earlier = page.getByRole("button", { name: "2024", exact: true });
    await earlier.waitFor({ timeout: 20_000 });
    const historyLength = await page.evaluate(() => history.length);
    await control(controlUrl, "/requests/clear", {});
    await earlier.click();
    await expect.poll(() => new URL(page.url()).search).toBe("?g=day&date=2024-02-29");
    expect(await page.evaluate(() => history.length)).toBe(historyLength);
    await expect
      .poll(async () => (await requests("^/api/v1/time-machine$")).map((r) => r.query.date))
      .toContainEqual("2024-02-29");
    await page.getByRole("button", { name: /^Travel to a date, now/ }).waitFor();
    // The request has reached the service; its answer is shown (or its failure said) once the page has it.
    await settled(page);
    expect(await page.getByText("Could not open this moment. Try again in a moment.").count()).toBe(0);
  });

  it("drops a late answer for a period the user has left", async () => {
    const { page } = await openSignedIn("/time-machine?g=month&date=2024-01-15");
    await page.getByRole("tab", { name: "Month", selected: true }).waitFor({ timeout: 20_000 });
    await page.locator("h1").filter({ hasText: "January 2024" }).waitFor({ timeout: 20_000 });
    await control(controlUrl, "/fail", { path: "^/api/v1/time-machine$", query: "date=2024-03-15", mode: "delay", delayMs: 2500, times: 1 });
    // The held request's end: its late answer, or its failure if the page gave it up.
    const late = page
      .waitForRequest((request) => /\/api\/v1\/time-machine\?granularity=month&date=2024-03-15&/.test(request.url()), { timeout: 20_000 })
      .then((request) => request.response());
    await page.goto(pageUrl + "/time-machine?g=month&date=2024-03-15");
    await page.getByRole("tab", { name: "Year" }).click();
    await page.locator("h1").filter({ hasText: /^2024$/ }).waitFor({ timeout: 20_000 });
    // The late answer has come (or the request was given up) and the page has done with it.
    await late;
    await settled(page);
    expect(await page.locator("h1").textContent()).toBe("2024");
  });

  it("the date picker travels by mouse and closes on Escape", async () => {
    const { page } = await openSignedIn("/time-machine?g=day&date=2024-03-10");
    const opener = page.getByRole("button", { name: /^Travel to a date, now/ });
    await opener.waitFor({ timeout: 20_000 });
    await opener.click();
    const dialog = page.getByRole("dialog", { name: "Pick a date" });
    // March 2024 shows: the day button whose whole date holds the day number 12.
    await dialog.getByRole("button", { name: /\b12\b/ }).click();
    await expect.poll(() => new URL(page.url()).searchParams.get("date")).toBe("2024-03-12");
    await opener.click();
    await dialog.waitFor();
    await page.keyboard.press("Escape");
    await dialog.waitFor({ state: "detached" });
  });
});

describe("Playlist DNA", () => {
  async function demoPlaylistId(): Promise<string> {
    const token = await signIn(serviceUrl);
    const response = await fetch(`${serviceUrl}/api/v1/library`, {
      headers: { authorization: `Bearer ${token}`, accept: "application/json" },
    });
    const library = (await response.json()) as { playlists: { id: string; trackCount?: number }[] };
    return (library.playlists.find((p) => (p.trackCount ?? 0) > 3) ?? library.playlists[0]!).id;
  }

  it("filters songs by a chip, shows how many match, and All clears the filter", async () => {
    const id = await demoPlaylistId();
    const { page } = await openSignedIn(`/playlist/${encodeURIComponent(id)}/dna`);
    const songs = page.getByRole("region", { name: "Songs" });
    await songs.getByRole("heading", { name: "Songs" }).waitFor({ timeout: 20_000 });
    const total = await songs.getByRole("listitem").count();
    const chip = page.getByRole("group", { name: "Filters" }).getByRole("button").nth(1);
    await chip.click();
    await songs.getByRole("heading", { name: /songs match$/ }).waitFor();
    const matching = await songs.getByRole("listitem").count();
    expect(matching).toBeLessThanOrEqual(total);
    await page.getByRole("button", { name: "All", exact: true }).click();
    await songs.getByRole("heading", { name: "Songs" }).waitFor();
    await expect.poll(() => songs.getByRole("listitem").count(), { timeout: 10_000 }).toBe(total);

    await songs.getByRole("listitem").first().getByRole("button").click();
    await page.getByRole("region", { name: "Selected song" }).waitFor();
  });

  it("a press that moves 3 px or less picks the song under it; a longer drag only turns the map", async () => {
    const id = await demoPlaylistId();
    const { page } = await openSignedIn(`/playlist/${encodeURIComponent(id)}/dna`);
    const map = page.getByRole("img", { name: /A 3D map of the playlist's songs/ });
    await map.waitFor({ timeout: 20_000 });
    const panel = page.getByRole("region", { name: "Selected song" });
    const box = (await map.boundingBox())!;
    // The first press stops the turning for good; then look for a point by pressing across the map.
    await page.mouse.click(box.x + box.width / 2, box.y + 12);
    let point: { x: number; y: number } | null = null;
    for (let row = 1; row < 12 && !point; row++) {
      for (let col = 1; col < 16 && !point; col++) {
        const x = box.x + (box.width * col) / 16;
        const y = box.y + (box.height * row) / 12;
        await page.mouse.click(x, y);
        if (await panel.count()) point = { x, y };
      }
    }
    expect(point).not.toBeNull();
    const { x, y } = point!;

    // Nothing at the top edge: the selection goes.
    await page.mouse.click(box.x + box.width / 2, box.y + 12);
    await panel.waitFor({ state: "detached" });
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 2, y + 1);
    await page.mouse.up();
    await panel.waitFor();

    await page.mouse.click(box.x + box.width / 2, box.y + 12);
    await panel.waitFor({ state: "detached" });
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 40, y, { steps: 4 });
    await page.mouse.move(x, y, { steps: 4 });
    // The release has reached the map's handler (the window hears it after the page) and a frame has
    // been drawn since, before the panel is looked for.
    await page.evaluate(() => {
      const released = new Promise<void>((resolve) =>
        addEventListener("pointerup", () => requestAnimationFrame(() => resolve()), { once: true }),
      );
      (window as { __released?: Promise<void> }).__released = released;
    });
    await page.mouse.up();
    await page.evaluate(() => (window as { __released?: Promise<void> }).__released);
    expect(await panel.count()).toBe(0);
  });

  it("says the DNA is not available when the playlist cannot be read", async () => {
    const { page } = await openSignedIn("/playlist/no-such-playlist/dna");
    await page.getByText("This playlist's DNA isn't available.").waitFor({ timeout: 20_000 });
    await page.getByText("It may be private, empty, or no longer exist.").waitFor();
  });
});
