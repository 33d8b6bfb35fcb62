import { describe, expect, it, vi } from "vitest";
import type { SongsResponse } from "../../api/contracts";
import type { Result } from "../../api/client";
import { classifyFailure } from "./recovery";
import { createPlayerStore } from "./store";
import { createStreamResolver, OFFLINE_NOTHING_NEXT_NOTICE, WARM_TTL_MS, type StreamResolverDeps } from "./streams";
import { track } from "./testing";

function answer(entries: { quality: string; url: string }[] | undefined): Result<SongsResponse> {
  return { ok: true, value: { success: true, data: [{ id: "x", downloadUrl: entries }] } };
}

async function settle() {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
}

function setup(overrides: Partial<StreamResolverDeps> = {}) {
  let clock = 0;
  const lookup = vi.fn(async (id: string) => answer([{ quality: "320kbps", url: `https://cdn/${id}` }]));
  const notices: string[] = [];
  const resolver = createStreamResolver({
    lookup,
    now: () => clock,
    isBrowserOnline: () => true,
    notice: (message) => notices.push(message),
    ...overrides,
  });
  return { resolver, lookup, notices, tick: (ms: number) => (clock += ms) };
}

describe("resolveStreamUrl", () => {
  it("shares one lookup between concurrent loads of the same track", async () => {
    let release: (value: Result<SongsResponse>) => void = () => {};
    const lookup = vi.fn(() => new Promise<Result<SongsResponse>>((resolve) => (release = resolve)));
    const { resolver } = setup({ lookup });
    const first = resolver.resolveStreamUrl("s1");
    const second = resolver.resolveStreamUrl("s1");
    release(answer([{ quality: "96kbps", url: "u" }]));
    expect(await Promise.all([first, second])).toEqual(["u", "u"]);
    expect(lookup).toHaveBeenCalledTimes(1);
    const later = resolver.resolveStreamUrl("s1");
    release(answer([]));
    await later;
    expect(lookup).toHaveBeenCalledTimes(2);
  });

  it.each([
    { name: "first of two equal best qualities", entries: [["128kbps", "a"], ["320kbps", "b"], ["320kbps", "c"]], url: "b" },
    { name: "no sources", entries: [], url: "" },
    { name: "qualities without digits", entries: [["high", "a"], ["320kbps", "b"]], url: "a" },
  ])("picks the source: $name", async ({ entries, url }) => {
    const lookup = vi.fn(async () => answer(entries.map(([quality, link]) => ({ quality: quality!, url: link! }))));
    expect(await setup({ lookup }).resolver.resolveStreamUrl("s")).toBe(url);
  });

  it("answers empty text for an empty song list", async () => {
    const lookup = vi.fn(async (): Promise<Result<SongsResponse>> => ({ ok: true, value: { success: true, data: [] } }));
    expect(await setup({ lookup }).resolver.resolveStreamUrl("s")).toBe("");
  });

  it.each([
    [404, "track_unavailable"],
    [401, "unauthenticated"],
    [503, "gateway_unavailable"],
    [null, "network"],
  ] as const)("fails a lookup answered %s so that it classifies as %s", async (status, code) => {
    const lookup = vi.fn(
      async (): Promise<Result<SongsResponse>> => ({
        ok: false,
        failure: { code: status === null ? "network" : "http_error", message: "x", httpStatus: status, retryAfterSeconds: null },
      }),
    );
    const { resolver } = setup({ lookup });
    const error = await resolver.resolveStreamUrl("s").catch((reason: unknown) => reason);
    expect(classifyFailure(error)).toBe(code);
    if (status !== null) expect((error as Error).message).toBe(`Song lookup failed: ${status}`);
    await resolver.resolveStreamUrl("s").catch(() => {});
    expect(lookup).toHaveBeenCalledTimes(2);
  });

  it("uses a warmed URL once while it is fresh", async () => {
    const { resolver, lookup, tick } = setup();
    resolver.warmStreamUrl("quorvane:track:w");
    await settle();
    expect(await resolver.resolveStreamUrl("w")).toBe("https://cdn/w");
    expect(lookup).toHaveBeenCalledTimes(1);
    await resolver.resolveStreamUrl("w");
    expect(lookup).toHaveBeenCalledTimes(2);
    resolver.warmStreamUrl("w");
    await settle();
    tick(WARM_TTL_MS);
    await resolver.resolveStreamUrl("w");
    expect(lookup).toHaveBeenCalledTimes(4);
  });

  it("does not warm a downloaded track, in offline mode, or for an empty id", () => {
    const offline = { playableUri: (id: string) => (id.endsWith("d") ? "asset://d" : null), offlineMode: () => false };
    const { resolver, lookup } = setup({ offline: () => offline });
    resolver.warmStreamUrl("quorvane:track:d");
    resolver.warmStreamUrl(" ");
    const inMode = setup({ offline: () => ({ playableUri: () => null, offlineMode: () => true }) });
    inMode.resolver.warmStreamUrl("quorvane:track:x");
    expect(lookup).not.toHaveBeenCalled();
    expect(inMode.lookup).not.toHaveBeenCalled();
  });
});

