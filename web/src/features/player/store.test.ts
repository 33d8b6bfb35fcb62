import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Track } from "../../api/contracts";
import type { JamBinding, JamIntent } from "./jam";
import type { RecommendationRequest } from "./recommendations";
import { readRememberedQueue, writeRememberedQueue } from "./persistence";
import { createPlayerStore, QUEUE_INDEX_KEY, QUEUE_KEY, SMART_SHUFFLE_NOTICE, type PlayerStoreDeps } from "./store";
import { memoryStorage, seededRandom, track } from "./testing";

interface Setup {
  recommend?: (request: RecommendationRequest) => Promise<Track[]>;
  random?: () => number;
}

function setup(options: Setup = {}) {
  const storage = memoryStorage();
  const intents: JamIntent[] = [];
  const notices: string[] = [];
  const requests: RecommendationRequest[] = [];
  const recommend = vi.fn(async (request: RecommendationRequest) => {
    requests.push(request);
    return options.recommend ? options.recommend(request) : [];
  });
  const deps: Partial<PlayerStoreDeps> = {
    random: options.random ?? seededRandom(7),
    recommend,
    storage: () => storage,
    now: () => 1_000,
    notice: (message) => notices.push(message),
    broadcastJamIntent: (intent) => intents.push(intent),
  };
  const store = createPlayerStore(deps);
  return { store, storage, intents, notices, requests, recommend };
}

const ids = (state: { queue: { track: Track }[] }) => state.queue.map((item) => item.track.id.split(":").pop());

function jam(overrides: Partial<JamBinding> = {}): JamBinding {
  return {
    sessionId: "s",
    role: "guest",
    playbackMode: "local",
    canControlPlayback: true,
    canAddToQueue: true,
    trackId: null,
    queue: [],
    queueIndex: -1,
    currentQueueItemId: null,
    shuffle: "off",
    repeatMode: "off",
    sessionSignature: "",
    isPlaying: false,
    positionMsAtAnchor: 0,
    anchorServerTimeMs: 0,
    sequence: 0,
    connected: true,
    ...overrides,
  };
}

const [a, b, c, d, t, x, y, z] = ["a", "b", "c", "d", "t", "x", "y", "z"].map((id) => track(id)) as Track[];

interface Settle {
  resolve: (tracks: Track[]) => void;
  reject: (error: Error) => void;
}

async function flush() {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
}

describe("starting playback", () => {
  it("replaces a populated queue with the track alone when no context is given", () => {
    const { store } = setup();
    store.getState().playTrack(a!, { contextTracks: [a!, b!, c!] });
    store.getState().playTrack(t!);
    const state = store.getState();
    expect(ids(state)).toEqual(["t"]);
    expect(state.queue[0]!.source).toBe("user");
    expect(state.queueIndex).toBe(0);
    expect(state.history).toEqual([a!.id]);
  });

  it.each([
    { name: "track inside the context", tracks: () => [a!, t!, b!], queue: ["a", "t", "b"], index: 1 },
    { name: "track outside the context", tracks: () => [a!, b!], queue: ["a", "b", "t"], index: 2 },
  ])("builds the queue from context tracks: $name", ({ tracks, queue, index }) => {
    const { store } = setup();
    store.getState().playTrack(t!, { contextTracks: tracks() });
    const state = store.getState();
    expect(ids(state)).toEqual(queue);
    expect(state.queueIndex).toBe(index);
    expect(state.nowPlaying).toBe(t);
    expect(state.queue[index]!.source).toBe(tracks().length === 3 ? "context" : "user");
    expect(state.queue[0]!.uid).toMatch(/^q1[0-9a-z]{6}$/);
  });

  it("keeps the queue for a queue context and sets load, seek and fade fields", () => {
    const { store, intents } = setup();
    store.getState().playTrack(a!, { contextTracks: [a!, b!, c!] });
    const before = store.getState();
    store.getState().playTrack(c!, { context: { type: "queue", id: null, label: null }, startPositionMs: 1500.4 });
    const state = store.getState();
    expect(state.queue).toBe(before.queue);
    expect(state.queueIndex).toBe(2);
    expect(state).toMatchObject({ progress: 1500.4, pendingSeekMs: 1500.4, status: "loading", immediateFade: true });
    expect(state.seekNonce).toBe(before.seekNonce + 1);
    expect(state.loadNonce).toBe(before.loadNonce + 1);
    expect(intents.at(-1)).toEqual({ type: "PLAY", positionMs: 1500, trackId: c!.id, durationMs: 180_000 });
  });
});

