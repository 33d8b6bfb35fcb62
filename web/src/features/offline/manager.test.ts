import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DownloadError, type DownloadErrorCode } from "./model";
import { harness, settle, track, type Harness } from "./testing";

async function started(h: Harness = harness()): Promise<Harness> {
  await h.manager.start();
  return h;
}

function doneEntry(id: string, pins: string[], extra: Record<string, unknown> = {}) {
  return {
    track: track(id),
    state: "done",
    pins,
    fileName: `${id}.audio`,
    bytes: 1000,
    attempts: 0,
    error: null,
    addedAt: 5,
    ...extra,
  };
}

describe("pins", () => {
  it("keeps a song while any pin holds it, and deletes it with its file when the last goes", async () => {
    const h = await started();
    const song = track("s1");
    await h.manager.downloadCollection({ key: "playlist:p1", kind: "playlist", title: "P", artworkUrl: null }, [song]);
    await h.manager.downloadTracks([song]);
    await settle();
    h.files.finish("s1");
    await settle();
    expect(h.entry("s1")).toMatchObject({ state: "done", pins: ["playlist:p1", "track"] });

    await h.manager.removeCollection("playlist:p1");
    expect(h.entry("s1")?.pins).toEqual(["track"]);
    expect(h.files.removed).toEqual([]);

    await h.manager.downloadCollection({ key: "album:a1", kind: "album", title: "A", artworkUrl: null }, [song]);
    await h.manager.removeTracks(["s1"]);
    expect(h.entry("s1")).toBeUndefined();
    expect(h.files.removed).toEqual(["s1.audio"]);
    // The album still lists it; it is simply no longer downloaded.
    expect(h.manager.store.getState().index.collections["album:a1"]?.trackIds).toEqual(["s1"]);
  });

  it("never queues a track without an id, and keeps addedAt and the state when a pin is added", async () => {
    const h = await started();
    h.link.value = "offline";
    await h.manager.downloadTracks([track(""), track("  "), track("s1")]);
    expect(Object.keys(h.manager.store.getState().index.tracks)).toEqual(["s1"]);
    const first = h.entry("s1");
    await h.manager.syncBackup([track("s1", { title: "Renamed" })]);
    await h.manager.updateSettings({ backupEnabled: true });
    await h.manager.syncBackup([track("s1", { title: "Renamed" })]);
    expect(h.entry("s1")).toMatchObject({ addedAt: first?.addedAt, state: "queued", pins: ["track", "backup"] });
    expect(h.entry("s1")?.track.title).toBe("Renamed");
  });

  it("removing a song while it downloads cancels it, and a download that still completes leaves nothing", async () => {
    const h = await started();
    await h.manager.downloadTracks([track("s1")]);
    await settle();
    expect(h.running()).toEqual(["s1"]);
    await h.manager.removeTracks(["s1"]);
    expect(h.files.cancelled).toEqual(["s1"]);
    h.files.finish("s1");
    await settle();
    expect(h.entry("s1")).toBeUndefined();
    expect(h.files.removed).toEqual(["s1.audio"]);
    expect(h.manager.store.getState().progress).toEqual({});
  });

  it("a song removed while its source is looked up is not fetched at all", async () => {
    // The shell has no download to cancel yet: the song would be fetched whole and then deleted.
    const lookups = new Map<string, () => void>();
    const h = harness({
      resolveUrl: (id) => new Promise((resolve) => lookups.set(id, () => resolve(`https://media.example/${id}`))),
    });
    await h.manager.start();
    await h.manager.downloadTracks([track("s1"), track("s2")]);
    await settle();
    await h.manager.removeTracks(["s1"]);
    for (const found of lookups.values()) found();
    await settle();
    expect(h.running()).toEqual(["s2"]);
    expect(h.entry("s1")).toBeUndefined();
  });

  it("removeAll deletes every song and collection and clears a full-disk block", async () => {
    const h = await started();
    await h.manager.downloadCollection({ key: "liked", kind: "liked", title: "Liked Songs", artworkUrl: null }, [
      track("s1"),
      track("s2"),
    ]);
    await settle();
    h.files.failWith("s1", new DownloadError("storage_full", "Not enough free space on this computer."));
    await settle();
    expect(h.manager.store.getState().blocked).toBe("storage_full");
    await h.manager.removeAll();
    const state = h.manager.store.getState();
    expect(state.index.tracks).toEqual({});
    expect(state.index.collections).toEqual({});
    expect(state.blocked).toBeNull();
    expect(h.files.cancelled).toEqual(["s2"]);
  });

  it("treats ids such as __proto__ as ordinary keys", async () => {
    const h = await started();
    await h.manager.downloadTracks([track("__proto__"), track("constructor")]);
    expect(Object.keys(h.manager.store.getState().index.tracks).sort()).toEqual(["__proto__", "constructor"]);
    expect(h.manager.playableUri("toString")).toBeNull();
    await h.manager.removeTracks(["__proto__"]);
    expect(Object.keys(h.manager.store.getState().index.tracks)).toEqual(["constructor"]);
  });
});

