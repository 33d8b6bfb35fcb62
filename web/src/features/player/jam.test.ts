import { describe, expect, it, vi } from "vitest";
import { bindingFromSeed, sessionSignature, type JamBinding } from "../../api/jam-binding";
import { createJamBinding, startJamFollowing, type FollowedElement, type JamCommand } from "./jam";
import { createPlayerStore } from "./store";
import { track } from "./testing";

const NOW = 10_000_000;

/** The real player store with the real binding as its hooks, a movable clock and a recording transport. */
function setup(binding: Partial<JamBinding> | null = {}) {
  let clock = NOW;
  let ids = 0;
  const sent: JamCommand[] = [];
  // The store and the binding refer to each other through these hooks.
  const hooks = { current: null as ReturnType<typeof createJamBinding> | null };
  const store = createPlayerStore({
    storage: () => null,
    recommend: async () => [],
    now: () => clock,
    broadcastJamIntent: (intent) => hooks.current!.hooks.broadcastJamIntent(intent),
    withRemoteApply: (run) => hooks.current!.hooks.withRemoteApply(run),
  });
  const api = createJamBinding(store, { now: () => clock, uuid: () => `cmd-${++ids}`, random: () => 0.5 });
  hooks.current = api;
  api.registerJamTransport((c) => sent.push(c));
  if (binding !== null) store.setState({ jam: room(binding) });
  return { store, api, sent, tick: (ms: number) => void (clock += ms), now: () => clock };
}

function room(fields: Partial<JamBinding> = {}): JamBinding {
  return {
    ...bindingFromSeed({ sessionId: "s1", role: "host", playbackMode: "local", canControlPlayback: true, canAddToQueue: true }, NOW),
    connected: true,
    ...fields,
  };
}

/** A playing track "a" of 180 s at 60 s, the room on the same track. */
function playingA(t: ReturnType<typeof setup>, jam: Partial<JamBinding> = {}) {
  const a = track("a");
  t.store.setState({ nowPlaying: a, queue: [{ uid: "u1", track: a, addedByUserId: null, source: "user" }], queueIndex: 0, duration: 180_000, progress: 60_000, isPlaying: true, status: "playing" });
  t.store.setState({ jam: room({ trackId: a.id, isPlaying: true, positionMsAtAnchor: 60_000, anchorServerTimeMs: t.now(), sequence: 3, ...jam }) });
  return a;
}

describe("jam binding: local actions", () => {
  it("a guest without control pressing pause changes nothing and sends nothing", () => {
    const t = setup({ role: "guest", canControlPlayback: false });
    playingA(t, { role: "guest", canControlPlayback: false });
    t.store.getState().pause();
    expect(t.store.getState().isPlaying).toBe(true);
    expect(t.sent).toEqual([]);
  });

  it("a host's pause is sent; the room's echo within 1,200 ms does not restart playback, a later state does", () => {
    const t = setup();
    playingA(t);
    t.store.getState().pause();
    expect(t.sent).toEqual([{ type: "PAUSE", positionMs: 60_000, jamSessionId: "s1", commandId: "cmd-1" }]);
    const echo = { ...t.store.getState().jam!, isPlaying: true, sequence: 4 };
    t.tick(500);
    t.api.applyJamState(echo);
    expect(t.store.getState().isPlaying).toBe(false);
    t.tick(1000);
    t.api.applyJamState({ ...echo, sequence: 5, anchorServerTimeMs: t.now() });
    expect(t.store.getState()).toMatchObject({ isPlaying: true, status: "playing" });
  });

  it.each<[string, Partial<JamBinding> | null, boolean]>([
    ["no binding", null, false],
    ["a disconnected binding", { connected: false }, false],
    ["no right to add", { canAddToQueue: false, canControlPlayback: true }, false],
    ["the right to add only", { canAddToQueue: true, canControlPlayback: false }, true],
  ])("adding to the queue with %s sends %s", (_, jam, sends) => {
    const t = setup(jam);
    t.store.getState().addToQueue(track("b"));
    expect(t.sent.map((c) => c.type)).toEqual(sends ? ["QUEUE_ADD"] : []);
  });

  it("sends nothing from inside a remote apply or without a transport", () => {
    const t = setup();
    playingA(t);
    t.api.hooks.withRemoteApply(() => t.store.getState().seek(1000));
    expect(t.sent).toEqual([]);
    const other = setup();
    playingA(other);
    other.api.registerJamTransport(() => {})();
    other.api.registerJamTransport(() => {});
    const remove = other.api.registerJamTransport((c) => other.sent.push(c));
    remove();
    other.store.getState().seek(2000);
    expect(other.sent).toEqual([]);
    expect(other.api.inGrace()).toBe(false);
  });
});

