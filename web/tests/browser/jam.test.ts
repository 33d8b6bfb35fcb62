// The Jam screens in headless Chromium against the fake service: starting a
// room (its socket, the strip above the player bar, the invite panel with a QR
// code that reads back as the link, copying with and without a clipboard),
// a second account joining, permissions, removing a member and ending; joining
// someone else's room from an invite link and leaving it; invalid invites.

import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { control, asAccount as sharedAsAccount } from "../support/fake-service";
import { desktopPerTest, type Desktop } from "./desktop";

const pageUrl = inject("pageUrl");
const fakeServiceUrl = inject("fakeServiceUrl");
const fakeControlUrl = inject("fakeControlUrl");
const openTestDesktop = desktopPerTest();

interface SocketRow {
  email: string;
  kind: string;
  jamSessionId: string | null;
}

const roomSockets = async () =>
  (await control<{ sockets: SocketRow[] }>(fakeControlUrl, "/realtime/sockets")).sockets.filter((s) => s.kind === "jam").map((s) => s.email);
const requestsTo = async (path: string) =>
  (await control<{ requests: unknown[] }>(fakeControlUrl, `/requests?path=${encodeURIComponent(path)}`)).requests.length;

const asAccount = <T>(email: string, method: string, path: string, body?: unknown) =>
  sharedAsAccount<T>(fakeServiceUrl, email, method, path, body);

/**
 * Replaces the page's clipboard: "works" records what is written, "refuses" rejects every write; the
 * copy command answers `command`.
 */
async function stubClipboard(page: Page, clipboard: "works" | "refuses", command: boolean): Promise<void> {
  await page.evaluate(
    ({ clipboard, command }) => {
      const copied: string[] = [];
      (window as unknown as { __copied: string[] }).__copied = copied;
      Object.defineProperty(navigator, "clipboard", {
        configurable: true,
        value: {
          writeText: (text: string) => (clipboard === "works" ? (copied.push(text), Promise.resolve()) : Promise.reject(new Error("denied"))),
        },
      });
      document.execCommand = () => command;
    },
    { clipboard, command },
  );
}

async function openSignedIn(path: string): Promise<Desktop> {
  const desktop = await openTestDesktop({ prepare: (bridge) => bridge.signInAs("demo@quorvane.test") });
  await desktop.page.goto(pageUrl + path);
  await desktop.page.getByTestId("title-bar").waitFor({ timeout: 20_000 });
  return desktop;
}

const scratch: string[] = [];
afterEach(() => {
  for (const dir of scratch.splice(0)) rmSync(dir, { recursive: true, force: true });
});

/** The text a PNG data URL's QR code holds, read by zbarimg. */
function readQr(dataUrl: string): string {
  const dir = mkdtempSync(join(tmpdir(), "quorvane-qr-"));
  scratch.push(dir);
  const file = join(dir, "code.png");
  writeFileSync(file, Buffer.from(dataUrl.replace(/^data:image\/png;base64,/, ""), "base64"));
  return execFileSync("zbarimg", ["--raw", "-q", file], { encoding: "utf8" }).trim();
}

const toast = (page: Page, text: string) => page.getByText(text, { exact: true }).waitFor();