describe("pump", () => {
  it("runs two at a time, oldest first, and starts the next when one ends", async () => {
    const h = await started();
    await h.manager.downloadTracks([track("a"), track("b"), track("c")]);
    await settle();
    expect(h.running()).toEqual(["a", "b"]);
    expect(h.entry("a")?.state).toBe("downloading");
    expect(h.entry("c")?.state).toBe("queued");
    h.files.finish("b", 4242);
    await settle();
    expect(h.entry("b")).toMatchObject({ state: "done", fileName: "b.audio", bytes: 4242, error: null });
    expect(h.running()).toEqual(["a", "c"]);
    expect(h.manager.playableUri("b")).toBe("asset://localhost/offline/b.audio");
    expect(h.manager.playableUri("a")).toBeNull();
  });

  it("records progress only while the download runs", async () => {
    const h = await started();
    await h.manager.downloadTracks([track("a")]);
    await settle();
    h.files.pending[0]?.progress(262_144, 1_000_000);
    expect(h.manager.store.getState().progress).toEqual({ a: 262_144 });
    h.files.finish("a");
    await settle();
    expect(h.manager.store.getState().progress).toEqual({});
  });

  it.each([
    ["offline", "offline", true, "offline"],
    ["metered with Wi-Fi only", "metered", true, "wifi"],
    ["metered without Wi-Fi only", "metered", false, null],
    ["online", "ok", true, null],
  ] as const)("blocked reason when %s", async (_name, link, wifiOnly, reason) => {
    const h = await started();
    h.link.value = link;
    await h.manager.updateSettings({ wifiOnly });
    await h.manager.downloadTracks([track("a")]);
    await settle();
    expect(h.manager.store.getState().blocked).toBe(reason);
    expect(h.running()).toEqual(reason === null ? ["a"] : []);
  });

  it("starts nothing offline and resumes oldest first when the connection returns", async () => {
    const h = await started();
    h.link.value = "offline";
    await h.manager.downloadTracks([track("old")]);
    await h.manager.downloadTracks([track("new")]);
    await h.manager.downloadTracks([track("newest")]);
    expect(h.running()).toEqual([]);
    h.link.value = "ok";
    h.manager.connectionChanged();
    await settle();
    expect(h.running()).toEqual(["old", "new"]);
    expect(h.manager.store.getState().blocked).toBeNull();
  });

  it("a full disk blocks until the connection changes, and gives way to offline meanwhile", async () => {
    const h = await started();
    await h.manager.downloadTracks([track("a"), track("b")]);
    await settle();
    h.files.failWith("a", new DownloadError("storage_full", "Not enough free space on this computer."));
    await settle();
    expect(h.entry("a")).toMatchObject({ state: "queued", attempts: 0, error: "Not enough free space on this computer." });
    h.files.finish("b");
    await settle();
    expect(h.running()).toEqual([]);
    expect(h.manager.store.getState().blocked).toBe("storage_full");

    h.link.value = "offline";
    await h.manager.updateSettings({});
    expect(h.manager.store.getState().blocked).toBe("offline");
    h.link.value = "ok";
    h.manager.connectionChanged();
    await settle();
    expect(h.manager.store.getState().blocked).toBeNull();
    expect(h.running()).toEqual(["a"]);
  });

  it("fails a download below the free-space floor without fetching", async () => {
    const h = await started();
    h.files.free = 209_715_199;
    await h.manager.downloadTracks([track("a")]);
    await settle();
    expect(h.running()).toEqual([]);
    expect(h.entry("a")).toMatchObject({ state: "queued", error: "Not enough free space on this device." });
    expect(h.manager.store.getState().blocked).toBe("storage_full");
  });
});