describe("jam binding: applying the room", () => {
  it("keeps a newer binding against a stale state, copying only the connection", () => {
    const t = setup();
    playingA(t, { sequence: 9 });
    const before = t.store.getState().jam!;
    t.api.applyJamState({ ...before, sequence: 8, isPlaying: false, connected: false });
    expect(t.store.getState().jam).toEqual({ ...before, connected: false });
    expect(t.store.getState().isPlaying).toBe(true);
  });

  it("binding the room it is already bound to keeps its role and mode", () => {
    const t = setup({ role: "guest", playbackMode: "remote" });
    t.api.bindJam(room({ role: "host" }));
    expect(t.store.getState().jam).toMatchObject({ role: "guest", playbackMode: "remote" });
    t.api.bindJam(room({ sessionId: "s2" }));
    expect(t.store.getState().jam?.sessionId).toBe("s2");
  });

  it("moves progress only beyond the tolerance and never while the position bar is dragged", () => {
    const t = setup();
    playingA(t);
    t.api.applyJamState({ ...t.store.getState().jam!, positionMsAtAnchor: 60_200, sequence: 4 });
    expect(t.store.getState().progress).toBe(60_000);
    t.api.applyJamState({ ...t.store.getState().jam!, positionMsAtAnchor: 61_000, sequence: 5 });
    expect(t.store.getState().progress).toBe(61_000);
    t.store.setState({ isScrubbing: true });
    t.api.applyJamState({ ...t.store.getState().jam!, positionMsAtAnchor: 90_000, sequence: 6 });
    expect(t.store.getState().progress).toBe(61_000);
  });

  it("a room on another track only stores the binding and its modes", () => {
    const t = setup();
    playingA(t);
    t.api.applyJamState({ ...t.store.getState().jam!, trackId: "b", shuffle: "normal", isPlaying: false, sequence: 4 });
    expect(t.store.getState()).toMatchObject({ shuffle: "normal", isPlaying: true, jam: { trackId: "b" } });
  });

  it("a host starting a room mid-song keeps playing where it was, and that becomes the room's", () => {
    const t = setup(null);
    playingA(t);
    t.store.setState({ jam: null });
    t.api.bindJam(bindingFromSeed({ sessionId: "s2", role: "host", playbackMode: "local", canControlPlayback: true, canAddToQueue: true }, t.now()));
    // The new room's first state: nothing in it, paused at 0.
    t.api.applyJamState({ ...t.store.getState().jam!, connected: true, trackId: null, queue: [], queueIndex: -1, isPlaying: false, positionMsAtAnchor: 0 });
    expect(t.store.getState()).toMatchObject({ isPlaying: true, status: "playing", progress: 60_000, jam: { connected: true } });
    t.api.syncJamSession(true);
    expect(t.sent).toMatchObject([{ type: "SESSION_SYNC", trackId: "a", positionMs: 60_000, isPlaying: true }]);
  });

  it("a guest joining an empty room follows it", () => {
    const t = setup(null);
    playingA(t);
    t.store.setState({ jam: room({ role: "guest", canControlPlayback: false, connected: false, sequence: 0 }) });
    t.api.applyJamState({ ...t.store.getState().jam!, connected: true, trackId: null, queue: [], queueIndex: -1, isPlaying: false, positionMsAtAnchor: 0 });
    expect(t.store.getState()).toMatchObject({ isPlaying: false, status: "paused" });
  });

  it("takes the room's queue, starting the room's track where the room is, and never sends it back", () => {
    const t = setup();
    t.store.setState({ jam: room({ trackId: "quorvane:track:b", queue: ["a", "b"], queueIndex: 1, isPlaying: true, positionMsAtAnchor: 5000, anchorServerTimeMs: NOW - 2000 }) });
    t.api.applyRemoteQueue([track("a"), track("b")], 1);
    expect(t.store.getState()).toMatchObject({ queueIndex: 1, progress: 7000, status: "loading", isPlaying: true, nowPlaying: { id: "quorvane:track:b" } });
    expect(t.store.getState().queue.map((q) => q.source)).toEqual(["jam", "jam"]);
    t.api.syncJamSession();
    expect(t.sent).toEqual([]);
    t.api.applyRemoteQueue([track("c")], 4);
    expect(t.store.getState()).toMatchObject({ queueIndex: 0, progress: 0, nowPlaying: { id: "quorvane:track:c" } });
  });

  it("a remote track reuses its queue entry or is appended", () => {
    const t = setup();
    playingA(t);
    t.api.applyRemoteTrack(track("a"));
    expect(t.store.getState().queue).toHaveLength(1);
    t.api.applyRemoteTrack(track("z"));
    expect(t.store.getState().queue.map((q) => [q.track.id, q.source])).toEqual([
      ["quorvane:track:a", "user"],
      ["quorvane:track:z", "jam"],
    ]);
    expect(t.store.getState().queueIndex).toBe(1);
  });

  it("sends the whole state when it differs from the room's, with bare ids", () => {
    const t = setup();
    const a = playingA(t);
    t.store.setState({ jam: { ...t.store.getState().jam!, sessionSignature: sessionSignature(a.id, 0, "off", "off", [a.id]) } });
    t.api.syncJamSession();
    expect(t.sent).toEqual([]);
    t.store.getState().addToQueue(track("b"));
    t.sent.length = 0;
    t.api.syncJamSession();
    expect(t.sent).toEqual([
      { type: "SESSION_SYNC", trackId: "a", durationMs: 180_000, positionMs: 60_000, isPlaying: true, trackIds: ["a", "b"], queueIndex: 0, shuffle: "off", repeatMode: "off", jamSessionId: "s1", commandId: "cmd-2" },
    ]);
  });

  it("shows a room error without touching playback", () => {
    const t = setup();
    playingA(t);
    const before = t.store.getState();
    t.api.showRoomError("forbidden", null);
    expect(t.store.getState()).toMatchObject({ isPlaying: true, status: "playing", recovery: before.recovery, loadNonce: before.loadNonce, error: { code: "forbidden", message: "The Jam host controls playback" } });
    t.api.showRoomError("rate_limited", 3);
    expect(t.store.getState().error).toMatchObject({ code: "rate_limited", message: "Too many requests. Playback will resume shortly.", retryAfterSeconds: 3 });
  });

  it.each([
    ["the room's notice goes with the room", false, null],
    ["a notice of the player's own, shown since, stays", true, "network"],
  ] as const)("leaving the room: %s", (_case, ownSince, left) => {
    const t = setup();
    playingA(t);
    t.api.showRoomError("forbidden", null);
    // A notice of the player's own since (a stand-in record: only which notice it is matters).
    if (ownSince) t.store.setState({ error: { ...t.store.getState().error!, code: "network" } });
    t.api.leaveJam();
    expect(t.store.getState().jam).toBeNull();
    expect(t.store.getState().error?.code ?? null).toBe(left);
    expect(t.store.getState()).toMatchObject({ isPlaying: true, nowPlaying: { id: "quorvane:track:a" } });
  });

  it.each([
    ["on the host's speaker, the silent copy is paused", "remote", false],
    ["on this computer, the music plays on", "local", true],
  ] as const)("leaving the room %s, and the room is told nothing", (_case, playbackMode, playing) => {
    const t = setup({ role: "guest", playbackMode });
    playingA(t, { role: "guest", playbackMode });
    t.api.leaveJam();
    expect(t.store.getState()).toMatchObject({ jam: null, isPlaying: playing, status: playing ? "playing" : "paused" });
    expect(t.sent).toEqual([]);
  });

  it("leaving a room heard on the host's speaker while the connection is lost: its return does not start the music here", () => {
    const t = setup({ role: "guest", playbackMode: "remote" });
    const a = playingA(t, { role: "guest", playbackMode: "remote" });
    t.store.setState({ isPlaying: false, status: "error", networkHold: { trackId: a.id, resume: true } });
    t.api.leaveJam();
    expect(t.store.getState().networkHold).toEqual({ trackId: a.id, resume: false });
    expect(t.store.getState().status).toBe("error");
  });

  it("a guest stops at the end of a track and waits for the room", () => {
    const t = setup({ role: "guest", canControlPlayback: true });
    playingA(t, { role: "guest" });
    t.store.getState().reportEnded();
    expect(t.store.getState()).toMatchObject({ isPlaying: false, status: "paused", queueIndex: 0 });
  });
});

