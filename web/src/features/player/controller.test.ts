import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Result } from "../../api/client";
import type { SongsResponse, Track } from "../../api/contracts";
import type { ConnectivityMonitor } from "../../api/images";
import { startPlaybackController, STUCK_LOAD_MS, type ControlledEngine } from "./controller";
import type { EngineEventName, EngineListener, EngineMediaElement, SoundSettings } from "./engine";
import type { JamBinding } from "./jam";
import { PlayReporter } from "./playReports";
import type { PlayLog } from "../../api/contracts";
import { STALL_TIMEOUT_MS } from "./recovery";
import { createSoundSettingsStore } from "./soundSettings";
import { createPlayerStore, PROGRESS_KEY, QUEUE_INDEX_KEY, QUEUE_KEY, type QueueItem } from "./store";
import { createStreamResolver } from "./streams";
import { memoryStorage, seededRandom, track } from "./testing";

class FakeAudio implements EngineMediaElement {
  crossOrigin: string | null = null;
  preload = "";
  src = "";
  currentTime = 0;
  duration = Number.NaN;
  paused = true;
  ended = false;
  readyState = 0;
  seeking = false;
  error: { code: number } | null = null;
  volume = 1;
  muted = false;
  playbackRate = 1;
  play = () => Promise.resolve();
  pause() {}
  load() {}
  hasAttribute(name: string) {
    return name === "src" && this.src !== "";
  }
  removeAttribute() {
    this.src = "";
  }
  addEventListener() {}
  removeEventListener() {}
}

/** An engine with one element, whose events the test fires. */
class FakeEngine implements ControlledEngine {
  readonly audio = new FakeAudio();
  readonly listeners = new Map<EngineEventName, Set<EngineListener>>();
  played: { url: string; crossfadeMs: number; immediate: boolean }[] = [];
  loaded: string[] = [];
  preloaded: string[] = [];
  seeks: number[] = [];
  volumes: number[] = [];
  sounds: SoundSettings[] = [];
  pauses = 0;
  plays = 0;
  contextStarts = 0;
  /** Skips that faded out what sounded before the next track's source was known. */
  skipFades = 0;
  /** What the next engine play() answers. */
  nextPlay: (() => Promise<void>) | null = null;

