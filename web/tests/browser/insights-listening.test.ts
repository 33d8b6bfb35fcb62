// The listening stats, the Sound Capsule and the listening archive in
// headless Chromium against the fake service: main paths, empty accounts,
// failures, the period menu's history, a capsule that becomes ready while
// shown, and late archive answers that must not replace newer ones.

import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { control, signIn } from "../support/fake-service";
import { desktopPerTest, signedIn } from "./desktop";
import { settled as answered } from "./browser";

const pageUrl = inject("pageUrl");
const controlUrl = inject("fakeControlUrl");
const serviceUrl = inject("fakeServiceUrl");
const openTestDesktop = desktopPerTest();
const openSignedIn = signedIn(openTestDesktop);

const EDGE = "edge@quorvane.test";

async function asUser<T>(path: string, email = "demo@quorvane.test"): Promise<T> {
  const token = await signIn(serviceUrl, email);
  const response = await fetch(serviceUrl + path, { headers: { authorization: `Bearer ${token}`, accept: "application/json" } });
  return (await response.json()) as T;
}

const monthKey = (back: number) => {
  const now = new Date();
  return new Date(Date.UTC(now.getUTCFullYear(), now.getUTCMonth() - back, 1)).toISOString().slice(0, 7);
};
const monthTitle = (key: string) =>
  new Date(`${key}-01T00:00:00Z`).toLocaleDateString("en-US", { month: "long", year: "numeric", timeZone: "UTC" });

const location = (page: Page) => new URL(page.url());

/** Resolves once a request whose address holds `part` has been answered or abandoned by the page. */
function settled(page: Page, part: string): Promise<void> {
  return new Promise((resolve) => {
    page.on("response", (r) => r.url().includes(part) && resolve());
    page.on("requestfailed", (r) => r.url().includes(part) && resolve());
  });
}
/** The period picker, showing `shown`. */
const period = (page: Page, shown: string) => page.getByRole("combobox", { name: "Period" }).filter({ hasText: shown });
const heading = (page: Page, name: string | RegExp) => page.getByRole("heading", { name, exact: typeof name === "string" || undefined });

describe("listening stats", () => {
  it("shows the period's figures, and the period menu pushes a history entry", async () => {
    const { page } = await openSignedIn("/stats");
    await heading(page, "Your Listening Stats").waitFor({ timeout: 20_000 });
    await page.getByRole("heading", { name: "Top Tracks" }).waitFor();
    await expect.poll(() => page.getByText("Updated ").count(), { timeout: 20_000 }).toBeGreaterThan(0);
    // The third top artist has no catalogue id: its card is not a link.
    await page.getByTestId("artist-card-unlinked").waitFor();
    const requests: string[] = [];
    page.on("request", (r) => r.url().includes("/api/v1/stats") && requests.push(new URL(r.url()).searchParams.get("period") ?? ""));

    await period(page, "30 Days").click();
    await page.getByRole("option", { name: "7 Days" }).click();
    await expect.poll(() => location(page).searchParams.get("period")).toBe("7d");
    await period(page, "7 Days").waitFor();
    expect(requests).toContain("7d");

    // Choosing the current period only closes the list.
    await period(page, "7 Days").click();
    await page.getByRole("option", { name: "7 Days" }).click();
    await expect.poll(() => page.getByRole("listbox", { name: "Period" }).count()).toBe(0);

    await page.goBack();
    await expect.poll(() => location(page).search).toBe("");
    await period(page, "30 Days").waitFor();
  });

  it("reads an unknown period as 30 days without rewriting the address, and an unknown archetype as Eclectic", async () => {
    const { page } = await openSignedIn("/stats?period=2w&keep=1");
    await period(page, "30 Days").waitFor({ timeout: 20_000 });
    expect(location(page).search).toBe("?period=2w&keep=1");
    await period(page, "30 Days").click();
    await page.getByRole("option", { name: "All Time" }).click();
    await expect.poll(() => location(page).search).toBe("?period=all&keep=1");
    const dna = page.getByRole("region", { name: "Music DNA" });
    await dna.getByRole("paragraph").filter({ hasText: "Eclectic" }).waitFor();
    await dna.getByText("Your taste spans a massive variety of genres with no clear boundaries.").waitFor();
    expect(await dna.getByText("Secondary").count()).toBe(0);
  });

  it("shows every empty card for an account without listening", async () => {
    const { page } = await openSignedIn("/stats", { email: EDGE });
    await heading(page, "Your Listening Stats").waitFor({ timeout: 20_000 });
    for (const text of ["No track data yet", "No New Discoveries", "No tracks on repeat", "No significant shifts yet"]) {
      await page.getByText(text, { exact: true }).waitFor();
    }
    expect(await page.getByTestId("current-streak").textContent()).toBe("0 days");
  });

  it("shows a failed answer with its message and loads again on Try again", async () => {
    await control(controlUrl, "/fail", { path: "^/api/v1/stats$", mode: "status", status: 503 });
    const { page } = await openSignedIn("/stats");
    await page.getByRole("button", { name: "Try again" }).waitFor({ timeout: 20_000 });
    expect(await heading(page, "Your Listening Stats").count()).toBe(0);
    await control(controlUrl, "/clear", {});
    await page.getByRole("button", { name: "Try again" }).click();
    await heading(page, "Your Listening Stats").waitFor({ timeout: 20_000 });
  });
});

