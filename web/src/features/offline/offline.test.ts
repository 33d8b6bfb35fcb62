import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setApiClient, type ApiClient, type Result } from "../../api/client";
import { lookupArtworkOverride, replaceArtworkOverrides } from "../../api/images";
import { flushPromises, installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { artworkFileName, artworkSource, createArtworkSync, type ArtworkSyncDeps } from "./artwork";
import { backupList, startBackupKeeper, type QueueSource } from "./backup";
import { downloadErrorOf, offlineAssetUrl, offlineFiles, resetProgressListener, setOfflineDirectory } from "./files";
import { formatSize } from "./format";
import { collectionHref, entryStatusText, ringShare, summaryText, usageShare } from "./DownloadsScreen";
import { defaultIndex, DownloadError, type OfflineCollection, type OfflineEntry, type OfflineIndex } from "./model";
import { parseIndex, readIndexValue } from "./read-index";
import { resolveOfflineSource } from "./source";
import { harness, track } from "./testing";

describe("reading a stored index", () => {
  const entry = { track: track("s1"), state: "done", pins: ["track"], fileName: "s1.audio", bytes: 10, attempts: 1, error: null, addedAt: 7 };

  it.each<[string, unknown]>([
    ["nothing", null],
    ["a number", 5],
    ["an array", [1]],
    ["another version", { version: 2, tracks: {} }],
    ["tracks that are not an object", { version: 1, tracks: [] }],
    ["no tracks", { version: 1 }],
  ])("%s reads as the default index", (_name, stored) => {
    expect(readIndexValue(stored)).toEqual(defaultIndex());
  });

  it.each<[string, string | null]>([
    ["text that is not JSON", "{oops"],
    ["nothing stored", null],
  ])("%s reads as the default index", (_name, text) => {
    expect(parseIndex(text)).toEqual(defaultIndex());
  });

  it("overlays stored settings of the right type on the defaults", () => {
    const index = readIndexValue({
      version: 1,
      tracks: {},
      settings: { offlineMode: true, wifiOnly: "no", backupLimit: -3, backupEnabled: true },
    });
    expect(index.settings).toEqual({ wifiOnly: true, offlineMode: true, backupEnabled: true, backupLimit: 50 });
    expect(index.collections).toEqual({});
  });

  it.each<[string, unknown, Record<string, unknown> | null]>([
    ["a whole entry", entry, { state: "done", fileName: "s1.audio", bytes: 10, attempts: 1, addedAt: 7 }],
    ["an entry that is not an object", "s1", null],
    ["no track id", { ...entry, track: { title: "x" } }, null],
    ["an empty track id", { ...entry, track: track("") }, null],
    ["no pin list", { ...entry, pins: "track" }, null],
    ["an unknown state", { ...entry, state: "paused" }, { state: "queued", fileName: null, bytes: 0, attempts: 0 }],
    ["a count that is not a number", { ...entry, bytes: "10" }, { state: "queued", fileName: null, bytes: 0, attempts: 0 }],
    ["a negative count", { ...entry, attempts: -1 }, { state: "queued", fileName: null, bytes: 0, attempts: 0 }],
    ["pins that are not texts", { ...entry, pins: ["track", 3, null, "track"] }, { pins: ["track"] }],
    ["a track record with broken fields", { ...entry, track: { id: "s1", artists: "Someone", durationMs: "long" } }, {
      track: { id: "s1", title: "", artists: [], albumId: null, albumTitle: null, artworkUrl: null, durationMs: 0, isExplicit: false },
    }],
  ])("%s", (_name, stored, expected) => {
    const index = readIndexValue({ version: 1, tracks: { s1: stored } });
    if (expected === null) expect(index.tracks).toEqual({});
    else expect(index.tracks.s1).toMatchObject(expected);
  });

  it("keys entries by their track id and keeps hostile keys as plain keys", () => {
    const index = parseIndex(
      JSON.stringify({ version: 1, tracks: { wrong: entry, ["__proto__"]: { ...entry, track: track("__proto__") } } }),
    );
    expect(Object.keys(index.tracks).sort()).toEqual(["__proto__", "s1"]);
    expect(Object.getPrototypeOf(index.tracks)).toBeNull();
  });

  it("takes collections as stored, with their track ids as texts", () => {
    const index = readIndexValue({
      version: 1,
      tracks: {},
      collections: {
        "album:a": { key: "album:a", kind: "album", title: "A", artworkUrl: null, trackIds: ["s1", 2, "s1"], addedAt: 3 },
        "playlist:p": { trackIds: "s1" },
        broken: 4,
      },
    });
    expect(index.collections).toEqual({
      "album:a": { key: "album:a", kind: "album", title: "A", artworkUrl: null, trackIds: ["s1"], addedAt: 3 },
      "playlist:p": { key: "playlist:p", kind: "playlist", title: "", artworkUrl: null, trackIds: [], addedAt: 0 },
    });
  });
});

describe("formatSize", () => {
  it.each([
    [-5, "0 KB"],
    [Number.NaN, "0 KB"],
    [0, "0 KB"],
    [511, "0 KB"],
    [512, "1 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1 MB"],
    [5_767_168, "6 MB"],
    [1_073_741_823, "1024 MB"],
    [1_073_741_824, "1.0 GB"],
    [1_610_612_736, "1.5 GB"],
  ])("%d bytes -> %s", (bytes, text) => {
    expect(formatSize(bytes)).toBe(text);
  });
});

describe("artwork file names", () => {
  it.each([
    ["quorvane:track:qt01", "quorvane_track_qt01.art"],
    ["jiosaavn:track:Zq a/b?c#d%e&f+g", "jiosaavn_track_Zq_a_b_c_d_e_f_g.art"],
    ["with_underscore-dash", "with_underscore-dash.art"],
    ["ü🎵x", "__x.art"],
    ["a".repeat(200), `${"a".repeat(160)}.art`],
    // 159 letters and then characters outside the basic plane: each counts once.
    [`${"a".repeat(159)}🎵🎵`, `${"a".repeat(159)}_.art`],
  ])("%s", (id, name) => {
    expect(artworkFileName(id)).toBe(name);
  });

  it("saves the large size of a picture through the image proxy", () => {
    expect(artworkSource("https://example.org/a/150x150/b.jpg")).toBe("https://example.org/a/500x500/b.jpg");
    expect(artworkSource("https://example.org/50x50-150x150.jpg")).toBe("https://example.org/500x500-150x150.jpg");
  });
});

describe("offlineFiles", () => {
  let bridge: FakeBridge;
  beforeEach(() => {
    resetProgressListener();
    bridge = installFakeBridge();
  });
  afterEach(() => bridge.uninstall());

  it("routes progress by track id through one listener per page and stops after the download", async () => {
    const settles: ((value: unknown) => void)[] = [];
    bridge.on("offline_download", () => new Promise((resolve) => settles.push(resolve)));
    const seen: string[] = [];
    const a = offlineFiles.download("a", "https://x/a", (received, total) => seen.push(`a ${received}/${total}`));
    const b = offlineFiles.download("b", "https://x/b", (received) => seen.push(`b ${received}`));
    await flushPromises();
    expect(bridge.listenerCount("offline://progress")).toBe(1);
    bridge.emit("offline://progress", { trackId: "b", received: 262_144, total: 0 });
    bridge.emit("offline://progress", { trackId: "a", received: 524_288, total: 900_000 });
    bridge.emit("offline://progress", { trackId: "other", received: 1, total: 1 });
    bridge.emit("offline://progress", "garbage");
    settles[0]?.({ fileName: "a.audio", bytes: 900_000 });
    await expect(a).resolves.toEqual({ fileName: "a.audio", bytes: 900_000 });
    bridge.emit("offline://progress", { trackId: "a", received: 1, total: 1 });
    settles[1]?.({ fileName: "b.audio", bytes: 5 });
    await b;
    expect(seen).toEqual(["b 262144", "a 524288/900000"]);
    expect(bridge.calls.filter((c) => c.command === "offline_download").map((c) => c.args)).toEqual([
      { trackId: "a", url: "https://x/a" },
      { trackId: "b", url: "https://x/b" },
    ]);
  });

  it.each<[string, unknown, string, string]>([
    ["a failure of the shell", { code: "storage_full", message: "Not enough free space on this computer." }, "storage_full", "Not enough free space on this computer."],
    ["an unknown code", { code: "weird", message: "Odd." }, "unavailable", "Odd."],
    ["a plain text", "unknown command offline_download", "unavailable", "This song could not be downloaded."],
    ["nothing", null, "unavailable", "This song could not be downloaded."],
  ])("a rejection with %s becomes a download error", (_name, reason, code, message) => {
    expect(downloadErrorOf(reason)).toMatchObject({ code, message });
  });

  it("an answer that is not a saved file fails the download", async () => {
    bridge.on("offline_download", () => ({ fileName: 3 }));
    await expect(offlineFiles.download("a", "u", () => {})).rejects.toMatchObject({ code: "unavailable" });
  });

  it("answers verification, free space and cancellation as the manager needs them", async () => {
    bridge.on("offline_verify", (args) => args.fileName === "a.audio" && args.bytes === 3);
    bridge.on("offline_free_bytes", () => {
      throw new Error("no");
    });
    bridge.on("offline_cancel", () => {
      throw new Error("nothing to cancel");
    });
    await expect(offlineFiles.verify("a.audio", 3)).resolves.toBe(true);
    await expect(offlineFiles.verify("a.audio", 4)).resolves.toBe(false);
    await expect(offlineFiles.freeBytes()).resolves.toBeNull();
    await expect(offlineFiles.cancel("a")).resolves.toBeUndefined();
  });

  it("builds asset addresses on the offline directory, none while it is unknown", () => {
    setOfflineDirectory("C:/Users/me/offline");
    expect(offlineFiles.playableUri("a.audio")).toBe(`asset://localhost/${encodeURIComponent("C:/Users/me/offline/a.audio")}`);
    setOfflineDirectory(null);
    expect(offlineFiles.playableUri("a.audio")).toBe("");
    expect(offlineAssetUrl("/data/offline/", "b.art")).toBe(`asset://localhost/${encodeURIComponent("/data/offline/b.art")}`);
  });
});

describe("resolveOfflineSource", () => {
  let answer: Result<unknown>;
  const requests: unknown[] = [];
  beforeEach(() => {
    requests.length = 0;
    setApiClient({
      request: async (options: unknown) => {
        requests.push(options);
        return answer;
      },
    } as ApiClient);
  });
  afterEach(() => setApiClient(null));

  const failure = (httpStatus: number | null, message = "Went wrong.") => ({
    ok: false as const,
    failure: { code: "x", message, httpStatus, retryAfterSeconds: null },
  });

  it.each<[string, Result<unknown>, string | { code: string; message: string }]>([
    ["the best source", { ok: true, value: { success: true, data: [{ id: "q", downloadUrl: [{ quality: "96kbps", url: "u96" }, { quality: "320kbps", url: "u320" }] }] } }, "u320"],
    ["an empty source list", { ok: true, value: { success: true, data: [{ id: "q", downloadUrl: [] }] } }, { code: "unavailable", message: "No source to download this song from." }],
    ["no entry", { ok: true, value: { success: true, data: [] } }, { code: "unavailable", message: "No source to download this song from." }],
    ["a 403", failure(403, "Downloads need Quorvane Premium."), { code: "forbidden", message: "This song can't be downloaded." }],
    ["no status", failure(null, "Connection lost. Check your network and try again."), { code: "network", message: "Connection lost. Check your network and try again." }],
    ["another status", failure(500, "Boom."), { code: "unavailable", message: "Boom." }],
  ])("%s", async (_name, result, expected) => {
    answer = result;
    const outcome = resolveOfflineSource("  quorvane:track:q  ");
    if (typeof expected === "string") await expect(outcome).resolves.toBe(expected);
    else await expect(outcome).rejects.toMatchObject(expected);
    expect(requests[0]).toMatchObject({ query: { ids: "q", purpose: "offline" } });
  });
});

describe("artwork sync", () => {
  function indexOf(entries: [string, string, string | null][]): OfflineIndex {
    const index = defaultIndex();
    for (const [id, state, artworkUrl] of entries) {
      index.tracks[id] = {
        track: track(id, { artworkUrl }),
        state: state as "done",
        pins: ["track"],
        fileName: state === "done" ? `${id}.audio` : null,
        bytes: 1,
        attempts: 0,
        error: null,
        addedAt: 1,
      };
    }
    return index;
  }

  function deps(files: string[], directory: string | null = "/off") {
    const log: string[] = [];
    let release: (() => void) | null = null;
    const d: ArtworkSyncDeps & { log: string[]; hold(): void; release(): void } = {
      log,
      hold() {
        d.listFiles = () => new Promise((resolve) => (release = () => resolve(files)));
      },
      release: () => release?.(),
      listFiles: async () => files,
      removeFile: async (name) => log.push(`remove ${name}`),
      saveArtwork: async (trackId, url) => {
        log.push(`save ${trackId} ${url}`);
        if (trackId === "bad") throw new DownloadError("corrupt", "Not artwork.");
        return `${trackId}.art`;
      },
      directory: async () => directory,
      assetUrl: (dir, name) => `asset:${dir}/${name}`,
      replaceOverrides: (pairs) => {
        log.push(`replace ${pairs.map((p) => p.join(" -> ")).join(", ")}`);
        replaceArtworkOverrides(pairs);
      },
      setOverride: (remote, local) => log.push(`set ${remote} -> ${local}`),
    };
    return d;
  }

  it("maps stored artwork, removes stray files, saves missing artwork of done songs", async () => {
    const d = deps(["have.art", "stray.art", "have.audio", "keep.txt"]);
    const sync = createArtworkSync(d);
    await sync(
      indexOf([
        ["have", "done", "https://img.example/have/150x150.jpg"],
        ["missing", "done", "https://img.example/missing/50x50.jpg"],
        ["bad", "done", "https://img.example/bad.jpg"],
        ["queued", "queued", "https://img.example/q.jpg"],
        ["plain", "done", null],
      ]),
    );
    expect(d.log).toEqual([
      "replace https://img.example/have/150x150.jpg -> asset:/off/have.art",
      "remove stray.art",
      "save missing https://img.example/missing/500x500.jpg",
      "set https://img.example/missing/50x50.jpg -> asset:/off/missing.art",
      "save bad https://img.example/bad.jpg",
    ]);
    expect(lookupArtworkOverride("https://img.example/have/500x500.jpg")).toBe("asset:/off/have.art");
  });

  it("runs one sync at a time and runs only the newest waiting index next", async () => {
    const d = deps([]);
    d.hold();
    const sync = createArtworkSync(d);
    const first = sync(indexOf([["a", "done", "https://i/a.jpg"]]));
    void sync(indexOf([["b", "done", "https://i/b.jpg"]]));
    const last = sync(indexOf([["c", "done", "https://i/c.jpg"]]));
    expect(last).toBe(first);
    d.release();
    d.listFiles = async () => [];
    await last;
    expect(d.log.filter((line) => line.startsWith("save")).map((line) => line.split(" ")[1])).toEqual(["a", "c"]);
  });
});

describe("backup keeper", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("orders the queue from the position on, then the songs before it nearest first, each once", () => {
    const items = ["a", "b", "c", "b", "d"].map((id) => ({ track: track(id) }));
    expect(backupList(items, 2).map((t) => t.id)).toEqual(["c", "b", "d", "a"]);
    expect(backupList(items, -1).map((t) => t.id)).toEqual(["a", "b", "c", "d"]);
    expect(backupList([], 0)).toEqual([]);
  });

  it("syncs 5 s after the last change of the queue, its position or the backup setting", async () => {
    const h = harness();
    await h.manager.start();
    h.link.value = "offline";
    let state = { queue: [{ track: track("a") }, { track: track("b") }], queueIndex: 0 };
    const listeners = new Set<() => void>();
    const player: QueueSource = {
      getState: () => state,
      subscribe: (listener) => {
        listeners.add(listener);
        return () => listeners.delete(listener);
      },
    };
    const sync = vi.spyOn(h.manager, "syncBackup");
    const stop = startBackupKeeper(player, h.manager);
    const change = (next: typeof state) => {
      state = next;
      listeners.forEach((l) => l());
    };

    change({ ...state, queueIndex: 1 });
    await vi.advanceTimersByTimeAsync(4_000);
    change({ ...state, queue: [...state.queue, { track: track("c") }] });
    await vi.advanceTimersByTimeAsync(4_000);
    expect(sync).not.toHaveBeenCalled();
    // Another change of the player (not of its queue) does not restart the wait.
    change({ ...state });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(sync).toHaveBeenCalledTimes(1);
    expect(sync.mock.calls[0]?.[0].map((t) => t.id)).toEqual(["b", "c", "a"]);

    await h.manager.updateSettings({ backupEnabled: true });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(sync).toHaveBeenCalledTimes(2);
    expect(Object.keys(h.manager.store.getState().index.tracks)).toEqual(["b", "c", "a"]);

    stop();
    change({ ...state, queueIndex: 0 });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(sync).toHaveBeenCalledTimes(2);
  });
});