describe("jam binding: following the room's clock", () => {
  const element = (ms: number, readyState = 4): FollowedElement => ({ currentTime: ms / 1000, playbackRate: 1, readyState });

  it.each<[string, boolean, number, string, number]>([
    ["300 ms behind a playing room", true, 59_700, "rate", 1.03],
    ["300 ms ahead of a playing room", true, 60_300, "rate", 0.97],
    ["1,500 ms behind a playing room", true, 58_500, "seek", 1],
    ["200 ms behind a playing room", true, 59_800, "hold", 1],
    ["100 ms off a paused room", false, 59_900, "hold", 1],
    ["130 ms off a paused room", false, 59_870, "seek", 1],
  ])("%s: %s", (_, playing, local, step, rate) => {
    const t = setup();
    playingA(t, { isPlaying: playing });
    const el = { ...element(local), playbackRate: 1.02 };
    const seeks: number[] = [];
    expect(t.api.followClock(el, (ms) => seeks.push(ms))).toBe(step);
    expect(el.playbackRate).toBe(rate);
    expect(seeks).toEqual(step === "seek" ? [60_000] : []);
  });

  it.each<[string, (t: ReturnType<typeof setup>) => void]>([
    ["no metadata yet", () => {}],
    ["a disconnected binding", (t) => t.api.applyJamDisconnected()],
    ["the position bar dragged", (t) => t.store.setState({ isScrubbing: true })],
    ["a local intent in its grace", (t) => t.store.getState().seek(1000)],
  ])("skips with %s", (name, prepare) => {
    const t = setup();
    playingA(t);
    prepare(t);
    const seek = vi.fn();
    expect(t.api.followClock(element(10_000, name === "no metadata yet" ? 0 : 4), seek)).toBe("skip");
    expect(seek).not.toHaveBeenCalled();
  });

  it("resets the rate when the room names another track", () => {
    const t = setup();
    playingA(t, { trackId: "quorvane:track:zz" });
    const el = { ...element(0), playbackRate: 0.97 };
    expect(t.api.followClock(el, () => {})).toBe("skip");
    expect(el.playbackRate).toBe(1);
  });

  it.each<[string, (t: ReturnType<typeof setup>) => void]>([
    ["the room left", (t) => t.api.leaveJam()],
    ["the room's connection lost", (t) => t.api.applyJamDisconnected()],
  ])("a rate nudged towards the room returns to normal with %s", (_, lose) => {
    const t = setup();
    playingA(t);
    const el = element(59_700);
    expect(t.api.followClock(el, () => {})).toBe("rate");
    lose(t);
    expect(t.api.followClock(el, () => {})).toBe("skip");
    expect(el.playbackRate).toBe(1);
  });

  it("steps once a second on the engine's active element until stopped", () => {
    vi.useFakeTimers();
    try {
      const t = setup();
      playingA(t);
      const el = element(50_000);
      const seeks: number[] = [];
      const stop = startJamFollowing(t.api, { getActiveAudio: () => el, seek: (ms) => void seeks.push(ms) });
      vi.advanceTimersByTime(1000);
      expect(seeks).toEqual([60_000]);
      stop();
      vi.advanceTimersByTime(5000);
      expect(seeks).toHaveLength(1);
    } finally {
      vi.useRealTimers();
    }
  });
});