describe("editing the queue", () => {
  it.each(["off", "context", "track"] as const)(
    "queues user items in order before the context and plays playNow at once, repeat %s",
    (repeatMode) => {
      const { store } = setup();
      store.setState({ repeatMode });
      store.getState().playTrack(a!, { contextTracks: [a!, b!] });
      store.getState().addToQueue(x!);
      store.getState().addToQueue(y!);
      expect(ids(store.getState())).toEqual(["a", "x", "y", "b"]);
      store.getState().playNow(z!);
      expect(ids(store.getState())).toEqual(["a", "z", "x", "y", "b"]);
      expect(store.getState()).toMatchObject({ nowPlaying: z, queueIndex: 1, status: "loading", isPlaying: true });
    },
  );

  it("starts the added track when nothing plays", () => {
    const { store, intents } = setup();
    store.getState().addToQueue(x!);
    expect(store.getState()).toMatchObject({ nowPlaying: x, queueIndex: 0, status: "loading" });
    expect(intents).toContainEqual({ type: "QUEUE_ADD", trackId: x!.id });
  });

  it.each([
    { name: "an item before the current one", remove: 0, index: 1, next: "d" },
    { name: "an unknown uid", remove: -1, index: 2, next: "d" },
    { name: "the current item", remove: 2, index: 1, next: "d" },
    { name: "an item after the current one", remove: 3, index: 2, next: null },
  ])("removes $name", ({ remove, index, next }) => {
    const { store } = setup();
    store.getState().playTrack(c!, { contextTracks: [a!, b!, c!, d!] });
    const uid = remove < 0 ? "nope" : store.getState().queue[remove]!.uid;
    store.getState().removeFromQueue(uid);
    expect(store.getState().queueIndex).toBe(index);
    expect(store.getState().nowPlaying).toBe(c);
    store.getState().next();
    expect(store.getState().nowPlaying?.id.split(":").pop() ?? null).toBe(next ?? "c");
  });

  it("goes back to the item before a removed current item", () => {
    const { store } = setup();
    store.getState().playTrack(c!, { contextTracks: [a!, b!, c!, d!] });
    store.getState().removeFromQueue(store.getState().queue[2]!.uid);
    store.getState().previous();
    expect(store.getState().nowPlaying).toBe(b);
  });

  it("clears to the current item and keeps history", () => {
    const { store } = setup();
    store.getState().playTrack(a!, { contextTracks: [a!, b!, c!] });
    store.getState().next();
    store.getState().clearQueue();
    expect(ids(store.getState())).toEqual(["b"]);
    expect(store.getState().queueIndex).toBe(0);
    expect(store.getState().history).toEqual([a!.id]);
  });

  it("refuses bad tracks without a throw", () => {
    const { store } = setup();
    const bad = [null, {}, { ...a!, id: "  " }, { ...a!, durationMs: Number.NaN }] as unknown as Track[];
    for (const value of bad) {
      store.getState().playTrack(value);
      store.getState().addToQueue(value);
    }
    store.getState().enqueueTracks(bad);
    expect(store.getState().queue).toEqual([]);
    expect(store.getState().nowPlaying).toBeNull();
  });
});

