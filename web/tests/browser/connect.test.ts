// Connect in headless Chromium against the fake service's real socket:
// registration, the account's device list, and reconnecting under drops,
// failing tickets and the stop codes.

import { describe, expect, inject, it } from "vitest";
import type { Page } from "playwright-core";
import { control, signIn } from "../support/fake-service";
import { desktopPerTest, type Desktop, signedIn, type SignedInOptions } from "./desktop";
import { afterPageTimers } from "./browser";

const fakeServiceUrl = inject("fakeServiceUrl");
const fakeControlUrl = inject("fakeControlUrl");
const openTestDesktop = desktopPerTest();
const openHome = signedIn(openTestDesktop);

interface SocketRow {
  email: string;
  kind: string;
  deviceId: string | null;
}

const sockets = async () => (await control<{ sockets: SocketRow[] }>(fakeControlUrl, "/realtime/sockets")).sockets;
const connected = async () => (await sockets()).filter((s) => s.kind === "connect").map((s) => s.deviceId);
const ticketRequests = async () =>
  (await control<{ requests: unknown[] }>(fakeControlUrl, `/requests?path=${encodeURIComponent("^/api/v1/jam/ticket$")}`)).requests.length;

async function openSignedIn(options?: SignedInOptions): Promise<Desktop> {
  const desktop = await openHome("/home", options);
  await expect.poll(connected, { timeout: 15_000 }).toHaveLength(1);
  return desktop;
}

declare global {
  interface Window {
    __socketCloses?: number[];
  }
}

/**
 * Records in the page the code of each socket close it hears, in a task after the close event, so that
 * by the time a code is listed every handler of that event (the client's own) has run.
 */
function recordSocketCloses(): void {
  const Native = window.WebSocket;
  const closes: number[] = [];
  window.__socketCloses = closes;
  window.WebSocket = class extends Native {
    constructor(url: string | URL, protocols?: string | string[]) {
      super(url, protocols);
      this.addEventListener("close", (event) => setTimeout(() => closes.push(event.code), 0));
    }
  };
}
const closesHeard = (page: Page, code: number) => page.evaluate((c) => (window.__socketCloses ?? []).filter((heard) => heard === c).length, code);

/** A second device of the account, scripted inside the page: registers and answers the device list it hears. */
async function scriptDeviceList(page: Page): Promise<{ name: string; isOnline: boolean; type: string }[]> {
  const token = await signIn(fakeServiceUrl);
  const response = await fetch(`${fakeServiceUrl}/api/v1/jam/ticket`, { method: "POST", headers: { authorization: `Bearer ${token}` } });
  const ticket = (await response.json()) as { ticket: string; url: string };
  return page.evaluate(
    ({ url, protocols }) =>
      new Promise((resolve, reject) => {
        const ws = new WebSocket(url, protocols);
        ws.onerror = () => reject(new Error("script device failed"));
        ws.onopen = () => ws.send(JSON.stringify({ type: "CONNECT_HELLO", cid: "s1", device: { installationId: "script-device-1", name: "Script", type: "web", platform: null, supportsVolume: false } }));
        ws.onmessage = (event) => {
          const frame = JSON.parse(String(event.data));
          if (frame.type !== "CONNECT_DEVICES") return;
          const online = frame.devices.filter((d: { isOnline: boolean }) => d.isOnline);
          if (online.length < 2) return;
          ws.close();
          resolve(frame.devices.map((d: { name: string; isOnline: boolean; type: string }) => ({ name: d.name, isOnline: d.isOnline, type: d.type })));
        };
      }),
    { url: ticket.url, protocols: ["quorvane.v1", `quorvane.ticket.${ticket.ticket}`] },
  );
}

describe("Connect against the fake service", () => {
  it("registers this client and appears in the account's device list with the seeded devices", async () => {
    const { page } = await openSignedIn();
    const devices = await scriptDeviceList(page);
    expect(devices).toEqual(
      expect.arrayContaining([
        { name: "Quorvane on Windows", isOnline: true, type: "desktop" },
        { name: "Script", isOnline: true, type: "web" },
        { name: "Living Room Speaker", isOnline: false, type: "speaker" },
        { name: "Work Laptop", isOnline: false, type: "desktop" },
      ]),
    );
  });

  it("reconnects after an abrupt drop with a fresh ticket and the same device", async () => {
    await openSignedIn();
    const [deviceId] = await connected();
    const tickets = await ticketRequests();
    await control(fakeControlUrl, "/realtime/drop", { email: "demo@quorvane.test" });
    await expect.poll(connected, { timeout: 15_000 }).toEqual([deviceId]);
    expect(await ticketRequests()).toBe(tickets + 1);
  });

  it("retries a failing ticket endpoint with growing waits, then connects", async () => {
    await openSignedIn();
    await control(fakeControlUrl, "/fail", { path: "^/api/v1/jam/ticket$", mode: "status", status: 503, times: 3 });
    const tickets = await ticketRequests();
    await control(fakeControlUrl, "/realtime/drop", { email: "demo@quorvane.test" });
    // Waits of about 1, 2 and 4 s (0.7 to 1.3 times): the fourth request connects.
    await expect.poll(connected, { timeout: 25_000, interval: 250 }).toHaveLength(1);
    expect(await ticketRequests()).toBe(tickets + 4);
  });

  it.each([4401, 4403])("after close code %i asks for no ticket until the machine is back online or the window shows again", async (code) => {
    const { page } = await openSignedIn({ beforeLoad: recordSocketCloses });
    const tickets = await ticketRequests();
    await control(fakeControlUrl, "/realtime/drop", { email: "demo@quorvane.test", code });
    // The waits below start once the page's client has heard the close: the service forgets the socket
    // first, and a wake that reaches the client before the close does finds it still open.
    await expect.poll(() => closesHeard(page, code)).toBe(1);
    // Past the first retry's longest wait (1.3 s) on the page's own clock.
    await afterPageTimers(page, 3_000);
    expect(await ticketRequests()).toBe(tickets);
    await page.evaluate(() => window.dispatchEvent(new Event("online")));
    await expect.poll(connected, { timeout: 15_000 }).toHaveLength(1);

    await control(fakeControlUrl, "/realtime/drop", { email: "demo@quorvane.test", code });
    await expect.poll(() => closesHeard(page, code)).toBe(2);
    await page.evaluate(() => document.dispatchEvent(new Event("visibilitychange")));
    await expect.poll(connected, { timeout: 15_000 }).toHaveLength(1);
    expect(await ticketRequests()).toBe(tickets + 2);
  });
});
