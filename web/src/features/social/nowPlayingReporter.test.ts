import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { buildReport, clearNowPlayingReport, createNowPlayingReporter, startNowPlayingReports, type NowPlayingReport, type ReportedPlayerState } from "./nowPlayingReporter";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const state = (fields: Partial<ReportedPlayerState> = {}): ReportedPlayerState => ({
  nowPlaying: { id: "quorvane:track:abc", durationMs: 200_000 },
  isPlaying: true,
  progress: 1000,
  duration: 200_000,
  seekNonce: 0,
  loadNonce: 1,
  context: { type: "album", id: "al1" },
  ...fields,
});

function setup(answer: (r: NowPlayingReport) => Promise<boolean> = async () => true) {
  const sent: NowPlayingReport[] = [];
  const reporter = createNowPlayingReporter({
    deviceId: "dev",
    send: (r) => {
      sent.push(r);
      return answer(r);
    },
  });
  return { reporter, sent };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

describe("now-playing reports", () => {
  it.each<[string, Partial<ReportedPlayerState>, Partial<NowPlayingReport>]>([
    ["bare ids and the store's duration", {}, { trackId: "abc", positionMs: 1000, durationMs: 200_000, contextType: "album", contextId: "al1" }],
    ["the track's duration when the store has none, position capped", { duration: 0, progress: 999_999 }, { durationMs: 200_000, positionMs: 200_000 }],
    ["a position that is not a number", { progress: Number.NaN }, { positionMs: 0 }],
    ["nothing loaded", { nowPlaying: null }, { trackId: null, positionMs: 0, durationMs: 0, isPlaying: false, contextId: null }],
  ])("reports %s", (_, fields, expected) => {
    expect(buildReport(state(fields), "dev")).toMatchObject(expected);
  });

  it("reports a start once per task, every 60 s while playing, and a seek after 300 ms", async () => {
    const { reporter, sent } = setup();
    reporter.update(state());
    reporter.update(state({ progress: 1500 }));
    await flush();
    expect(sent).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sent).toHaveLength(2);
    reporter.update(state({ seekNonce: 1, progress: 90_000 }));
    reporter.update(state({ seekNonce: 2, progress: 95_000 }));
    await vi.advanceTimersByTimeAsync(299);
    expect(sent).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(sent.at(-1)).toMatchObject({ positionMs: 95_000 });
  });

  it("sends nothing for a pause while no report is active, and a pause after playing", async () => {
    const { reporter, sent } = setup();
    reporter.update(state({ isPlaying: false }));
    await flush();
    expect(sent).toEqual([]);
    reporter.update(state());
    await flush();
    reporter.update(state({ isPlaying: false }));
    await flush();
    expect(sent.map((r) => r.isPlaying)).toEqual([true, false]);
  });

  it("retries a refused report after the heartbeat", async () => {
    let accept = false;
    const { reporter, sent } = setup(async () => accept);
    reporter.update(state());
    await flush();
    accept = true;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(sent).toHaveLength(2);
  });

  it("withdraws an active report with an empty one, after the report in flight", async () => {
    let release: (v: boolean) => void = () => {};
    const { reporter, sent } = setup((r) => (r.trackId === null ? Promise.resolve(true) : new Promise((res) => (release = res))));
    expect(await reporter.clear()).toBe(true);
    expect(sent).toEqual([]);
    reporter.update(state());
    await flush();
    const cleared = reporter.clear();
    await flush();
    expect(sent).toHaveLength(1);
    release(true);
    expect(await cleared).toBe(true);
    expect(sent.at(-1)).toMatchObject({ trackId: null, contextType: "album", isPlaying: false });
  });

  it("lets sign-out wait at most 800 ms for the withdrawal", async () => {
    const listeners = new Set<() => void>();
    let current = state();
    const store = { getState: () => current, subscribe: (l: () => void) => (listeners.add(l), () => listeners.delete(l)) };
    vi.stubGlobal("window", { addEventListener() {}, removeEventListener() {} });
    vi.stubGlobal("sessionStorage", undefined);
    const sends: NowPlayingReport[] = [];
    const stop = startNowPlayingReports(store, async (r) => {
      sends.push(r);
      return r.trackId === null ? new Promise<boolean>(() => {}) : true;
    });
    await flush();
    current = state({ loadNonce: 2 });
    listeners.forEach((l) => l());
    let done = false;
    void clearNowPlayingReport().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(799);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    expect(sends.at(-1)?.trackId).toBeNull();
    stop();
    vi.unstubAllGlobals();
  });
});