describe("moving in the queue", () => {
  it.each([
    { progress: 3500, index: 1, expected: "b", restarts: true },
    { progress: 2500, index: 1, expected: "a", restarts: false },
    { progress: 2500, index: 0, expected: "a", restarts: true },
  ])("previous at $progress ms on item $index", ({ progress, index, expected, restarts }) => {
    const { store } = setup();
    store.getState().playTrack([a!, b!][index]!, { contextTracks: [a!, b!] });
    store.setState({ progress, status: "playing" });
    const before = store.getState();
    store.getState().previous();
    const state = store.getState();
    expect(state.nowPlaying?.id).toBe(track(expected).id);
    expect(state.seekNonce).toBe(restarts ? before.seekNonce + 1 : before.seekNonce);
    expect(state.loadNonce).toBe(restarts ? before.loadNonce : before.loadNonce + 1);
    expect(state.history).toEqual(before.history);
  });

  it("restarts with repeat track and wraps with repeat context without touching history", () => {
    const { store } = setup();
    store.getState().playTrack(b!, { contextTracks: [a!, b!] });
    store.getState().cycleRepeatMode();
    store.getState().cycleRepeatMode();
    expect(store.getState().repeatMode).toBe("track");
    const before = store.getState();
    store.getState().next();
    expect(store.getState()).toMatchObject({ nowPlaying: b, progress: 0, pendingSeekMs: 0, loadNonce: before.loadNonce });
    store.getState().cycleRepeatMode();
    store.getState().cycleRepeatMode();
    expect(store.getState().repeatMode).toBe("context");
    store.getState().next(false);
    expect(store.getState()).toMatchObject({ nowPlaying: a, queueIndex: 0, immediateFade: false, history: before.history });
  });

  it("stops at the end with autoplay off", () => {
    const { store, recommend } = setup();
    store.getState().hydratePreferences({ autoplay: false });
    store.getState().playTrack(a!);
    store.setState({ progress: 9000 });
    store.getState().next();
    expect(store.getState()).toMatchObject({ isPlaying: false, status: "paused", progress: 0, nowPlaying: a });
    expect(recommend).not.toHaveBeenCalled();
  });

  it("jumps with the short fade and writes the index when advancing", () => {
    const { store, storage } = setup();
    store.getState().playTrack(a!, { contextTracks: [a!, b!, c!] });
    store.setState({ immediateFade: false });
    store.getState().jumpToQueueIndex(2);
    expect(store.getState()).toMatchObject({ nowPlaying: c, immediateFade: true, history: [a!.id] });
    store.getState().jumpToQueueIndex(7);
    store.getState().jumpToQueueIndex(0.5);
    expect(store.getState().queueIndex).toBe(2);
    store.getState().jumpToQueueIndex(0);
    store.getState().next();
    expect(storage.getItem(QUEUE_INDEX_KEY)).toBe("1");
  });

  // The page-hide save keeps the part of a long queue that holds the current song; what the store writes
  // as it moves on (or appends) must agree with that part, or a start after a crash restores another song.
  it.each([
    { what: "moving on past the 200th song", at: 250, expected: "m251" },
    { what: "moving back before it", at: 120, expected: "m121" },
  ])("the remembered queue still names the current song after $what", ({ at, expected }) => {
    const { store, storage } = setup();
    const tracks = Array.from({ length: 300 }, (_, i) => track(`m${i}`));
    store.getState().playTrack(tracks[0]!, { contextTracks: tracks });
    store.getState().jumpToQueueIndex(250);
    writeRememberedQueue(storage, store.getState());
    store.getState().jumpToQueueIndex(at);
    store.getState().next();
    const restored = readRememberedQueue(storage, { autoResume: false, crossfadeDurationMs: 0 });
    expect(restored?.items[restored.index]?.track.id.split(":").pop()).toBe(expected);
  });
});