describe("the Sound Capsule", () => {
  it("shows the current month as being prepared and switches by itself once it is ready", async () => {
    const { page } = await openSignedIn("/capsule");
    await heading(page, "Cooking your stats...").waitFor({ timeout: 20_000 });
    await page.getByText(`crunching your listening history for ${monthTitle(monthKey(0))}.`).waitFor();
    await control(controlUrl, "/capsule/ready", {});
    await page.getByRole("link", { name: /Time listened/ }).waitFor({ timeout: 15_000 });
    expect(await page.getByTestId("capsule-preparing").count()).toBe(0);
  });

  it("shows a month's cards and months, opens the ranked songs and plays one in the capsule's context", async () => {
    const key = monthKey(1);
    const { page } = await openSignedIn(`/capsule?period=${key}`);
    await heading(page, monthTitle(key)).waitFor({ timeout: 20_000 });
    const months = page.getByRole("navigation", { name: "Sound Capsule months" });
    // The months come from a read of their own: until they are in, the arrows stand disabled and no
    // month is marked.
    await months.locator('[aria-current="page"]').waitFor();
    await months.getByRole("link", { name: "Next month" }).waitFor();
    expect(await months.locator('[aria-current="page"]').count()).toBe(1);
    await page.getByRole("heading", { name: "Earlier capsules" }).waitFor();

    await page.getByRole("link", { name: /Top Track/ }).click();
    await heading(page, "Top songs").waitFor();
    expect(location(page).pathname).toBe(`/capsule/${key}/tracks`);
    const first = page.getByTestId("ranked-row").first();
    const title = await first.locator("span.truncate.font-semibold").textContent();
    await first.getByRole("button", { name: `Play ${title}` }).click();
    await expect
      .poll(() => page.evaluate(() => window.__QUORVANE_TEST__!.player.getState().context), { timeout: 10_000 })
      .toMatchObject({ type: "playlist", label: "Your Sound Capsule" });
    const context = await page.evaluate(() => window.__QUORVANE_TEST__!.player.getState().context);
    expect(context?.id).toMatch(/^capsule:ranked:/);

    await page.goBack();
    await page.getByRole("link", { name: /Top Artist/ }).click();
    await heading(page, "Top artists").waitFor();
    await expect.poll(() => page.getByTestId("ranked-row").count(), { timeout: 20_000 }).toBeGreaterThan(2);
  });

  it("opens the time listened page of a month with the comparison", async () => {
    const key = monthKey(1);
    const { page } = await openSignedIn(`/capsule/${key}/time-listened`);
    await page.getByText(/^You listened to music for \d+ minutes this month\.$/).waitFor({ timeout: 20_000 });
    await page.getByText(/^You listen to \d+% (more|less) music than the average Quorvane listener\.$/).first().waitFor();
    expect(await page.getByTestId("daily-chart").locator("div[title]").count()).toBeGreaterThan(27);
  });

  it("leads the ranked lists of a month still being prepared back to /capsule", async () => {
    const { page } = await openSignedIn(`/capsule/${monthKey(0)}/artists`);
    await expect.poll(() => location(page).pathname, { timeout: 20_000 }).toBe("/capsule");
  });

  it("shows a failure with Try again", async () => {
    await control(controlUrl, "/fail", { path: "^/api/v1/capsule/\\d", mode: "status", status: 503 });
    const { page } = await openSignedIn(`/capsule?period=${monthKey(1)}`);
    await page.getByRole("button", { name: "Try again" }).waitFor({ timeout: 20_000 });
    await control(controlUrl, "/clear", {});
    await page.getByRole("button", { name: "Try again" }).click();
    await heading(page, monthTitle(monthKey(1))).waitFor({ timeout: 20_000 });
  });
});