describe("choosing the source", () => {
  const tracks = ["a", "b", "c", "d"].map((id) => track(id));

  function playing() {
    const store = createPlayerStore({ storage: () => null, recommend: async () => [] });
    store.getState().playTrack(tracks[0]!, { contextTracks: tracks });
    return store;
  }

  it("caches a looked-up URL for the page", async () => {
    const { resolver, lookup } = setup();
    const store = playing();
    expect(await resolver.chooseSource(store, tracks[0]!)).toMatchObject({ kind: "play", url: "https://cdn/a", isRetry: false });
    await resolver.chooseSource(store, tracks[0]!);
    expect(lookup).toHaveBeenCalledTimes(1);
  });

  it("prefers a downloaded copy, but not for a retry while online; an empty copy counts as none", async () => {
    const offline = { playableUri: (id: string) => (id.endsWith(":a") ? "asset://a" : ""), offlineMode: () => false };
    const { resolver, lookup } = setup({ offline: () => offline });
    const store = playing();
    expect(await resolver.chooseSource(store, tracks[0]!)).toMatchObject({ url: "asset://a", offline: true });
    store.setState({ recovery: { failedTrackId: tracks[0]!.id, failures: 1, skipsInARow: 0 }, progress: 4200 });
    expect(await resolver.chooseSource(store, tracks[0]!)).toMatchObject({
      url: "https://cdn/a",
      offline: false,
      isRetry: true,
      resumeMs: 4200,
    });
    expect(await resolver.chooseSource(store, tracks[1]!)).toMatchObject({ url: "https://cdn/b" });
    expect(lookup).toHaveBeenCalledTimes(2);
  });

  it("drops the cached URL of a retried track", async () => {
    const { resolver, lookup } = setup();
    const store = playing();
    await resolver.chooseSource(store, tracks[0]!);
    store.setState({ recovery: { failedTrackId: "jiosaavn:track:a", failures: 1, skipsInARow: 0 } });
    await resolver.chooseSource(store, tracks[0]!);
    expect(lookup).toHaveBeenCalledTimes(2);
  });

  // A track loaded without playing (the queue restored at start, paused) moves on without starting:
  // nothing plays by itself.
  it.each([
    ["playing", true],
    ["paused", false],
  ])("moves to the next downloaded track in offline mode, %s", async (_name, isPlaying) => {
    const offline = { playableUri: (id: string) => (id.endsWith(":c") ? "asset://c" : null), offlineMode: () => true };
    const { resolver, lookup } = setup({ offline: () => offline });
    const store = playing();
    if (!isPlaying) store.setState({ isPlaying: false, status: "ready" });
    expect(await resolver.chooseSource(store, tracks[0]!)).toEqual({ kind: "moved" });
    expect(store.getState()).toMatchObject({ nowPlaying: tracks[2], queueIndex: 2, isPlaying });
    expect(lookup).not.toHaveBeenCalled();
  });

  it("pauses with a notice when nothing next is downloaded in offline mode", async () => {
    const { resolver, notices } = setup({ offline: () => ({ playableUri: () => null, offlineMode: () => true }) });
    const store = playing();
    expect(await resolver.chooseSource(store, tracks[0]!)).toEqual({ kind: "moved" });
    expect(store.getState()).toMatchObject({ nowPlaying: tracks[0], isPlaying: false, status: "paused" });
    expect(notices).toEqual([OFFLINE_NOTHING_NEXT_NOTICE]);
  });
});
