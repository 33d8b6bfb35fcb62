import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Track } from "../../api/contracts";
import type { ConnectivityMonitor } from "../../api/images";
import {
  classifyFailure,
  classifyMediaError,
  classifyPlayRejection,
  classifyStatusCode,
  INITIAL_RECOVERY,
  PLAYER_ERROR_MESSAGES,
  recoveryDecision,
  skipNotice,
  STALL_TIMEOUT_MS,
  type PlayerErrorCode,
  type RecoveryState,
} from "./recovery";
import { createPlayerStore } from "./store";
import { track } from "./testing";

describe("classifiers", () => {
  it.each([
    [401, "unauthenticated"],
    [403, "forbidden"],
    [404, "track_unavailable"],
    [410, "track_unavailable"],
    [429, "rate_limited"],
    [500, "gateway_unavailable"],
    [503, "gateway_unavailable"],
    [599, "gateway_unavailable"],
    [400, "unknown"],
    [302, "unknown"],
  ] as const)("status %i is %s", (status, code) => {
    expect(classifyStatusCode(status)).toBe(code);
  });

  it.each([
    ["a text", "nope", "unknown"],
    ["null", null, "unknown"],
    ["a 408 failure record", { code: "http_error", httpStatus: 408 }, "timeout"],
    ["a 404 lookup error", { name: "SongLookupError", status: 404 }, "track_unavailable"],
    ["a failure record without status", { code: "network", httpStatus: null }, "network"],
    ["a TypeError", new TypeError("Failed to fetch"), "network"],
    ["a TimeoutError", { name: "TimeoutError" }, "timeout"],
    ["a timeout code", { code: "timeout" }, "timeout"],
    ["a contract mismatch", { code: "contract_mismatch", httpStatus: null }, "unknown"],
  ] as const)("%s is %s", (_, value, code) => {
    expect(classifyFailure(value)).toBe(code);
  });

  it.each([
    [1, "unknown"],
    [2, "network"],
    [3, "decode"],
    [4, "track_unavailable"],
    [9, "unknown"],
    [undefined, "unknown"],
  ] as const)("media error %s is %s", (code, expected) => {
    expect(classifyMediaError(code)).toBe(expected);
  });

  const rejection = (name: string) => ({ name });
  it.each([
    ["NotAllowedError", { error: null, readyState: 4 }, "autoplay_blocked"],
    ["AbortError", { error: { code: 4 }, readyState: 4 }, null],
    ["InvalidStateError", { error: null, readyState: 4 }, null],
    ["NotSupportedError before any data", { error: null, readyState: 0 }, null],
    ["NotSupportedError with a media error", { error: { code: 4 }, readyState: 0 }, "track_unavailable"],
    ["NotSupportedError with data, no error", { error: null, readyState: 2 }, "unknown"],
  ] as const)("a rejected play: %s", (name, element, expected) => {
    expect(classifyPlayRejection(element, rejection(name.split(" ")[0]!))).toBe(expected);
  });
});

describe("skip notice", () => {
  it.each([
    ["  Blue  ", 'Skipped "Blue": it would not play.'],
    ["", "Skipped a song that would not play."],
    [undefined, "Skipped a song that would not play."],
  ])("title %j", (title, message) => {
    expect(skipNotice(title, "t", 5)).toMatchObject({ code: "track_unavailable", message, retryable: false });
  });
});