describe("Jam screens against the fake service", () => {
  it("starts a room, shows its strip and invite panel, lets a second account in, and ends it", async () => {
    const { page } = await openSignedIn("/jam");
    await page.getByRole("button", { name: "Start a Jam" }).click();
    await toast(page, "Jam started");
    await expect.poll(roomSockets, { timeout: 15_000 }).toEqual(["demo@quorvane.test"]);

    const room = page.getByTestId("jam-room");
    await room.getByText("You are the").waitFor();
    expect(await room.getByText("You are the").textContent()).toBe("You are the host of this room.");
    const code = (await room.locator("dd").first().textContent())!;
    expect(code).toMatch(/^[A-Z0-9]{6,12}$/);

    // The strip above the player bar leads back here.
    const strip = page.getByTestId("jam-banner");
    expect(await strip.getByRole("link").getAttribute("aria-label")).toBe("Demo Listener's Jam");
    expect(await strip.getByRole("img").getAttribute("alt")).toBe("Demo Listener");

    // The invite panel: the link and a QR code that reads back as it.
    const panel = page.getByTestId("jam-invite-panel");
    const link = (await panel.getByTestId("jam-invite-link").textContent())!;
    expect(link.endsWith(`/jam/${code}`)).toBe(true);
    const qr = panel.getByTestId("jam-invite-qr");
    await qr.waitFor();
    expect(await qr.getAttribute("alt")).toBe(`QR code linking to ${link}`);
    expect(await qr.evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(320);
    expect(readQr((await qr.getAttribute("src"))!)).toBe(link);

    // A second account joins with the code (no socket of theirs: not connected). The host's screen reads
    // the room again after the next change, here letting guests control playback.
    await asAccount("alex@quorvane.test", "POST", "/api/v1/jam/join", { joinCode: code.toLowerCase(), playbackMode: "local" });
    await page.getByRole("switch", { name: "Allow guests to control playback" }).click();
    await page.getByText("Everyone can control").waitFor();
    const members = page.getByTestId("jam-member");
    await expect.poll(() => members.allTextContents()).toEqual(["Demo ListenerHost", "Alex RiveraGuest · Offline"]);
    expect(await page.getByText("2 listening").count()).toBe(1);
    expect((await asAccount<{ guestsCanControlPlayback: boolean }>("alex@quorvane.test", "GET", "/api/v1/jam/room")).guestsCanControlPlayback).toBe(true);

    // Removing the guest.
    await page.getByRole("button", { name: "Remove Alex Rivera from the Jam" }).click();
    await toast(page, "Alex Rivera was removed from the Jam");
    await expect.poll(() => members.allTextContents()).toEqual(["Demo ListenerHost"]);
    expect((await asAccount<{ jam: unknown }>("alex@quorvane.test", "GET", "/api/v1/jam/active")).jam).toBeNull();

    // Ending: the strip goes, the socket closes, the start panel is back.
    await page.getByRole("button", { name: "End Jam" }).click();
    await toast(page, "Jam ended");
    await page.getByRole("button", { name: "Start a Jam" }).waitFor();
    await strip.waitFor({ state: "detached" });
    await expect.poll(roomSockets, { timeout: 15_000 }).toEqual([]);
  });

  it("copies the invite link: the clipboard, the fallback after a refusal, then the field to copy by hand", async () => {
    const { page } = await openSignedIn("/jam");
    await page.getByRole("button", { name: "Start a Jam" }).click();
    const panel = page.getByTestId("jam-invite-panel");
    const link = (await panel.getByTestId("jam-invite-link").textContent())!;
    const copy = panel.getByRole("button", { name: "Copy link" });

    await stubClipboard(page, "works", false);
    await copy.click();
    await toast(page, "Link copied to clipboard");
    expect(await page.evaluate(() => (window as unknown as { __copied: string[] }).__copied)).toEqual([link]);

    await stubClipboard(page, "refuses", true);
    await page.evaluate(() => {
      const shown: string[] = [];
      (window as unknown as { __toasts: string[] }).__toasts = shown;
      window.__QUORVANE_TEST__!.ui.subscribe((state) => {
        if (state.toast) shown.push(`${state.toast.variant}:${state.toast.message}`);
      });
    });
    await copy.click();
    await expect
      .poll(() => page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts))
      .toEqual(["error:Could not copy the link", "success:Link copied to clipboard"]);

    await stubClipboard(page, "refuses", false);
    await copy.click();
    await toast(page, "Copy blocked by the browser. Select the link below to copy it.");
    expect(await page.getByLabel("Copy this link manually").inputValue()).toBe(link);
  });

  it("joins another account's room from its invite link in lower case, then leaves it", async () => {
    const created = await asAccount<{ joinCode: string }>("alex@quorvane.test", "POST", "/api/v1/jam", {});
    const { page } = await openSignedIn(`/jam/${created.joinCode.toLowerCase()}`);
    const dialog = page.getByTestId("jam-invite-dialog");
    await dialog.getByRole("heading", { name: "Join Alex Rivera's Jam" }).waitFor();
    await dialog.getByRole("radio", { name: /Continue on this computer/ }).isChecked();
    await dialog.getByRole("button", { name: "Join" }).click();
    await page.waitForURL(/\/jam$/);
    const room = page.getByTestId("jam-room");
    await room.waitFor();
    expect(await room.getByText("You are the").textContent()).toBe("You are the guest of this room.");
    expect(await room.getByRole("switch").count()).toBe(0);
    expect(await room.getByRole("button", { name: /^Remove / }).count()).toBe(0);
    await expect.poll(roomSockets, { timeout: 15_000 }).toEqual(["demo@quorvane.test"]);
    expect(await page.getByTestId("jam-banner").getByRole("link").textContent()).toBe("Alex Rivera's Jam");

    await room.getByRole("button", { name: "Leave Jam" }).click();
    await toast(page, "You left the Jam");
    await page.getByRole("button", { name: "Start a Jam" }).waitFor();
    const left = await asAccount<{ members: { handle: string }[] }>("alex@quorvane.test", "GET", "/api/v1/jam/room");
    expect(left.members.map((m) => m.handle)).toEqual(["alex"]);
    await expect.poll(roomSockets, { timeout: 15_000 }).toEqual([]);
  });

  it.each([
    ["5 characters", "ABC12", 0],
    ["an unknown code", "ZZZZ9999", 1],
  ])("an invite link with %s is no longer valid", async (_name, code, lookups) => {
    const { page } = await openSignedIn(`/jam/${code}`);
    await page.getByText("That Jam invite is no longer valid.").waitFor();
    expect(await requestsTo("^/api/v1/jam/invite")).toBe(lookups);
  });
});
