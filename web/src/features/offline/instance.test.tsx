// The start-up wiring of the page's downloads (jsdom: it follows the window's connection events).

import { afterAll, afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { ApiClient, Result } from "../../api/client";
import { STORAGE_KEYS } from "../../lib/storage-keys";
import { flushPromises, installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { downloadManager, startOfflineDownloads } from "./instance";
import { artworkFileName } from "./artwork";
import { track } from "./testing";

let bridge: FakeBridge;

beforeAll(() => {
  bridge = installFakeBridge();
});

afterAll(() => bridge.uninstall());

describe("startOfflineDownloads", () => {
  it("a connection that returns before the stored downloads are read leaves their artwork in place", async () => {
    const song = track("s1", { artworkUrl: "https://img.example/s1-150x150.jpg" });
    const art = artworkFileName(song.id);
    localStorage.setItem(
      STORAGE_KEYS.offlineIndex,
      JSON.stringify({
        version: 1,
        tracks: {
          s1: { track: song, state: "done", pins: ["track"], fileName: "s1.audio", bytes: 10, attempts: 0, error: null, addedAt: 1 },
        },
        collections: {},
        settings: {},
      }),
    );
    // The check of the stored files is held until the connection has come back.
    let confirm = (_ok: boolean) => {};
    bridge.on("offline_verify", () => new Promise<boolean>((resolve) => (confirm = resolve)));
    bridge.on("offline_directory", () => "/data/offline");
    bridge.on("offline_files", () => ["s1.audio", art]);
    const stop = startOfflineDownloads();
    await flushPromises(20);

    window.dispatchEvent(new Event("online"));
    await flushPromises(20);
    confirm(true);
    await expect.poll(() => downloadManager().store.getState().started).toBe(true);
    await flushPromises(20);
    stop();

    expect(downloadManager().store.getState().index.tracks.s1?.state).toBe("done");
    const removed = bridge.calls.filter((call) => call.command === "offline_remove").map((call) => call.args.fileName);
    expect(removed).toEqual([]);
  });
});

/** A download manager of its own, on fake timers, reading the stored index the test has written. */
async function freshInstance() {
  vi.useFakeTimers();
  vi.resetModules();
  const { startOfflineDownloads: start, downloadManager: manager } = await import("./instance");
  const { setApiClient } = await import("../../api/client");
  return { start, manager, setApiClient };
}

describe("a sign-out", () => {
  afterEach(() => vi.useRealTimers());

  it("stops the queue, fails no song for want of a session, and the next sign-in carries on", async () => {
    const { start, manager, setApiClient } = await freshInstance();
    const queued = (id: string, addedAt: number) => ({
      track: track(id), state: "queued", pins: ["track"], fileName: null, bytes: 0, attempts: 0, error: null, addedAt,
    });
    localStorage.setItem(
      STORAGE_KEYS.offlineIndex,
      JSON.stringify({ version: 1, tracks: { s1: queued("s1", 1), s2: queued("s2", 2), s3: queued("s3", 3) }, collections: {}, settings: {} }),
    );
    let signedIn = true;
    const lookups: string[] = [];
    const source = { ok: true, value: { success: true, data: [{ id: "x", downloadUrl: [{ quality: "320kbps", url: "https://media.example/x" }] }] } };
    const expired = { ok: false, failure: { code: "unauthenticated", message: "Your session expired. Sign in again.", httpStatus: 401, retryAfterSeconds: null } };
    setApiClient({
      request: async (options: { query?: { ids?: string } }) => {
        lookups.push(`${signedIn ? "in" : "out"}:${options.query?.ids}`);
        return (signedIn ? source : expired) as Result<unknown>;
      },
    } as unknown as ApiClient);
    // Each file download runs until the shell cancels it or the test lets it finish.
    const held = new Map<string, { finish: () => void; cancel: () => void }>();
    bridge.on("offline_directory", () => "/data/offline");
    bridge.on("offline_download", (args) => new Promise((resolve, reject) => {
      const id = String(args.trackId);
      held.set(id, {
        finish: () => resolve({ fileName: `${id}.audio`, bytes: 10 }),
        cancel: () => reject({ code: "cancelled", message: "Cancelled." }),
      });
    }));
    bridge.on("offline_cancel", (args) => {
      held.get(String(args.trackId))?.cancel();
      held.delete(String(args.trackId));
    });
    const downloads = () => bridge.calls.filter((call) => call.command === "offline_download").map((call) => call.args.trackId);

    const stop = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(downloads()).toEqual(["s1", "s2"]);

    signedIn = false;
    stop();
    // Whatever the sign-out left running ends by itself.
    for (const download of held.values()) download.finish();
    held.clear();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(lookups.filter((lookup) => lookup.startsWith("out:"))).toEqual([]);
    expect(downloads()).toEqual(["s1", "s2"]);
    for (const id of ["s1", "s2", "s3"]) {
      expect(manager().store.getState().index.tracks[id]).toMatchObject({ state: "queued", attempts: 0, error: null });
    }

    signedIn = true;
    const again = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(downloads()).toEqual(["s1", "s2", "s1", "s2"]);
    again();
    setApiClient(null);
  });
});

describe("the sign-in after a sign-out", () => {
  afterEach(() => vi.useRealTimers());

  it("keeps the artwork of a song that finished as the user signed out", async () => {
    const { start, manager, setApiClient } = await freshInstance();
    const song = track("s9", { artworkUrl: "https://img.example/s9-150x150.jpg" });
    localStorage.setItem(
      STORAGE_KEYS.offlineIndex,
      JSON.stringify({
        version: 1,
        tracks: { s9: { track: song, state: "queued", pins: ["track"], fileName: null, bytes: 0, attempts: 0, error: null, addedAt: 1 } },
        collections: {},
        settings: {},
      }),
    );
    setApiClient({
      request: async () => ({
        ok: true,
        value: { success: true, data: [{ id: "s9", downloadUrl: [{ quality: "320kbps", url: "https://media.example/s9" }] }] },
      }),
    } as unknown as ApiClient);
    let finish = () => {};
    bridge.on("offline_directory", () => "/data/offline");
    bridge.on("offline_files", () => []);
    bridge.on("offline_download", () => new Promise((resolve) => (finish = () => resolve({ fileName: "s9.audio", bytes: 10 }))));
    // The shell had written the whole file when the cancel came.
    bridge.on("offline_cancel", () => undefined);
    bridge.on("offline_save_artwork", () => artworkFileName(song.id));
    const saved = () => bridge.calls.filter((call) => call.command === "offline_save_artwork").map((call) => call.args.trackId);

    const stop = start();
    await vi.advanceTimersByTimeAsync(0);
    stop();
    finish();
    await vi.advanceTimersByTimeAsync(0);
    expect(manager().store.getState().index.tracks.s9?.state).toBe("done");

    const again = start();
    await vi.advanceTimersByTimeAsync(0);
    expect(saved()).toEqual(["s9"]);
    again();
    setApiClient(null);
  });
});