describe("failures", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  // code -> state after each of three failures (attempts counted), and whether it is retried after 5 s
  it.each<[DownloadErrorCode | "thrown", string[], number, string | null]>([
    ["unavailable", ["queued", "queued", "failed"], 3, "Nope."],
    ["corrupt", ["queued", "queued", "failed"], 3, "Nope."],
    ["forbidden", ["failed"], 1, "Nope."],
    ["network", ["queued", "queued", "queued"], 0, null],
    ["thrown", ["queued", "queued", "failed"], 3, "This song could not be downloaded."],
  ])("%s", async (code, states, attempts, error) => {
    const h = await started();
    await h.manager.downloadTracks([track("a")]);
    await vi.advanceTimersByTimeAsync(0);
    for (const expected of states) {
      expect(h.running()).toEqual(["a"]);
      h.files.failWith("a", code === "thrown" ? new TypeError("boom") : new DownloadError(code, "Nope."));
      await vi.advanceTimersByTimeAsync(0);
      expect(h.entry("a")?.state).toBe(expected);
      // Waits for the retry timer, not for the next pump.
      expect(h.running()).toEqual([]);
      await vi.advanceTimersByTimeAsync(4_999);
      expect(h.running()).toEqual([]);
      await vi.advanceTimersByTimeAsync(1);
    }
    expect(h.entry("a")).toMatchObject({ attempts, error });
    expect(h.running()).toEqual(states.at(-1) === "failed" ? [] : ["a"]);
  });

  it("a failure of the source lookup counts like a failed download", async () => {
    const h = harness({
      resolveUrl: async () => {
        throw new DownloadError("unavailable", "No source to download this song from.");
      },
    });
    await h.manager.start();
    await h.manager.downloadTracks([track("a")]);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.entry("a")).toMatchObject({ state: "queued", attempts: 1, error: "No source to download this song from." });
  });

  it("a cancellation changes nothing", async () => {
    const h = await started();
    await h.manager.downloadTracks([track("a"), track("b")]);
    await vi.advanceTimersByTimeAsync(0);
    await h.manager.removeTracks(["a"]);
    h.files.failWith("a", new DownloadError("cancelled", "Cancelled."));
    await vi.advanceTimersByTimeAsync(0);
    expect(h.entry("a")).toBeUndefined();
    expect(h.entry("b")?.state).toBe("downloading");
  });

  it("one timer serves every waiting download, and retryFailed starts failed songs over", async () => {
    const h = await started();
    await h.manager.downloadTracks([track("a"), track("b")]);
    await vi.advanceTimersByTimeAsync(0);
    h.files.failWith("a", new DownloadError("network", "Connection lost."));
    await vi.advanceTimersByTimeAsync(3_000);
    h.files.failWith("b", new DownloadError("forbidden", "This song can't be downloaded."));
    await vi.advanceTimersByTimeAsync(2_000);
    expect(h.running()).toEqual(["a"]);
    expect(h.entry("b")?.state).toBe("failed");
    await h.manager.retryFailed();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.entry("b")).toMatchObject({ state: "downloading", attempts: 0, error: null });
    expect(h.running()).toEqual(["a", "b"]);
  });
});