describe("end of the queue", () => {
  it("continues with recommendations, seeded and excluding what was heard", async () => {
    const { store, requests, storage } = setup({ recommend: async () => [a!, x!, y!] });
    store.getState().playTrack(a!, { contextTracks: [a!, b!] });
    store.getState().next();
    store.getState().next(false);
    expect(store.getState()).toMatchObject({ status: "loading", isFetchingRecommendations: true });
    await flush();
    const state = store.getState();
    expect(requests[0]).toMatchObject({ seeds: ["b", "a"], limit: 10, mode: "continue", exclude: ["a", "b"] });
    expect(ids(state)).toEqual(["a", "b", "x", "y"]);
    expect(state).toMatchObject({ nowPlaying: x, queueIndex: 2, immediateFade: false, isFetchingRecommendations: false });
    expect(state.queue[2]!.source).toBe("autoplay");
    expect(JSON.parse(storage.getItem(QUEUE_KEY)!)).toHaveLength(4);
  });

  it.each([
    { name: "fails", recommend: async () => Promise.reject(new Error("down")) },
    { name: "is empty", recommend: async () => [] },
  ])("stops at the end without an error when the request $name", async ({ recommend }) => {
    const { store } = setup({ recommend });
    store.getState().playTrack(a!);
    store.getState().next();
    await flush();
    expect(store.getState()).toMatchObject({ status: "paused", isPlaying: false, error: null, nowPlaying: a });
  });

  it.each([
    { outcome: "tracks", answer: (settle: Settle) => settle.resolve([x!, y!]), playing: "x", status: "loading", index: 5 },
    { outcome: "empty", answer: (settle: Settle) => settle.resolve([]), playing: "t", status: "paused", index: 4 },
    { outcome: "failed", answer: (settle: Settle) => settle.reject(new Error("down")), playing: "t", status: "paused", index: 4 },
  ])("honours a Next at the last item once the smart top-up in flight settles with $outcome", async (row) => {
    vi.useFakeTimers();
    try {
      const pending: Settle[] = [];
      const { store } = setup({
        recommend: () => new Promise<Track[]>((resolve, reject) => pending.push({ resolve, reject })),
      });
      store.getState().playTrack(a!, { contextTracks: [a!, b!, c!, d!, t!] });
      store.setState({ shuffle: "smart" });
      store.getState().next();
      await vi.advanceTimersByTimeAsync(800);
      expect(pending).toHaveLength(1);
      store.getState().jumpToQueueIndex(4);
      store.getState().next();
      expect(store.getState()).toMatchObject({ status: "loading", queueIndex: 4 });
      row.answer(pending[0]!);
      await flush();
      const state = store.getState();
      expect(state.nowPlaying?.id).toBe(track(row.playing).id);
      expect(state).toMatchObject({ status: row.status, queueIndex: row.index, isPlaying: row.status === "loading" });
      if (row.status === "paused") expect(state.progress).toBe(0);
    } finally {
      vi.clearAllTimers();
      vi.useRealTimers();
    }
  });

  it("drops an answer when the user moved on meanwhile", async () => {
    let answer: (tracks: Track[]) => void = () => {};
    const { store } = setup({ recommend: () => new Promise((resolve) => (answer = resolve)) });
    store.getState().playTrack(a!);
    store.getState().next();
    store.getState().playTrack(b!);
    answer([x!]);
    await flush();
    expect(ids(store.getState())).toEqual(["b"]);
    expect(store.getState().nowPlaying).toBe(b);
  });
});

describe("crossfade trigger", () => {
  it("advances only when something follows", async () => {
    const { store } = setup();
    store.getState().hydratePreferences({ autoplay: false });
    store.getState().playTrack(a!, { contextTracks: [a!, b!] });
    store.getState().reportCrossfadeTrigger();
    expect(store.getState()).toMatchObject({ nowPlaying: b, immediateFade: false });
    store.setState({ status: "playing" });
    store.getState().reportCrossfadeTrigger();
    expect(store.getState()).toMatchObject({ nowPlaying: b, status: "playing", isPlaying: true });
  });

  it("is ignored with repeat track and with a Jam binding", () => {
    const { store } = setup();
    store.getState().playTrack(a!, { contextTracks: [a!, b!] });
    store.setState({ repeatMode: "track", status: "playing", progress: 170_000 });
    store.getState().reportCrossfadeTrigger();
    expect(store.getState()).toMatchObject({ nowPlaying: a, progress: 170_000 });
    store.setState({ repeatMode: "off", jam: jam({ role: "host" }) });
    store.getState().reportCrossfadeTrigger();
    expect(store.getState().nowPlaying).toBe(a);
  });

  it("lets the track play out when the early fetch finds nothing, and stops at its end", async () => {
    const { store, recommend } = setup({ recommend: async () => [] });
    store.getState().playTrack(a!);
    store.setState({ status: "playing", progress: 175_000 });
    store.getState().reportCrossfadeTrigger();
    expect(store.getState().status).toBe("playing");
    await flush();
    expect(store.getState()).toMatchObject({ status: "playing", isPlaying: true, progress: 175_000 });
    store.getState().reportEnded();
    expect(store.getState()).toMatchObject({ status: "paused", isPlaying: false });
    expect(recommend).toHaveBeenCalledTimes(1);
  });

  it("crossfades into the first recommendation when the early fetch succeeds", async () => {
    const { store } = setup({ recommend: async () => [x!] });
    store.getState().playTrack(a!);
    store.setState({ status: "playing" });
    store.getState().reportCrossfadeTrigger();
    await flush();
    expect(store.getState()).toMatchObject({ nowPlaying: x, immediateFade: false, status: "loading" });
  });

  it("stops at the end when the track ends before a failing early fetch answers", async () => {
    let answer: (tracks: Track[]) => void = () => {};
    const { store } = setup({ recommend: () => new Promise((resolve) => (answer = resolve)) });
    store.getState().playTrack(a!);
    store.setState({ status: "playing" });
    store.getState().reportCrossfadeTrigger();
    store.getState().reportEnded();
    expect(store.getState().status).toBe("loading");
    answer([]);
    await flush();
    expect(store.getState()).toMatchObject({ status: "paused", isPlaying: false });
  });
});

