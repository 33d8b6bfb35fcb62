// The Blend screens in headless Chromium against the fake service: the list
// with its three statuses, creating a Blend whose invite a second account
// accepts, a card whose playlist is not built yet, removing a Blend, and
// accepting an invite into the Blend's playlist.

import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { control, asAccount as sharedAsAccount } from "../support/fake-service";
import { desktopPerTest, signedIn } from "./desktop";
import { settled } from "./browser";

const fakeServiceUrl = inject("fakeServiceUrl");
const fakeControlUrl = inject("fakeControlUrl");
const openTestDesktop = desktopPerTest();
const openSignedIn = signedIn(openTestDesktop);

const asAccount = <T>(email: string, method: string, path: string, body?: unknown) =>
  sharedAsAccount<T>(fakeServiceUrl, email, method, path, body);

const requestsTo = async (path: string) =>
  (await control<{ requests: unknown[] }>(fakeControlUrl, `/requests?path=${encodeURIComponent(path)}`)).requests.length;

/** Makes the page's clipboard refuse, so the copy fails visibly, or record what it is given. */
async function stubClipboard(page: Page, works: boolean): Promise<void> {
  await page.evaluate((works) => {
    const copied: string[] = [];
    (window as unknown as { __copied: string[] }).__copied = copied;
    Object.defineProperty(navigator, "clipboard", {
      configurable: true,
      value: { writeText: (text: string) => (works ? (copied.push(text), Promise.resolve()) : Promise.reject(new Error("denied"))) },
    });
    document.execCommand = () => false;
  }, works);
}

const cardTexts = (page: Page) => page.getByTestId("blend-card").allTextContents();

describe("Blend screens against the fake service", () => {
  it("lists the account's Blends with their statuses, and opens a built playlist", async () => {
    const { page } = await openSignedIn("/blend");
    await page.getByTestId("blend-card").first().waitFor({ timeout: 20_000 });
    expect(await cardTexts(page)).toEqual([
      "Demo + AlexDemo Listener, Alex Rivera72% taste matchActive",
      "Demo + …Demo ListenerWaiting for enough listening history.Waiting for friends",
      "Demo + SamDemo ListenerWaiting for enough listening history.Archived",
    ]);
    await page.getByTestId("blend-card").first().getByRole("link").click();
    await page.waitForURL(/\/playlist\/[^/]+$/);
    await page.getByRole("heading", { name: "Demo + Alex" }).first().waitFor();
  });

  it("creates a Blend, shows its link when the clipboard refuses, and lists it once a friend accepts", async () => {
    const { page } = await openSignedIn("/blend");
    await page.getByTestId("blend-card").first().waitFor({ timeout: 20_000 });
    await stubClipboard(page, false);
    await page.getByRole("button", { name: "Create a Blend" }).click();
    await page.getByText("Blend created — copy the invite link to share it").waitFor();
    const link = await page.getByLabel("Share this invite link").inputValue();
    const code = link.slice(link.lastIndexOf("/") + 1);
    expect(link).toBe(`${fakeServiceUrl}/blend/${code}`);
    await expect.poll(() => cardTexts(page)).toHaveLength(4);

    await stubClipboard(page, true);
    await page.getByRole("button", { name: "Copy link" }).click();
    await page.getByText("Invite link copied to clipboard").waitFor();
    expect(await page.evaluate(() => (window as unknown as { __copied: string[] }).__copied)).toEqual([link]);

    const joined = await asAccount<{ playlistId: string }>("alex@quorvane.test", "POST", "/api/v1/blend/join", { inviteCode: code });
    await page.reload();
    const card = page.getByTestId("blend-card").filter({ hasText: "Demo + Alex" }).nth(1);
    await card.waitFor({ timeout: 20_000 });
    expect(await card.textContent()).toBe("Demo + AlexDemo Listener, Alex Rivera72% taste matchActive");
    expect(await card.getByRole("link").getAttribute("href")).toBe(`/playlist/${joined.playlistId}`);
  });

  it("a card without a playlist asks the service once however often it is pressed", async () => {
    const { page } = await openSignedIn("/blend");
    const waiting = page.getByTestId("blend-card").filter({ hasText: "Waiting for friends" });
    await waiting.waitFor({ timeout: 20_000 });
    const body = waiting.getByRole("button", { name: /^Demo \+ …/ });
    const answered = page.waitForResponse((response) => /\/api\/v1\/blend\/[^/]+\/playlist$/.test(response.url()));
    // Three presses in one task: all of them land while the first request is still out, however slow
    // the machine (presses one by one could each come after the answer, and rightly ask again).
    await body.evaluate((element) => {
      for (let i = 0; i < 3; i++) (element as HTMLElement).click();
    });
    // Refused (nobody else has joined): the list stays, nothing is shown.
    expect((await answered).status()).toBe(409);
    // The answer's headers are in; the page has yet to take it (and any second ask, or a move, to follow).
    await settled(page);
    expect(await requestsTo("^/api/v1/blend/[^/]+/playlist$")).toBe(1);
    expect(new URL(page.url()).pathname).toBe("/blend");
  });

  it("removes a Blend from its menu", async () => {
    const { page } = await openSignedIn("/blend");
    await page.getByTestId("blend-card").first().waitFor({ timeout: 20_000 });
    await page.getByRole("button", { name: "More options for Demo + Sam" }).click();
    await page.getByRole("menuitem", { name: "Remove Blend" }).click();
    await page.getByText("Blend removed successfully").waitFor();
    await expect.poll(() => cardTexts(page)).toHaveLength(2);
    expect(new URL(page.url()).pathname).toBe("/blend");
  });

  it("accepts an invite and opens the Blend's playlist", async () => {
    const created = await asAccount<{ inviteCode: string }>("alex@quorvane.test", "POST", "/api/v1/blend");
    const { page } = await openSignedIn(`/blend/${created.inviteCode}`);
    const dialog = page.getByTestId("blend-invite-dialog");
    await dialog.getByRole("heading", { name: "Alex Rivera has invited you to join a Blend" }).waitFor({ timeout: 20_000 });
    await dialog.getByText("A Blend of music for Alex Rivera and you.").waitFor();
    await dialog.getByRole("button", { name: "Join Blend" }).click();
    await page.getByText("You joined the Blend").waitFor();
    await page.waitForURL(/\/playlist\/[^/]+$/);
    const blends = await asAccount<{ blends: { memberNames: string[]; playlistId: string }[] }>("alex@quorvane.test", "GET", "/api/v1/blend");
    const mine = blends.blends.find((b) => b.memberNames.includes("Demo Listener") && b.memberNames.length === 2 && new URL(page.url()).pathname === `/playlist/${b.playlistId}`);
    expect(mine).toBeDefined();
  });

  it.each([
    ["an unknown code", "unknownInviteCode00000"],
    ["a code with a slash", "abc%2Fdef"],
  ])("an invite with %s is no longer valid", async (_name, code) => {
    const { page } = await openSignedIn(`/blend/${code}`);
    await page.getByText("That Blend invite is no longer valid.").waitFor({ timeout: 20_000 });
  });
});