describe("start", () => {
  const stored = {
    version: 1,
    tracks: {
      kept: doneEntry("kept", ["track"]),
      gone: doneEntry("gone", ["track"]),
      resized: doneEntry("resized", ["track"], { bytes: 999 }),
      nameless: doneEntry("nameless", ["track"], { fileName: null }),
      running: doneEntry("running", ["track"], { state: "downloading", fileName: null, bytes: 0, addedAt: 1 }),
      failed: doneEntry("failed", ["track"], { state: "failed", fileName: null, bytes: 0, attempts: 3, error: "No." }),
    },
    collections: {},
    settings: { wifiOnly: false },
  };

  it("verifies every stored file and queues the songs whose file is missing or wrong", async () => {
    const h = harness({ stored });
    h.files.stored.set("kept.audio", 1000).set("resized.audio", 1000);
    h.link.value = "offline";
    expect(h.manager.store.getState().started).toBe(false);
    await h.manager.start();
    const state = (id: string) => ({ state: h.entry(id)?.state, fileName: h.entry(id)?.fileName, bytes: h.entry(id)?.bytes });
    expect(state("kept")).toEqual({ state: "done", fileName: "kept.audio", bytes: 1000 });
    for (const id of ["gone", "resized", "nameless"]) expect(state(id)).toEqual({ state: "queued", fileName: null, bytes: 0 });
    expect(state("running").state).toBe("queued");
    expect(h.entry("failed")).toMatchObject({ state: "failed", attempts: 3, error: "No." });
    expect(h.manager.store.getState().started).toBe(true);
    expect(h.writes).toHaveLength(1);
    expect(h.writes[0]?.settings.wifiOnly).toBe(false);
  });

  it("a verification that rejects counts as not confirmed", async () => {
    const h = harness({ stored });
    h.files.verify = () => Promise.reject(new Error("no bridge"));
    h.link.value = "offline";
    await h.manager.start();
    expect(h.entry("kept")?.state).toBe("queued");
  });

  it("starts once and then downloads the oldest queued songs", async () => {
    const h = harness({ stored });
    await Promise.all([h.manager.start(), h.manager.start()]);
    await settle();
    expect(h.running()).toEqual(["running", "kept"]);
  });

  it("keeps changes asked for before it, applies them in order after it, and never writes a partial index", async () => {
    const h = harness({ stored });
    h.link.value = "offline";
    const early = [
      h.manager.downloadTracks([track("new")]),
      h.manager.removeTracks(["kept"]),
      h.manager.updateSettings({ offlineMode: true }),
    ];
    expect(h.manager.store.getState().index.tracks).toEqual({});
    expect(h.writes).toEqual([]);
    await h.manager.start();
    await Promise.all(early);
    const index = h.manager.store.getState().index;
    expect(Object.keys(index.tracks).sort()).toEqual(["failed", "gone", "nameless", "new", "resized", "running"]);
    expect(index.settings).toMatchObject({ offlineMode: true, wifiOnly: false });
    expect(h.writes).toHaveLength(1);
    expect(Object.keys(h.writes[0]?.tracks ?? {})).toContain("gone");
  });

  it("nothing is pumped before start", async () => {
    const h = harness();
    h.manager.connectionChanged();
    await settle();
    expect(h.running()).toEqual([]);
    expect(h.manager.store.getState().blocked).toBeNull();
  });
});

describe("suspend (signed out)", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const expired = new DownloadError("unavailable", "Your session expired. Sign in again.");

  /** "a" downloads its file, "b" and "c" wait for their source look-ups, "d" is queued. */
  async function cutOff() {
    const lookups = new Map<string, { found: () => void; refused: () => void }>();
    const h = harness({
      resolveUrl: (id) =>
        id === "a"
          ? Promise.resolve(`https://media.example/${id}`)
          : new Promise((resolve, reject) =>
              lookups.set(id, { found: () => resolve(`https://media.example/${id}`), refused: () => reject(expired) }),
            ),
    });
    await h.manager.start();
    await h.manager.downloadTracks([track("a")]);
    await vi.advanceTimersByTimeAsync(0);
    await h.manager.downloadTracks([track("b"), track("c"), track("d")]);
    await vi.advanceTimersByTimeAsync(0);
    expect(h.running()).toEqual(["a"]);
    expect([...lookups.keys()]).toEqual(["b"]);
    return { h, lookups };
  }

  it("starts nothing more, and what the sign-out cut off waits as queued without counting an attempt", async () => {
    const { h, lookups } = await cutOff();
    h.manager.suspend();
    expect(h.files.cancelled).toEqual(["a", "b"]);
    h.files.failWith("a", new DownloadError("cancelled", "The download was cancelled."));
    lookups.get("b")?.refused();
    await vi.advanceTimersByTimeAsync(0);
    // Neither the end of a download, the retry timer nor the connection starts another song.
    h.manager.connectionChanged();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(h.running()).toEqual([]);
    expect(lookups.has("c")).toBe(false);
    for (const id of ["a", "b", "c", "d"]) expect(h.entry(id)).toMatchObject({ state: "queued", attempts: 0, error: null });
  });

  it("a source found after the sign-out fetches no file", async () => {
    const { h, lookups } = await cutOff();
    h.manager.suspend();
    lookups.get("b")?.found();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.running()).toEqual(["a"]);
    expect(h.entry("b")?.state).toBe("queued");
  });

  it("a song still checking the free space at the sign-out asks for no source, and the next start looks it up", async () => {
    const asked: string[] = [];
    const h = harness({
      resolveUrl: async (id) => {
        asked.push(id);
        return `https://media.example/${id}`;
      },
    });
    const checks: ((free: number | null) => void)[] = [];
    h.files.freeBytes = () => new Promise((resolve) => checks.push(resolve));
    await h.manager.start();
    await h.manager.downloadTracks([track("a")]);
    h.manager.suspend();
    for (const answer of checks.splice(0)) answer(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(asked).toEqual([]);
    expect(h.entry("a")).toMatchObject({ state: "queued", attempts: 0, error: null });

    h.files.freeBytes = async () => null;
    await h.manager.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(asked).toEqual(["a"]);
    expect(h.running()).toEqual(["a"]);
  });

  it("the next start resumes the queue, oldest first", async () => {
    const { h, lookups } = await cutOff();
    h.manager.suspend();
    h.files.failWith("a", new DownloadError("cancelled", "The download was cancelled."));
    lookups.get("b")?.refused();
    await vi.advanceTimersByTimeAsync(0);
    await h.manager.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(h.running()).toEqual(["a"]);
    expect(h.entry("b")?.state).toBe("downloading");
  });
});