describe("shuffle", () => {
  it("off -> normal -> smart -> off restores the saved order without smart items", async () => {
    const { store, notices, requests } = setup({ recommend: async () => [x!, y!] });
    store.getState().playTrack(a!, { contextTracks: [a!, b!, c!, d!] });
    store.getState().toggleShuffle();
    const shuffledState = store.getState();
    expect(shuffledState.shuffle).toBe("normal");
    expect(ids(shuffledState)[0]).toBe("a");
    expect([...ids(shuffledState)].sort()).toEqual(["a", "b", "c", "d"]);
    store.getState().toggleShuffle();
    expect(store.getState().shuffle).toBe("smart");
    expect(notices).toEqual([SMART_SHUFFLE_NOTICE]);
    await flush();
    expect(requests[0]).toMatchObject({ limit: 20, mode: "discover" });
    expect(requests[0]!.seeds).toHaveLength(3);
    const smart = store.getState().queue.map((item) => item.source);
    expect(smart).toEqual(["context", "context", "smart", "context", "smart", "context"]);
    store.getState().toggleShuffle();
    expect(store.getState().shuffle).toBe("off");
    expect(ids(store.getState())).toEqual(["a", "b", "c", "d"]);
    expect(store.getState().originalQueue).toEqual([]);
  });

  it("goes from normal straight to off with a Jam binding", () => {
    const { store } = setup();
    store.getState().playTrack(a!, { contextTracks: [a!, b!] });
    store.setState({ jam: jam({ role: "host", canControlPlayback: true }) });
    store.getState().toggleShuffle();
    store.getState().toggleShuffle();
    expect(store.getState().shuffle).toBe("off");
  });

  it("does not bring back a replaced queue when shuffle goes off", () => {
    const { store } = setup();
    store.getState().playTrack(a!, { contextTracks: [a!, b!, c!] });
    store.getState().toggleShuffle();
    store.getState().playTrack(x!, { contextTracks: [x!, y!] });
    store.getState().addToQueue(z!);
    store.getState().toggleShuffle();
    store.getState().toggleShuffle();
    expect(store.getState().shuffle).toBe("off");
    expect(ids(store.getState())).toEqual(["x", "z", "y"]);
  });

  it("keeps the present upcoming items when a remote queue replaced the saved order", () => {
    const { store } = setup();
    store.getState().playTrack(a!, { contextTracks: [a!, b!, c!] });
    store.getState().toggleShuffle();
    const current = store.getState().queue[0]!;
    store.setState({ queue: [current, store.getState().queue[1]!], originalQueue: [] });
    store.getState().toggleShuffle();
    store.getState().toggleShuffle();
    expect(store.getState().queue).toHaveLength(2);
  });

  it("does not bring back an item removed while shuffled", () => {
    const { store } = setup();
    store.getState().playTrack(a!, { contextTracks: [a!, b!, c!, d!] });
    store.getState().toggleShuffle();
    const removed = store.getState().queue.find((item) => item.track === c)!;
    store.getState().removeFromQueue(removed.uid);
    store.setState({ jam: jam({ role: "host" }) });
    store.getState().toggleShuffle();
    expect(ids(store.getState())).toEqual(["a", "b", "d"]);
  });

  it("tops up smart items after advancing and keeps at most 25 upcoming", async () => {
    vi.useFakeTimers();
    try {
      let counter = 0;
      const fresh = () => Array.from({ length: 5 }, () => track(`r${(counter += 1)}`));
      const { store, requests } = setup({ recommend: async () => fresh() });
      const context = Array.from({ length: 40 }, (_, i) => track(`c${i}`));
      store.getState().playTrack(context[0]!, { contextTracks: context });
      store.setState({ shuffle: "smart" });
      const smartItems = Array.from({ length: 30 }, (_, i) => ({
        uid: `s${i}`,
        track: track(`s${i}`),
        addedByUserId: null,
        source: "smart",
      }));
      store.setState({ queue: [...store.getState().queue, ...smartItems] });
      store.getState().next();
      await vi.advanceTimersByTimeAsync(800);
      expect(requests.at(-1)).toMatchObject({ seeds: ["c1"], limit: 5, mode: "discover" });
      const state = store.getState();
      const upcomingSmart = state.queue.filter((item, i) => i > state.queueIndex && item.source === "smart");
      expect(upcomingSmart).toHaveLength(25);
      expect(upcomingSmart.slice(-5).map((item) => item.track.id)).toEqual(
        ["r1", "r2", "r3", "r4", "r5"].map((id) => track(id).id),
      );
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("volume, preferences and reports", () => {
  it("mutes exactly at volume 0 and clamps", () => {
    const { store } = setup();
    store.getState().setVolume(0);
    expect(store.getState()).toMatchObject({ volume: 0, isMuted: true });
    store.getState().setVolume(0.5);
    expect(store.getState()).toMatchObject({ volume: 0.5, isMuted: false });
    store.getState().setVolume(1.5);
    expect(store.getState().volume).toBe(1);
    store.getState().setVolume(Number.NaN);
    expect(store.getState()).toMatchObject({ volume: 0, isMuted: true });
  });

  it("hydrates preferences, the default volume only while idle, the crossfade within 0..12 s", () => {
    const { store } = setup();
    store.getState().hydratePreferences({ defaultVolume: 50, crossfadeSeconds: 30, autoplay: false });
    expect(store.getState()).toMatchObject({ volume: 0.5, crossfadeDurationMs: 12_000, autoplay: false });
    store.getState().hydratePreferences({ crossfadeSeconds: -3, rememberQueue: "yes" } as never);
    expect(store.getState()).toMatchObject({ crossfadeDurationMs: 0, rememberQueue: true });
    store.getState().playTrack(a!);
    store.getState().hydratePreferences({ defaultVolume: 20 });
    expect(store.getState().volume).toBe(0.5);
    store.getState().hydratePreferences(null);
  });

  it("ignores progress while scrubbing or loading", () => {
    const { store } = setup();
    store.getState().playTrack(a!);
    store.getState().reportProgress(5000);
    expect(store.getState().progress).toBe(0);
    store.getState().reportStatus("playing");
    store.getState().beginScrub();
    store.getState().reportProgress(6000);
    expect(store.getState().progress).toBe(0);
    store.getState().endScrub(83_000);
    expect(store.getState()).toMatchObject({ progress: 83_000, pendingSeekMs: 83_000, isScrubbing: false });
    store.getState().seek(999_999);
    expect(store.getState().progress).toBe(180_000);
  });

  it.each([
    { from: "loading", playing: true, report: "ready", status: "loading", isPlaying: true },
    { from: "paused", playing: false, report: "playing", status: "playing", isPlaying: true },
    { from: "playing", playing: true, report: "paused", status: "paused", isPlaying: false },
    { from: "playing", playing: true, report: "stalled", status: "stalled", isPlaying: true },
    { from: "paused", playing: false, report: "ready", status: "ready", isPlaying: false },
  ] as const)("reportStatus $report from $from", ({ from, playing, report, status, isPlaying }) => {
    const { store } = setup();
    store.getState().playTrack(a!);
    store.setState({ status: from, isPlaying: playing });
    store.getState().reportStatus(report);
    expect(store.getState()).toMatchObject({ status, isPlaying });
  });

  it("keeps the intent on an element pause and pauses a guest at the end in a Jam", () => {
    const { store } = setup();
    store.getState().playTrack(a!, { contextTracks: [a!, b!] });
    store.setState({ status: "playing", jam: jam() });
    store.getState().reportStatus("paused");
    expect(store.getState()).toMatchObject({ status: "paused", isPlaying: true });
    store.getState().reportEnded();
    expect(store.getState()).toMatchObject({ nowPlaying: a, status: "paused", isPlaying: false });
  });

  it("refuses a read-only guest's controls and a queue-locked member's queueing", () => {
    const { store, intents } = setup();
    store.getState().playTrack(a!, { contextTracks: [a!, b!] });
    store.setState({ status: "playing", jam: jam({ canControlPlayback: false, canAddToQueue: false }) });
    const before = store.getState();
    intents.length = 0;
    store.getState().next();
    store.getState().seek(1000);
    store.getState().pause();
    store.getState().playTrack(c!);
    store.getState().addToQueue(c!);
    store.getState().enqueueTracks([c!]);
    store.getState().playNow(c!);
    expect(store.getState()).toBe(before);
    expect(intents).toEqual([]);
  });
});

describe("subscriptions", () => {
  it("notifies a selected slice, at subscription when asked", () => {
    const { store } = setup();
    const seen: number[] = [];
    const unsubscribe = store.subscribe((state) => state.loadNonce, (nonce) => seen.push(nonce), {
      fireImmediately: true,
    });
    store.getState().setVolume(0.3);
    store.getState().playTrack(a!);
    unsubscribe();
    store.getState().playTrack(b!);
    expect(seen).toEqual([0, 1]);
  });
});

describe("invariants under random operations", () => {
  let random: () => number;
  beforeEach(() => {
    vi.useFakeTimers();
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  it.each(Array.from({ length: 12 }, (_, i) => i + 1))("seed %i", async (seed) => {
    random = seededRandom(seed);
    const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)] as T;
    const pool = Array.from({ length: 12 }, (_, i) => track(`p${i}`, 60_000 + i));
    let fresh = 0;
    const { store } = setup({
      random: seededRandom(seed * 31),
      recommend: async () =>
        random() < 0.3 ? [] : Array.from({ length: 1 + Math.floor(random() * 4) }, () => track(`n${(fresh += 1)}`)),
    });
    const operations: Array<() => void> = [
      () => store.getState().playTrack(pick(pool)),
      () => store.getState().playTrack(pick(pool), { contextTracks: pool.slice(0, 1 + Math.floor(random() * 12)) }),
      () => store.getState().playTrack(pick(pool), { context: { type: "queue", id: null, label: null } }),
      () => store.getState().next(random() < 0.5),
      () => store.getState().previous(),
      () => store.getState().jumpToQueueIndex(Math.floor(random() * 14) - 1),
      () => store.getState().addToQueue(pick(pool)),
      () => store.getState().playNow(pick(pool)),
      () => store.getState().enqueueTracks([pick(pool), pick(pool)]),
      () => {
        const item = store.getState().queue[Math.floor(random() * (store.getState().queue.length + 1))];
        store.getState().removeFromQueue(item?.uid ?? "none");
      },
      () => store.getState().clearQueue(),
      () => store.getState().toggleShuffle(),
      () => store.getState().cycleRepeatMode(),
      () => store.getState().seek(random() * 70_000),
      () => store.getState().reportStatus(pick(["ready", "playing", "paused", "stalled"] as const)),
      () => store.getState().reportProgress(random() * 60_000),
      () => store.getState().reportEnded(),
      () => store.getState().reportCrossfadeTrigger(),
      () => store.getState().reportError(pick(["decode", "track_unavailable", "network", "unauthenticated"])),
      () => store.getState().togglePlayback(),
      () => store.getState().hydratePreferences({ autoplay: random() < 0.5 }),
      () => store.setState({ progress: random() * 6000 }),
    ];
    let detached = false;
    let last = store.getState();
    for (let step = 0; step < 400; step += 1) {
      const before = store.getState();
      const operation = pick(operations);
      const removingCurrent = operation === operations[9];
      operation();
      if (random() < 0.2) await vi.advanceTimersByTimeAsync(Math.floor(random() * 3000));
      const state = store.getState();
      // After the current item is removed (or cleared with it) nowPlaying stays but no longer sits in the queue.
      if (state.nowPlaying !== before.nowPlaying) detached = false;
      // (A recommendation that settles in the same step may have grown the queue again.)
      if (removingCurrent && before.queueIndex !== state.queueIndex) {
        const current = before.queue[before.queueIndex];
        if (current && !state.queue.includes(current) && state.nowPlaying === before.nowPlaying) detached = true;
      }
      expect(state.seekNonce).toBeGreaterThanOrEqual(last.seekNonce);
      expect(state.loadNonce).toBeGreaterThanOrEqual(last.loadNonce);
      expect(state.history.length).toBeLessThanOrEqual(100);
      expect(state.queueIndex).toBeGreaterThanOrEqual(-1);
      expect(state.queueIndex).toBeLessThan(Math.max(1, state.queue.length));
      if (state.nowPlaying !== null && !detached && state.queue.length > 0) {
        expect(state.queue[state.queueIndex]?.track.id).toBe(state.nowPlaying.id);
      }
      expect(new Set(state.queue.map((item) => item.uid)).size).toBe(state.queue.length);
      last = state;
    }
  });
});