  addEventListener(name: EngineEventName, listener: EngineListener) {
    if (!this.listeners.has(name)) this.listeners.set(name, new Set());
    this.listeners.get(name)?.add(listener);
  }
  removeEventListener(name: EngineEventName, listener: EngineListener) {
    this.listeners.get(name)?.delete(listener);
  }
  fire(name: EngineEventName, payload?: unknown) {
    for (const listener of this.listeners.get(name) ?? []) listener(payload ?? new Event(name));
  }
  listenerCount() {
    return [...this.listeners.values()].reduce((n, set) => n + set.size, 0);
  }
  getActiveAudio() {
    return this.audio;
  }
  async playUrl(url: string, crossfadeMs: number, immediate = false) {
    this.played.push({ url, crossfadeMs, immediate });
    this.audio.src = url;
    this.audio.paused = false;
  }
  /** As the engine does: a short fade, then a pause that it tells nobody. */
  fadeOutNow() {
    this.skipFades += 1;
    const audio = this.audio;
    const src = audio.src;
    setTimeout(() => {
      if (audio.src === src) audio.paused = true;
    }, 150);
  }
  async ensureContext() {
    this.contextStarts += 1;
  }
  loadUrl(url: string) {
    this.loaded.push(url);
    this.audio.src = url;
  }
  preloadUrl(url: string) {
    this.preloaded.push(url);
  }
  play() {
    this.plays += 1;
    this.audio.paused = false;
    const next = this.nextPlay;
    this.nextPlay = null;
    return next ? next() : Promise.resolve();
  }
  pause() {
    this.pauses += 1;
    this.audio.paused = true;
  }
  seek(ms: number) {
    this.seeks.push(ms);
    this.audio.currentTime = ms / 1000;
  }
  setVolume(volume: number) {
    this.volumes.push(volume);
  }
  setSilenced() {}
  setSound(sound: SoundSettings) {
    this.sounds.push(sound);
  }
  /** The element loaded its metadata (duration in seconds). */
  metadata(durationSeconds: number) {
    this.audio.duration = durationSeconds;
    this.audio.readyState = 1;
    this.fire("loadedmetadata");
  }
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

const song = (id: string): Result<SongsResponse> => ({
  ok: true,
  value: { success: true, data: [{ id, downloadUrl: [{ quality: "320kbps", url: `https://cdn/${id}.mp3` }] }] },
});

const onlineMonitor: ConnectivityMonitor = {
  isOnline: () => true,
  check: async () => true,
  subscribe: () => () => {},
  reportServiceDown: () => {},
  stop: () => {},
};

function item(id: string, durationMs = 180_000): QueueItem {
  return { uid: `u${id}`, track: track(id, durationMs), addedByUserId: null, source: "context" };
}

interface Setup {
  stored?: Record<string, string>;
  /** Lookups answer at once unless the test holds them. */
  hold?: boolean;
  playOnRestore?: boolean;
  autoResume?: boolean;
  /** Whether Offline Mode is on (off unless given). */
  offlineMode?: () => boolean;
  /** Short ids of the tracks that have a downloaded copy ("asset://" + id). */
  downloaded?: readonly string[];
  /** Runs on the store before the controller starts. */
  before?: (store: ReturnType<typeof createPlayerStore>) => void;
}

function setup(options: Setup = {}) {
  const storage = memoryStorage(options.stored);
  const store = createPlayerStore({
    random: seededRandom(3),
    recommend: async () => [],
    storage: () => storage,
    now: () => 1_000,
    notice: () => {},
  });
  const engine = new FakeEngine();
  const offline = {
    playableUri: (id: string) => {
      const short = id.split(":").pop() ?? "";
      return options.downloaded?.includes(short) ? `asset://${short}` : null;
    },
    offlineMode: options.offlineMode ?? (() => false),
  };
  const lookups: { id: string; answer: (result?: Result<SongsResponse>) => void }[] = [];
  const lookup = vi.fn((id: string) => {
    if (!options.hold) return Promise.resolve(song(id));
    const { promise, resolve } = deferred<Result<SongsResponse>>();
    lookups.push({ id, answer: (result) => resolve(result ?? song(id)) });
    return promise;
  });
  const resolver = createStreamResolver({
    lookup,
    offline: () => offline,
    isBrowserOnline: () => true,
    notice: () => {},
  });
  const reports: PlayLog[] = [];
  const reporter = new PlayReporter({
    send: async (body) => {
      reports.push(body);
      return true;
    },
    modes: () => ({ repeatMode: "off", shuffle: "off" }),
    now: () => 5_000,
    timeZone: () => "Europe/Paris",
    onLogged: () => {},
    log: () => {},
  });
  const sound = createSoundSettingsStore({ storage, save: async () => true, now: () => 1, random: () => 0.5 });
  const win = new EventTarget();
  const doc = Object.assign(new EventTarget(), { visibilityState: "visible" });
  options.before?.(store);
  const reportError = vi.fn(store.getState().reportError);
  store.setState({ reportError });
  const stop = startPlaybackController(
    {
      store,
      engine,
      resolver,
      offline: () => offline,
      storage: () => storage,
      reporter,
      sound,
      loadPersonalization: async () => null,
      connectivity: () => onlineMonitor,
      mediaSession: null,
      window: win,
      document: doc,
    },
    {
      initialPreferences: options.autoResume === undefined ? null : ({ autoResume: options.autoResume } as never),
      playOnRestore: options.playOnRestore ?? false,
    },
  );
  return { store, engine, storage, lookup, lookups, reports, reportError, stop, win, doc };
}

const flush = () => vi.advanceTimersByTimeAsync(0);

/** Track `current` of `context` playing, its lookup answered; every later lookup waits for the test. */
async function playingWithLookupsHeld(current: Track, context: Track[]) {
  const setUp = setup({ hold: true });
  setUp.store.getState().playTrack(current, { contextTracks: context });
  setUp.lookups.find((l) => `quorvane:track:${l.id}` === current.id)?.answer();
  await flush();
  setUp.engine.fire("playing");
  expect(setUp.engine.audio.paused).toBe(false);
  return setUp;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("restoring the remembered queue", () => {
  const queue = JSON.stringify([item("1"), { uid: "", track: track("bad") }, item("2"), item("3", 20_000)]);

  it.each([
    ["an index out of range restores the first item", { [QUEUE_INDEX_KEY]: "9", [PROGRESS_KEY]: "42000" }, "1", 42_000],
    ["a position near the end restores at 0", { [QUEUE_INDEX_KEY]: "2", [PROGRESS_KEY]: "15000" }, "3", 0],
    ["the position is resumed at the element's metadata", { [QUEUE_INDEX_KEY]: "1", [PROGRESS_KEY]: "61000" }, "2", 61_000],
  ])("%s", async (_name, keys, expectedId, resumeMs) => {
    const { store, engine } = setup({ stored: { [QUEUE_KEY]: queue, ...keys } });
    await flush();
    const state = store.getState();
    expect(state.queue.map((i) => i.uid)).toEqual(["u1", "u2", "u3"]);
    expect(state.nowPlaying?.id).toBe(`quorvane:track:${expectedId}`);
    expect(state.isPlaying).toBe(false);
    expect(engine.loaded).toEqual([`https://cdn/${expectedId}.mp3`]);
    expect(engine.played).toEqual([]);
    engine.metadata(180);
    expect(engine.seeks).toEqual(resumeMs > 0 ? [resumeMs] : []);
    expect(engine.plays).toBe(0);
  });

  it("restores at 0 with autoResume off, and plays by itself only when asked to", async () => {
    const stored = { [QUEUE_KEY]: queue, [PROGRESS_KEY]: "42000" };
    const quiet = setup({ stored, autoResume: false, playOnRestore: true });
    await flush();
    quiet.engine.metadata(180);
    expect(quiet.engine.seeks).toEqual([]);
    expect(quiet.engine.plays).toBe(0);

    const eager = setup({ stored, playOnRestore: true });
    await flush();
    eager.engine.metadata(180);
    await flush();
    expect(eager.engine.seeks).toEqual([42_000]);
    expect(eager.store.getState()).toMatchObject({ isPlaying: true, status: "playing" });
  });

  it("passes over a track that is not downloaded in Offline Mode, and does not play the one it loads", async () => {
    const stored = { [QUEUE_KEY]: JSON.stringify([item("1"), item("2"), item("3")]) };
    const { store, engine, lookup } = setup({ stored, offlineMode: () => true, downloaded: ["3"] });
    await flush();
    expect(store.getState()).toMatchObject({ nowPlaying: { id: "quorvane:track:3" }, queueIndex: 2, isPlaying: false });
    expect(engine.loaded).toEqual(["asset://3"]);
    expect([engine.played, engine.plays, lookup.mock.calls]).toEqual([[], 0, []]);
    engine.metadata(180);
    expect(store.getState().status).toBe("ready");
  });

  it("removes unreadable data", async () => {
    const { storage, store } = setup({ stored: { [QUEUE_KEY]: "{not json", [QUEUE_INDEX_KEY]: "0" } });
    await flush();
    expect(store.getState().nowPlaying).toBeNull();
    expect(storage.getItem(QUEUE_KEY)).toBeNull();
    expect(storage.getItem(QUEUE_INDEX_KEY)).toBeNull();
  });
});

describe("loading", () => {
  it("does not start a track whose lookup finishes after a newer request", async () => {
    const { store, engine, lookups } = setup({ hold: true });
    store.getState().playTrack(track("old"));
    store.getState().playTrack(track("new"));
    expect(lookups.map((l) => l.id)).toEqual(["old", "new"]);
    lookups[1]?.answer();
    await flush();
    lookups[0]?.answer();
    await flush();
    expect(engine.played.map((p) => p.url)).toEqual(["https://cdn/new.mp3"]);
  });

  it.each([
    ["a play starts it while the lookup is pending", true, 1],
    ["a load without a play leaves it alone", false, 0],
  ])("the audio context: %s", async (_name, play, starts) => {
    const { store, engine, lookups } = setup({ hold: true });
    if (play) store.getState().playTrack(track("1"));
    else store.setState({ queue: [item("1")], queueIndex: 0, nowPlaying: track("1"), loadNonce: 1 });
    await flush();
    expect(lookups).toHaveLength(1);
    expect(engine.contextStarts).toBe(starts);
    lookups[0]?.answer();
    await flush();
    expect(engine.played.length + engine.loaded.length).toBe(1);
  });

  it("ignores the previous track's events while a load is in progress", async () => {
    const { store, engine, lookups } = setup({ hold: true });
    store.getState().playTrack(track("1"));
    engine.audio.error = { code: 4 };
    engine.fire("error");
    engine.fire("ended");
    expect(store.getState()).toMatchObject({ status: "loading", error: null, queueIndex: 0 });
    lookups[0]?.answer();
    await flush();
    expect(engine.played).toHaveLength(1);
  });

  it.each([
    ["a lookup without a source", { ok: true, value: { success: true, data: [] } }, "unknown"],
    ["a lookup answered 404", { ok: false, failure: { code: "not_found", message: "x", httpStatus: 404 } }, "track_unavailable"],
    ["a lookup without an answer", { ok: false, failure: { code: "network", message: "x", httpStatus: 0 } }, "network"],
  ])("reports %s", async (_name, result, code) => {
    const { store, lookups, reportError, engine } = setup({ hold: true });
    store.getState().playTrack(track("1"));
    lookups[0]?.answer(result as Result<SongsResponse>);
    await flush();
    expect(reportError).toHaveBeenCalledWith(code);
    expect(engine.played).toEqual([]);
  });

  // The next track's lookup runs while the one it replaces still sounds; when the lookup fails the old
  // track must not play on under the new one's title through the retry and the skip that follow.
  it.each([
    ["answered 404", { ok: false, failure: { code: "not_found", message: "x", httpStatus: 404 } }],
    ["without a source", { ok: true, value: { success: true, data: [] } }],
  ])("stops the track before a skip whose lookup is %s", async (_name, result) => {
    const { store, engine, lookups } = await playingWithLookupsHeld(track("1"), [track("1"), track("2"), track("3")]);
    store.getState().next();
    lookups.filter((l) => l.id === "2").at(-1)?.answer(result as Result<SongsResponse>);
    await flush();
    expect(engine.audio.src).toBe("https://cdn/1.mp3");
    expect(engine.audio.paused).toBe(true);
    expect(store.getState()).toMatchObject({ nowPlaying: { id: "quorvane:track:2" }, isPlaying: true });
    // The element's own pause event is not the user's pause: the player still means to play.
    engine.fire("pause");
    expect(store.getState().isPlaying).toBe(true);
  });

  // Play after such a stop is the one way to try the track again; the element still holds the track before.
  const unauthorized = { ok: false, failure: { code: "unauthorized", message: "x", httpStatus: 401 } };
  it.each([
    ["an error stopped playback", unauthorized, false],
    ["Offline Mode found nothing downloaded", null, true],
  ])("loads the track again when play is pressed after %s before its source came", async (_name, answer, offlineMode) => {
    const offline = { mode: false };
    const { store, engine, lookups } = setup({ hold: true, offlineMode: () => offline.mode });
    store.getState().playTrack(track("1"), { contextTracks: [track("1"), track("2")] });
    lookups[0]?.answer();
    await flush();
    engine.fire("playing");
    offline.mode = offlineMode;
    store.getState().next();
    if (answer !== null) lookups[1]?.answer(answer as Result<SongsResponse>);
    await flush();
    expect(store.getState()).toMatchObject({ nowPlaying: { id: "quorvane:track:2" }, isPlaying: false });
    offline.mode = false;
    const plays = engine.plays;
    store.getState().resume();
    await flush();
    expect(engine.plays).toBe(plays);
    expect(store.getState()).toMatchObject({ status: "loading", isPlaying: true });
    expect(lookups.at(-1)?.id).toBe("2");
    lookups.at(-1)?.answer();
    await flush();
    expect(engine.played.at(-1)?.url).toBe("https://cdn/2.mp3");
  });

  // What sounds is what the bar shows, or silence. A user's skip fades the track it leaves out at once,
  // whatever the next track's lookup does (here it never answers); an automatic advance keeps its
  // crossfade, and the track it leaves ends at its end with nothing started after it.
  describe("while the next track's lookup never answers", () => {
    type Store = ReturnType<typeof setup>["store"];
    it.each<[string, (store: Store) => void, string]>([
      ["Next", (store) => store.getState().next(), "3"],
      ["Previous", (store) => store.getState().previous(), "1"],
      ["a track chosen from a list", (store) => store.getState().playTrack(track("9")), "9"],
      ["a queue row", (store) => store.getState().jumpToQueueIndex(2), "3"],
    ])("%s silences the track it leaves at once", async (_name, skip, expected) => {
      const { store, engine } = await playingWithLookupsHeld(track("2"), [track("1"), track("2"), track("3")]);
      skip(store);
      await vi.advanceTimersByTimeAsync(1000);
      expect(store.getState()).toMatchObject({
        nowPlaying: { id: `quorvane:track:${expected}` },
        isPlaying: true,
        status: "loading",
      });
      expect(engine.audio.paused).toBe(true);
      expect(engine.played.map((p) => p.url)).toEqual(["https://cdn/2.mp3"]);
    });

    it("an automatic advance plays the track it leaves to its end, and no further", async () => {
      const { store, engine } = await playingWithLookupsHeld(track("1", 30_000), [track("1", 30_000), track("2")]);
      const fades = engine.skipFades;
      engine.fire("crossfadeTrigger");
      await vi.advanceTimersByTimeAsync(1000);
      expect(store.getState()).toMatchObject({ nowPlaying: { id: "quorvane:track:2" }, isPlaying: true });
      expect([engine.skipFades - fades, engine.audio.paused]).toEqual([0, false]);
      // Its element ends while the lookup still runs: nothing plays it, or anything else, again.
      Object.assign(engine.audio, { paused: true, ended: true });
      engine.fire("ended");
      await vi.advanceTimersByTimeAsync(1000);
      expect([engine.plays, engine.played.length, engine.audio.paused]).toEqual([0, 1, true]);
      expect(store.getState()).toMatchObject({ nowPlaying: { id: "quorvane:track:2" }, status: "loading" });
    });
  });

  it("turns a load stuck for 20 s into a timeout", async () => {
    const { store, reportError } = setup({ hold: true });
    store.getState().playTrack(track("1"));
    await vi.advanceTimersByTimeAsync(STUCK_LOAD_MS - 1);
    expect(reportError).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(reportError).toHaveBeenCalledWith("timeout");
  });

  it("turns a stall without progress into a network error 12 s later", async () => {
    const { store, engine, reportError } = setup();
    store.getState().playTrack(track("1"));
    await flush();
    engine.fire("playing");
    engine.fire("waiting");
    expect(store.getState().status).toBe("stalled");
    await vi.advanceTimersByTimeAsync(STALL_TIMEOUT_MS);
    expect(reportError).toHaveBeenCalledWith("network");
  });

  it.each([
    ["an autoplay refusal asks for a press of play", { name: "NotAllowedError" }, "autoplay_blocked"],
    ["an interrupted play is ignored", { name: "AbortError" }, null],
  ])("classifies a rejected play: %s", async (_name, rejection, code) => {
    const { store, engine, reportError } = setup();
    store.getState().playTrack(track("1"));
    await flush();
    engine.fire("error", rejection);
    if (code === null) expect(reportError).not.toHaveBeenCalled();
    else expect(reportError).toHaveBeenCalledWith(code);
  });

  it("maps an element's media error", async () => {
    const { store, engine, reportError } = setup();
    store.getState().playTrack(track("1"));
    await flush();
    engine.audio.error = { code: 4 };
    engine.fire("error");
    expect(reportError).toHaveBeenCalledWith("track_unavailable");
  });
});

describe("intent and seeks", () => {
  it("does not report the element's pause that follows its own pause", async () => {
    const { store, engine } = setup();
    store.getState().playTrack(track("1"));
    await flush();
    engine.fire("playing");
    const pauses = engine.pauses;
    store.getState().pause();
    expect(engine.pauses).toBe(pauses + 1);
    // The user presses play again before the element's pause event arrives.
    store.getState().resume();
    engine.fire("pause");
    expect(store.getState()).toMatchObject({ isPlaying: true, status: "playing" });
    // A pause the controller did not ask for is reported.
    engine.fire("pause");
    expect(store.getState()).toMatchObject({ isPlaying: false, status: "paused" });
  });

  it("retries a play interrupted by a load once, 300 ms later", async () => {
    const { store, engine, reportError } = setup();
    store.getState().restoreQueue([item("1")], 0, 0);
    await flush();
    engine.nextPlay = () => Promise.reject(Object.assign(new Error("aborted"), { name: "AbortError" }));
    store.getState().resume();
    await flush();
    engine.audio.paused = true;
    expect(engine.plays).toBe(1);
    engine.nextPlay = () => Promise.reject(Object.assign(new Error("no"), { name: "NotAllowedError" }));
    await vi.advanceTimersByTimeAsync(300);
    expect(engine.plays).toBe(2);
    expect(reportError).toHaveBeenCalledWith("autoplay_blocked");
  });

  it("keeps a seek asked during a load for the new element's metadata", async () => {
    const { store, engine, lookups } = setup({ hold: true });
    store.getState().playTrack(track("1"));
    store.getState().seek(83_000);
    lookups[0]?.answer();
    await flush();
    expect(engine.played).toHaveLength(1);
    // Before the metadata, a second seek moves the pending position instead of the old track.
    store.getState().seek(90_000);
    expect(engine.seeks).toEqual([]);
    engine.metadata(180);
    expect(engine.seeks).toEqual([90_000]);
    store.getState().seek(10_000);
    expect(engine.seeks).toEqual([90_000, 10_000]);
  });

  // A start that failed leaves the active element paused while the track it replaced may still sound: a
  // pause, a stop after an error and signing out each pause the engine, which stops whatever plays.
  it.each([
    ["a pause", (_: () => void, store: ReturnType<typeof createPlayerStore>) => store.getState().pause()],
    ["an error that stops playback", (_: () => void, store: ReturnType<typeof createPlayerStore>) => store.getState().reportError("unauthenticated")],
    ["stopping the controller", (stop: () => void) => stop()],
  ])("pauses the engine at %s though the active element never started", async (_, act) => {
    const { store, engine, stop } = setup();
    store.getState().playTrack(track("1"));
    await flush();
    engine.audio.paused = true;
    const pauses = engine.pauses;
    act(stop, store);
    expect(engine.pauses).toBe(pauses + 1);
  });

  it("follows volume and mute", () => {
    const { store, engine } = setup();
    store.getState().setVolume(0.5);
    store.getState().toggleMute();
    expect(engine.volumes.slice(-2)).toEqual([0.5, 0]);
  });

  it("preloads the next track once per position", async () => {
    const { store, engine } = setup();
    store.getState().playTrack(track("1"), { contextTracks: [track("1"), track("2"), track("3")] });
    await flush();
    expect(engine.preloaded).toEqual(["https://cdn/2.mp3"]);
    store.getState().addToQueue(track("9"));
    await flush();
    expect(engine.preloaded).toEqual(["https://cdn/2.mp3", "https://cdn/9.mp3"]);
  });
});

describe("play reports", () => {
  it("reports a crossfade handover as a listen, and a skip after a second as skipped", async () => {
    const { store, engine, reports } = setup();
    store.getState().playTrack(track("1", 10_000), { contextTracks: [track("1", 10_000), track("2"), track("3")] });
    await flush();
    engine.fire("playing");
    for (let t = 0; t <= 9_000; t += 250) {
      engine.audio.currentTime = t / 1000;
      engine.fire("timeupdate");
    }
    engine.fire("crossfadeTrigger");
    await flush();
    expect(store.getState().nowPlaying?.id).toBe("quorvane:track:2");
    engine.fire("playing");
    engine.audio.currentTime = 0;
    for (let t = 0; t <= 1_500; t += 250) {
      engine.audio.currentTime = t / 1000;
      engine.fire("timeupdate");
    }
    store.getState().next();
    await flush();
    const ends = reports.filter((r) => r.isInitialLog !== true);
    expect(ends.map((r) => [r.trackId, r.wasSkipped, r.msPlayed])).toEqual([
      ["quorvane:track:1", false, 9_000],
      ["quorvane:track:2", true, 1_500],
    ]);
  });

  it("reports a track left in its last seconds as skipped when its crossfade had nothing to hand over to", async () => {
    // The last track of the queue; autoplay finds nothing to follow it.
    const { store, engine, reports } = setup();
    store.getState().playTrack(track("1", 10_000));
    await flush();
    engine.fire("playing");
    for (let t = 0; t <= 4_000; t += 250) {
      engine.audio.currentTime = t / 1000;
      engine.fire("timeupdate");
    }
    engine.fire("crossfadeTrigger");
    await flush();
    expect(store.getState().nowPlaying?.id).toBe("quorvane:track:1");
    store.getState().playTrack(track("2"));
    await flush();
    const ends = reports.filter((r) => r.isInitialLog !== true);
    expect(ends.map((r) => [r.trackId, r.wasSkipped, r.msPlayed])).toEqual([["quorvane:track:1", true, 4_000]]);
  });
});

describe("stopping", () => {
  it("removes its listeners, pauses engine and store, saves the queue and flushes the listen", async () => {
    const { store, engine, storage, reports, stop } = setup();
    const before = engine.listenerCount();
    store.getState().playTrack(track("1"), { contextTracks: [track("1"), track("2")] });
    await flush();
    engine.fire("playing");
    for (let t = 0; t <= 2_000; t += 250) {
      engine.audio.currentTime = t / 1000;
      engine.fire("timeupdate");
    }
    stop();
    expect(before).toBeGreaterThan(0);
    expect(engine.listenerCount()).toBe(0);
    expect(store.getState()).toMatchObject({ isPlaying: false, status: "paused" });
    expect(engine.audio.paused).toBe(true);
    expect(JSON.parse(storage.getItem(QUEUE_KEY) ?? "[]")).toHaveLength(2);
    expect(storage.getItem(PROGRESS_KEY)).toBe("2000");
    expect(reports.at(-1)).toMatchObject({ wasSkipped: true, msPlayed: 2_000 });
    // Nothing follows the store any more.
    store.getState().playTrack(track("2"));
    await flush();
    expect(engine.played).toHaveLength(1);
  });

  it("saves the queue when the page is hidden, and removes it when the queue is empty", async () => {
    const { store, storage, win, doc } = setup();
    store.getState().playTrack(track("1"));
    await flush();
    Object.assign(doc, { visibilityState: "hidden" });
    doc.dispatchEvent(new Event("visibilitychange"));
    expect(storage.getItem(QUEUE_INDEX_KEY)).toBe("0");
    store.getState().clearQueue();
    store.setState({ queue: [], queueIndex: -1 });
    win.dispatchEvent(new Event("pagehide"));
    expect(storage.getItem(QUEUE_KEY)).toBeNull();
  });
});

describe("a new session", () => {
  it.each([
    ["unauthenticated", null],
    ["rate_limited", "rate_limited"],
  ] as const)("clears the last session's %s error as it starts, and keeps any other", (code, left) => {
    const { store } = setup({
      before: (s) => {
        s.getState().playTrack(track("1"));
        s.getState().reportError(code);
      },
    });
    expect(store.getState().error?.code ?? null).toBe(left);
  });
});

describe("a Jam binding in remote playback mode", () => {
  it("silences the engine while present", () => {
    const { store, engine } = setup();
    const silenced = vi.spyOn(engine, "setSilenced");
    store.setState({ jam: { playbackMode: "remote", canControlPlayback: true } as JamBinding });
    expect(silenced).toHaveBeenLastCalledWith(true);
    store.setState({ jam: null });
    expect(silenced).toHaveBeenLastCalledWith(false);
  });
});