describe("refreshCollection", () => {
  it("pins the new songs, lets go of the ones that left, and keeps addedAt", async () => {
    const h = await started();
    h.link.value = "offline";
    const info = { key: "playlist:p", kind: "playlist" as const, title: "P", artworkUrl: null };
    await h.manager.downloadCollection(info, [track("a"), track("b"), track("c")]);
    await h.manager.downloadTracks([track("c")]);
    const addedAt = h.manager.store.getState().index.collections["playlist:p"]?.addedAt;

    await h.manager.refreshCollection("playlist:p", [track("a"), track("c"), track("d"), track("e"), track("d")]);
    const { tracks, collections } = h.manager.store.getState().index;
    expect(collections["playlist:p"]).toMatchObject({ trackIds: ["a", "c", "d", "e"], addedAt });
    expect(Object.keys(tracks).sort()).toEqual(["a", "c", "d", "e"]);
    expect(tracks.c?.pins).toEqual(["playlist:p", "track"]);

    await h.manager.refreshCollection("playlist:p", [track("a")]);
    expect(tracks.c?.pins).toEqual(["playlist:p", "track"]);
    expect(h.entry("c")?.pins).toEqual(["track"]);
  });

  it("does nothing for a collection that is not stored", async () => {
    const h = await started();
    await h.manager.refreshCollection("album:x", [track("a")]);
    expect(h.manager.store.getState().index.tracks).toEqual({});
  });

  it("a second download of a stored collection keeps its first addedAt", async () => {
    const h = await started();
    h.link.value = "offline";
    const info = { key: "album:a", kind: "album" as const, title: "A", artworkUrl: null };
    await h.manager.downloadCollection(info, [track("a")]);
    const first = h.manager.store.getState().index.collections["album:a"]?.addedAt;
    await h.manager.downloadCollection({ ...info, title: "A (deluxe)" }, [track("a"), track("b")]);
    expect(h.manager.store.getState().index.collections["album:a"]).toMatchObject({
      title: "A (deluxe)",
      addedAt: first,
      trackIds: ["a", "b"],
    });
  });
});

describe("syncBackup", () => {
  it.each([
    ["enabled, within the limit", true, 2, ["q1", "q2"], ["p", "q1", "q2"]],
    ["enabled, a limit of 0", true, 0, [], ["p"]],
    ["disabled", false, 50, [], ["p"]],
  ] as const)("%s", async (_name, backupEnabled, backupLimit, backedUp, remaining) => {
    const h = await started();
    h.link.value = "offline";
    await h.manager.updateSettings({ backupEnabled: true, backupLimit: 50 });
    // "p" is also downloaded by itself; "old" is held only by an earlier backup.
    await h.manager.downloadTracks([track("p")]);
    await h.manager.syncBackup([track("old"), track("p")]);
    await h.manager.updateSettings({ backupEnabled, backupLimit });
    await h.manager.syncBackup([track("q1"), track("q2"), track("q3")]);
    const { tracks } = h.manager.store.getState().index;
    expect(Object.keys(tracks).sort()).toEqual([...remaining].sort());
    expect(Object.keys(tracks).filter((id) => tracks[id]?.pins.includes("backup"))).toEqual([...backedUp]);
    expect(tracks.p?.pins).toEqual(["track"]);
  });

  it("an unchanged backup writes nothing", async () => {
    const h = await started();
    h.link.value = "offline";
    await h.manager.updateSettings({ backupEnabled: true });
    await h.manager.syncBackup([track("a")]);
    const writes = h.writes.length;
    const index = h.manager.store.getState().index;
    await h.manager.syncBackup([track("a")]);
    expect(h.writes).toHaveLength(writes);
    expect(h.manager.store.getState().index).toBe(index);
  });
});