describe("Downloads screen texts", () => {
  const entry = (state: OfflineEntry["state"], extra: Partial<OfflineEntry> = {}): OfflineEntry => ({
    track: track("s", { artists: [{ id: "1", name: "Ada" }, { id: "2", name: "Bo" }] }),
    state,
    pins: ["track"],
    fileName: null,
    bytes: 0,
    attempts: 0,
    error: null,
    addedAt: 1,
    ...extra,
  });

  it.each<[string, OfflineEntry, number | undefined, string]>([
    ["failed with a message", entry("failed", { error: "This song can't be downloaded." }), undefined, "This song can't be downloaded."],
    ["failed without one", entry("failed"), undefined, "Could not be downloaded."],
    ["done", entry("done", { bytes: 5_767_168 }), undefined, "Ada, Bo • 6 MB"],
    ["done without artists", { ...entry("done", { bytes: 2048 }), track: track("s", { artists: [] }) }, undefined, " • 2 KB"],
    ["downloading before any progress", entry("downloading"), undefined, "Starting…"],
    ["downloading", entry("downloading"), 3_145_728, "3 MB downloaded"],
    ["queued", entry("queued"), undefined, "Waiting"],
  ])("%s", (_name, value, received, text) => {
    expect(entryStatusText(value, received)).toBe(text);
  });

  it.each([
    [undefined, 0],
    [4_000_000, 0.5],
    [7_600_000, 0.95],
    [50_000_000, 0.95],
  ])("a row ring at %s bytes shows %d", (received, share) => {
    expect(ringShare(received)).toBeCloseTo(share);
  });

  it.each<[number, number | null, string]>([
    [0, null, "0 songs"],
    [1, null, "1 song"],
    [2, 3 * 1_073_741_824, "2 songs • 3.0 GB free"],
  ])("summary of %d songs", (count, free, text) => {
    expect(summaryText(count, free)).toBe(text);
  });

  it.each<[number, number | null, number]>([
    [100, null, 0],
    [0, 100, 0],
    [1, 999, 0.02],
    [300, 100, 0.75],
  ])("usage of %d bytes with %s free", (total, free, share) => {
    expect(usageShare(total, free)).toBeCloseTo(share);
  });

  it.each<[string, OfflineCollection["kind"], string]>([
    ["liked", "liked", "/liked"],
    ["album:quorvane:album:x1", "album", "/album/quorvane:album:x1"],
    ["playlist:p9", "playlist", "/playlist/p9"],
  ])("collection %s opens %s", (key, kind, href) => {
    expect(collectionHref({ key, kind, title: "", artworkUrl: null, trackIds: [], addedAt: 0 })).toBe(href);
  });
});