describe("recovery decision", () => {
  const failing = (failures: number, skipsInARow = 0): RecoveryState => ({ failedTrackId: "T", failures, skipsInARow });
  it.each<[string, RecoveryState, PlayerErrorCode, boolean, boolean, string, number | null, RecoveryState]>([
    ["offline device", failing(1, 2), "decode", true, false, "wait offline", null, { failedTrackId: "T", failures: 0, skipsInARow: 2 }],
    ["offline code", INITIAL_RECOVERY, "offline", true, true, "wait offline", null, { failedTrackId: "T", failures: 0, skipsInARow: 0 }],
    ["first connection failure", INITIAL_RECOVERY, "network", true, true, "retry", 2000, failing(1)],
    ["second connection failure", failing(1), "gateway_unavailable", true, true, "retry", 6000, failing(2)],
    // Past its retries a connection failure waits for the service, whose notice promises a retry.
    ["third connection failure", failing(2), "gateway_unavailable", true, true, "wait gateway_unavailable", null, failing(3)],
    ["third connection failure, no answer", failing(2, 1), "network", false, true, "wait network", null, failing(3, 1)],
    // Released, the track fails again: it waits again at once, without a round of retries of its own.
    ["connection failure after the wait", failing(3), "gateway_unavailable", true, true, "wait gateway_unavailable", null, failing(4)],
    ["first failure of a track", { failedTrackId: null, failures: 0, skipsInARow: 1 }, "decode", true, true, "retry", 1000, { failedTrackId: "T", failures: 1, skipsInARow: 1 }],
    ["another track's failure", { failedTrackId: "U", failures: 1, skipsInARow: 1 }, "unknown", true, true, "retry", 1000, failing(1, 1)],
    ["second failure, can skip", failing(1, 1), "track_unavailable", true, true, "skip", null, { failedTrackId: null, failures: 0, skipsInARow: 2 }],
    ["second failure, cannot skip", failing(1), "forbidden", false, true, "stop", null, INITIAL_RECOVERY],
    ["fourth skip in a row", failing(1, 3), "timeout", true, true, "stop", null, INITIAL_RECOVERY],
    ["signed out", INITIAL_RECOVERY, "unauthenticated", true, true, "stop", null, INITIAL_RECOVERY],
    ["rate limited", failing(1), "rate_limited", true, true, "stop", null, INITIAL_RECOVERY],
    ["autoplay refused", INITIAL_RECOVERY, "autoplay_blocked", true, true, "stop", null, INITIAL_RECOVERY],
  ])("%s", (_, state, code, canSkip, online, kind, delayMs, next) => {
    const outcome = recoveryDecision(state, "T", code, canSkip, online);
    expect(outcome.kind === "wait" ? `wait ${outcome.code}` : outcome.kind).toBe(kind);
    expect(outcome.state).toEqual(next);
    expect("delayMs" in outcome ? outcome.delayMs : null).toBe(delayMs);
  });
});

function fakeMonitor(online = true, checkAnswer = true) {
  const listeners = new Set<(online: boolean) => void>();
  const monitor = {
    online,
    checkAnswer,
    isOnline: () => monitor.online,
    check: vi.fn(async () => monitor.checkAnswer),
    reportServiceDown: vi.fn(),
    subscribe(listener: (value: boolean) => void) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    stop() {},
    emit(value: boolean) {
      monitor.online = value;
      for (const listener of listeners) listener(value);
    },
  };
  return monitor;
}

