// The start-up wiring of the page's downloads (jsdom: it follows the window's connection events).

import { afterAll, beforeAll, describe, expect, it } from "vitest";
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