interface ArchiveAnswer {
  days: { date: string; plays: number; artworkUrls: string[] }[];
  totals: { minutes: number; plays: number };
}

describe("the listening archive", () => {
  it("shows the month's calendar and moments, and a day sheet with its songs", async () => {
    const { page } = await openSignedIn("/archive");
    const key = monthKey(0);
    const answer = await asUser<ArchiveAnswer>(`/api/v1/archive?month=${key}`);
    await expect.poll(() => page.getByTestId("figure-Plays").textContent(), { timeout: 20_000 }).toBe(answer.totals.plays.toLocaleString("en-US"));
    await page.getByRole("heading", { name: "Moments" }).waitFor();
    // The event in the app's own scheme is no link.
    const moments = page.getByRole("heading", { name: "Moments" }).locator("..");
    expect(await moments.locator('a[href^="quorvane:"]').count()).toBe(0);
    expect(await page.getByRole("button", { name: "Next month" }).isDisabled()).toBe(true);

    const mosaicDay = answer.days.find((d) => d.artworkUrls.length >= 4)!;
    const tile = page.locator(`[data-date="${mosaicDay.date}"]`);
    expect(await tile.getByTestId("tile-mosaic").locator("img").count()).toBe(4);
    await tile.click();
    const sheet = page.getByRole("dialog");
    await sheet.getByTestId("day-tracks").waitFor();
    expect(await sheet.getByRole("link").count()).toBe(mosaicDay.plays);
    expect(await sheet.getByRole("link").first().getAttribute("href")).toMatch(/^\/track\/[^/:]+$/);
    await page.keyboard.press("Escape");
    await expect.poll(() => sheet.count()).toBe(0);
  });

  it("steps back by replacing the address, and shows a sparse day's single picture", async () => {
    const { page } = await openSignedIn("/home");
    await page.goto(pageUrl + `/archive?month=${monthKey(6)}`);
    const previous = page.getByRole("button", { name: "Previous month" });
    await expect.poll(() => previous.isDisabled(), { timeout: 20_000 }).toBe(false);
    const sparse = await asUser<ArchiveAnswer>(`/api/v1/archive?month=${monthKey(7)}`);
    await previous.click();
    await heading(page, monthTitle(monthKey(7))).waitFor();
    expect(location(page).search).toBe(`?month=${monthKey(7)}`);
    const three = sparse.days.find((d) => d.artworkUrls.length === 3);
    // The title changes before the month's answer arrives: wait for the tile.
    if (three) await expect.poll(() => page.locator(`[data-date="${three.date}"]`).getByTestId("tile-artwork").count(), { timeout: 20_000 }).toBe(1);
    await page.goBack();
    await expect.poll(() => location(page).pathname).toBe("/home");
  });

  it("drops a month answer that arrives after the user moved on", async () => {
    const [older, newer] = [monthKey(2), monthKey(1)];
    const answer = await asUser<ArchiveAnswer>(`/api/v1/archive?month=${newer}`);
    await control(controlUrl, "/fail", { path: "^/api/v1/archive$", query: `month=${older}`, mode: "delay", delayMs: 2500, times: 1 });
    const desktop = await openTestDesktop({ prepare: (bridge) => bridge.signInAs("demo@quorvane.test") });
    const page = desktop.page;
    const late = settled(page, `/api/v1/archive?month=${older}`);
    await page.goto(pageUrl + `/archive?month=${older}`);
    await page.getByRole("button", { name: "Next month" }).click({ timeout: 20_000 });
    await heading(page, monthTitle(newer)).waitFor();
    const plays = page.getByTestId("figure-Plays");
    await expect.poll(() => plays.textContent(), { timeout: 10_000 }).toBe(answer.totals.plays.toLocaleString("en-US"));
    // The older month's answer arrives late: the figures stay. The service has sent it (the browser
    // tells that before the page has it); the page has then had it, or had given it up, and drawn since.
    await late;
    await answered(page);
    expect(await plays.textContent()).toBe(answer.totals.plays.toLocaleString("en-US"));
  });

  it("drops a day answer that arrives after another day was opened", async () => {
    const key = monthKey(1);
    const answer = await asUser<ArchiveAnswer>(`/api/v1/archive?month=${key}`);
    const played = answer.days.filter((d) => d.plays > 0);
    const slow = played[0]!;
    const fast = played.find((d) => d.plays !== slow.plays)!;
    await control(controlUrl, "/fail", { path: "^/api/v1/archive/day$", query: `date=${slow.date}`, mode: "delay", delayMs: 2500, times: 1 });
    const { page } = await openSignedIn(`/archive?month=${key}`);
    const late = settled(page, `/api/v1/archive/day?date=${slow.date}`);
    await page.locator(`[data-date="${slow.date}"]`).click({ timeout: 20_000 });
    await page.getByRole("list", { name: "Rewinding" }).waitFor();
    await page.keyboard.press("Escape");
    await page.locator(`[data-date="${fast.date}"]`).click();
    const rows = page.getByRole("dialog").getByTestId("day-tracks").getByRole("link");
    await expect.poll(() => rows.count(), { timeout: 10_000 }).toBe(fast.plays);
    await late;
    await answered(page);
    expect(await rows.count()).toBe(fast.plays);
  });

  it("loads the day each time its sheet opens, and a failed read is not kept as an empty day", async () => {
    const key = monthKey(1);
    const answer = await asUser<ArchiveAnswer>(`/api/v1/archive?month=${key}`);
    const day = answer.days.find((d) => d.plays > 0)!;
    // The read and its one second try (a service error is tried once more).
    await control(controlUrl, "/fail", { path: "^/api/v1/archive/day$", query: `date=${day.date}`, mode: "status", status: 503, times: 2 });
    const { page } = await openSignedIn(`/archive?month=${key}`);
    const reads: string[] = [];
    page.on("request", (r) => r.url().includes(`/api/v1/archive/day?date=${day.date}`) && reads.push(r.url()));
    const tile = page.locator(`[data-date="${day.date}"]`);
    const sheet = page.getByRole("dialog");
    await tile.click({ timeout: 20_000 });
    await sheet.getByText("Nothing to show for this day.").waitFor({ timeout: 10_000 });
    await page.keyboard.press("Escape");
    await expect.poll(() => sheet.count()).toBe(0);
    for (let opening = 2; opening <= 3; opening += 1) {
      const before = reads.length;
      await tile.click();
      await expect.poll(() => sheet.getByTestId("day-tracks").getByRole("link").count(), { timeout: 10_000 }).toBe(day.plays);
      expect(reads).toHaveLength(before + 1);
      await page.keyboard.press("Escape");
      await expect.poll(() => sheet.count()).toBe(0);
    }
  });

  it("shows the failure text and keeps the navigation usable", async () => {
    // The read and its one second try.
    await control(controlUrl, "/fail", { path: "^/api/v1/archive$", mode: "status", status: 503, times: 2 });
    const { page } = await openSignedIn(`/archive?month=${monthKey(2)}`);
    await page.getByText("Could not load this month. Try again in a moment.").waitFor({ timeout: 20_000 });
    expect(await page.getByRole("button", { name: "Previous month" }).isDisabled()).toBe(true);
    await page.getByRole("button", { name: "Next month" }).click();
    await heading(page, monthTitle(monthKey(1))).waitFor();
    await expect.poll(() => page.getByText("Could not load this month. Try again in a moment.").count()).toBe(0);
  });

  it("says nothing was played for an account without listening", async () => {
    const { page } = await openSignedIn("/archive", { email: EDGE });
    await page.getByText("Nothing played this month.").waitFor({ timeout: 20_000 });
    expect(await page.getByRole("button", { name: "Previous month" }).isDisabled()).toBe(true);
  });
});