describe("recovery in the store", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const tracks = ["a", "b", "c", "d", "e"].map((id) => track(id, 180_000, `Title ${id}`)) as Track[];

  function playing(monitor?: ReturnType<typeof fakeMonitor>) {
    const store = createPlayerStore({ recommend: async () => [], storage: () => null, now: () => 42 });
    if (monitor) store.getState().bindConnectivity(monitor as ConnectivityMonitor);
    store.getState().playTrack(tracks[0]!, { contextTracks: tracks });
    return store;
  }

  it("retries a missing track once after 1 s, then skips with a notice naming it", async () => {
    const monitor = fakeMonitor();
    const store = playing(monitor);
    const nonce = store.getState().loadNonce;
    store.getState().reportError("track_unavailable");
    expect(store.getState().status).toBe("loading");
    await vi.advanceTimersByTimeAsync(999);
    expect(store.getState().loadNonce).toBe(nonce);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.getState().loadNonce).toBe(nonce + 1);
    store.getState().reportError("track_unavailable");
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState().nowPlaying).toBe(tracks[1]);
    expect(store.getState().error).toMatchObject({ message: 'Skipped "Title a": it would not play.' });
    expect(monitor.check).toHaveBeenCalledTimes(2);
  });

  // Nothing starts playing by itself: a restored track, loaded paused, that has no source stays put.
  it.each([
    ["with repeat track", (store: ReturnType<typeof playing>) => store.setState({ repeatMode: "track" })],
    ["when the track was not meant to play", (store: ReturnType<typeof playing>) => store.getState().pause()],
  ])("stops instead of skipping %s", async (_name, arrange) => {
    const store = playing();
    arrange(store);
    store.getState().reportError("track_unavailable");
    await vi.advanceTimersByTimeAsync(1000);
    store.getState().reportError("track_unavailable");
    expect(store.getState()).toMatchObject({ nowPlaying: tracks[0], status: "error", isPlaying: false });
    expect(store.getState().error).toMatchObject({ code: "track_unavailable", trackId: tracks[0]!.id });
  });

  it("skips three failing tracks, then stops on the fourth", async () => {
    const store = playing();
    for (let i = 0; i < 4; i += 1) {
      store.getState().reportError("decode");
      await vi.advanceTimersByTimeAsync(1000);
      store.getState().reportError("decode");
    }
    expect(store.getState()).toMatchObject({ nowPlaying: tracks[3], status: "error", recovery: INITIAL_RECOVERY });
    expect(store.getState().error?.message).toBe(PLAYER_ERROR_MESSAGES.decode);
  });

  it("ends a streak of skips when a track plays", async () => {
    const store = playing();
    store.getState().reportError("decode");
    await vi.advanceTimersByTimeAsync(1000);
    store.getState().reportError("decode");
    expect(store.getState().recovery.skipsInARow).toBe(1);
    store.getState().reportStatus("playing");
    expect(store.getState().recovery).toEqual(INITIAL_RECOVERY);
  });

  it("decides a decode error without a connectivity check", () => {
    const monitor = fakeMonitor();
    const store = playing(monitor);
    store.getState().reportError("decode");
    expect(monitor.check).not.toHaveBeenCalled();
  });

  it("holds for the network when the check fails and resumes by itself", async () => {
    const monitor = fakeMonitor(true, false);
    const store = playing(monitor);
    store.getState().reportError("network");
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState()).toMatchObject({
      status: "error",
      isPlaying: false,
      networkHold: { trackId: tracks[0]!.id, resume: true },
      error: { code: "offline", message: PLAYER_ERROR_MESSAGES.offline },
    });
    const nonce = store.getState().loadNonce;
    monitor.emit(true);
    expect(store.getState()).toMatchObject({ networkHold: null, error: null, isPlaying: true, loadNonce: nonce + 1 });
  });

  it("keeps a paused hold paused and lets play wait for the network", async () => {
    const monitor = fakeMonitor(false);
    const store = playing(monitor);
    store.getState().reportError("network");
    store.getState().pause();
    expect(store.getState().networkHold?.resume).toBe(false);
    store.getState().resume();
    expect(store.getState()).toMatchObject({ isPlaying: false, networkHold: { resume: true } });
    store.getState().jumpToQueueIndex(2);
    monitor.emit(true);
    expect(store.getState().networkHold).toBeNull();
    expect(store.getState().nowPlaying).toBe(tracks[2]);
  });

  // Offline, the user moves on to another song (a downloaded one plays): the hold of the song left
  // behind is not that song's, and must neither swallow its play nor lend it its resume flag.
  it.each([
    ["the next track", (store: ReturnType<typeof playing>) => store.getState().next()],
    ["a picked track", (store: ReturnType<typeof playing>) => store.getState().jumpToQueueIndex(2)],
    ["a new track", (store: ReturnType<typeof playing>) => store.getState().playTrack(tracks[4]!)],
  ])("lets play start %s chosen after an offline failure", async (_name, move) => {
    const monitor = fakeMonitor(false);
    const store = playing(monitor);
    store.getState().reportError("network");
    expect(store.getState().networkHold).not.toBeNull();
    move(store);
    const moved = store.getState().nowPlaying;
    store.getState().pause();
    store.getState().resume();
    expect(store.getState()).toMatchObject({ nowPlaying: moved, isPlaying: true, status: "playing", networkHold: null });
    // Its own failure offline holds it, to resume only as it was: paused here.
    store.getState().pause();
    store.getState().reportError("network");
    expect(store.getState().networkHold).toEqual({ trackId: moved!.id, resume: false });
  });

  // "Trying again shortly" keeps its word: past its retries the track waits for the service, which the
  // monitor probes, and plays again by itself once it answers well, if it was playing.
  it.each([
    ["gateway_unavailable", true],
    ["network", false],
  ] as const)("retries a %s failure after 2 s and 6 s, then waits for the service (paused by the user: %s)", async (code, pausedMeanwhile) => {
    const monitor = fakeMonitor();
    const store = playing(monitor);
    const nonce = store.getState().loadNonce;
    store.getState().reportError(code);
    await vi.advanceTimersByTimeAsync(2000);
    expect(store.getState().loadNonce).toBe(nonce + 1);
    store.getState().reportError(code);
    await vi.advanceTimersByTimeAsync(5999);
    expect(store.getState().loadNonce).toBe(nonce + 1);
    await vi.advanceTimersByTimeAsync(1);
    expect(store.getState().loadNonce).toBe(nonce + 2);
    store.getState().reportError(code);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState()).toMatchObject({
      status: "error",
      isPlaying: false,
      error: { code, message: PLAYER_ERROR_MESSAGES[code], retryable: true },
      networkHold: { trackId: tracks[0]!.id, resume: true },
    });
    expect(monitor.reportServiceDown).toHaveBeenCalledTimes(1);
    // Nothing is asked of the service until the monitor finds it back.
    await vi.advanceTimersByTimeAsync(120_000);
    expect(store.getState().loadNonce).toBe(nonce + 2);
    if (pausedMeanwhile) store.getState().pause();
    monitor.emit(true);
    expect(store.getState()).toMatchObject({
      networkHold: null,
      error: null,
      isPlaying: !pausedMeanwhile,
      status: "loading",
      loadNonce: nonce + 3,
    });
    // Failing again once released, it waits again at once.
    store.getState().reportError(code);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState()).toMatchObject({ status: "error", networkHold: { trackId: tracks[0]!.id } });
    expect(monitor.reportServiceDown).toHaveBeenCalledTimes(2);
    // A track that plays ends the streak.
    monitor.emit(true);
    store.getState().reportStatus("playing");
    expect(store.getState().recovery).toEqual(INITIAL_RECOVERY);
  });

  it("stops after the connection retries when no monitor can tell that the service is back", async () => {
    const store = playing();
    for (const wait of [2000, 6000, 0]) {
      store.getState().reportError("gateway_unavailable");
      await vi.advanceTimersByTimeAsync(wait);
    }
    expect(store.getState()).toMatchObject({ status: "error", networkHold: null, error: { code: "gateway_unavailable" } });
  });

  it("stops at once when signed out, and keeps retry-after for a rate limit", async () => {
    const store = playing(fakeMonitor());
    store.getState().reportError("unauthenticated");
    expect(store.getState()).toMatchObject({ status: "error", error: { code: "unauthenticated" } });
    store.getState().reportError("rate_limited", 30);
    expect(store.getState().error).toMatchObject({ code: "rate_limited", retryAfterSeconds: 30 });
    store.getState().reportError("rate_limited", -1);
    expect(store.getState().error).toMatchObject({ code: "rate_limited", retryAfterSeconds: null });
    store.getState().reportError("no_such_code");
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState()).toMatchObject({ status: "loading", recovery: { failures: 1 } });
  });

  it("drops a retry after the user moved on", async () => {
    const store = playing();
    store.getState().reportError("decode");
    store.getState().next();
    const nonce = store.getState().loadNonce;
    await vi.advanceTimersByTimeAsync(5000);
    expect(store.getState().loadNonce).toBe(nonce);
  });

  it("drops a connectivity answer for a track that is no longer loaded", async () => {
    let answer: (online: boolean) => void = () => {};
    const monitor = fakeMonitor();
    monitor.check.mockImplementation(() => new Promise<boolean>((resolve) => (answer = resolve)));
    const store = playing(monitor);
    store.getState().reportError("network");
    store.getState().next();
    answer(false);
    await vi.advanceTimersByTimeAsync(0);
    expect(store.getState()).toMatchObject({ networkHold: null, error: null, status: "loading" });
  });

  it("turns 12 s of stalling without progress into a network error", async () => {
    const store = playing(fakeMonitor(true, true));
    store.getState().reportStatus("playing");
    store.getState().reportStatus("stalled");
    await vi.advanceTimersByTimeAsync(11_999);
    expect(store.getState().status).toBe("stalled");
    await vi.advanceTimersByTimeAsync(1);
    expect(store.getState().recovery).toMatchObject({ failures: 1 });
  });

  // A "play" from the desktop's media controls or a Connect remote can come while the track still
  // loads or waits for data: the bar keeps saying so, and the stall watch still reports a failure.
  it.each([
    ["loading", false],
    ["stalled", true],
  ] as const)("leaves a %s track's status to it when play is pressed again", async (status, stalled) => {
    const store = playing(fakeMonitor(true, true));
    if (stalled) {
      store.getState().reportStatus("playing");
      store.getState().reportStatus("stalled");
    }
    store.setState({ error: skipNotice("Shown before", "t0", 0) });
    store.getState().resume();
    expect(store.getState()).toMatchObject({ status, isPlaying: true, error: null });
    await vi.advanceTimersByTimeAsync(STALL_TIMEOUT_MS);
    if (stalled) expect(store.getState().recovery).toMatchObject({ failures: 1 });
  });

  it("leaves a stall that made progress alone", async () => {
    const store = playing();
    store.getState().reportStatus("playing");
    store.getState().reportStatus("stalled");
    store.getState().reportProgress(2000);
    await vi.advanceTimersByTimeAsync(12_000);
    expect(store.getState()).toMatchObject({ status: "stalled", error: null, recovery: INITIAL_RECOVERY });
  });

  it("clears an error to ready, or idle without a track", () => {
    const store = playing();
    store.getState().reportError("unauthenticated");
    store.getState().clearError();
    expect(store.getState()).toMatchObject({ error: null, status: "ready" });
    const empty = createPlayerStore({ storage: () => null });
    empty.getState().reportError("decode");
    expect(empty.getState()).toMatchObject({ status: "error", error: { trackId: null } });
    empty.getState().clearError();
    expect(empty.getState().status).toBe("idle");
  });
});
