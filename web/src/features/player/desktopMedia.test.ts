import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createStore } from "zustand/vanilla";
import type { ShellEvent } from "../../desktop/bridge";
import {
  MEDIA_COMMAND_EVENT,
  applyMediaCommand,
  buildNowPlaying,
  parseMediaCommand,
  startDesktopMedia,
  type ReportedPlayer,
} from "./desktopMedia";
import type { PlayerState } from "./store";
import { track } from "./testing";

function fakePlayer() {
  const actions = { pause: vi.fn(), resume: vi.fn(), next: vi.fn(), previous: vi.fn(), seek: vi.fn() };
  const store = createStore(() => ({
    nowPlaying: null as PlayerState["nowPlaying"],
    isPlaying: false,
    progress: 0,
    duration: 0,
    seekNonce: 0,
    loadNonce: 0,
    ...actions,
  }));
  return { store: store as unknown as ReportedPlayer & { setState: typeof store.setState }, actions };
}

function setup() {
  const { store, actions } = fakePlayer();
  const sent: [string, unknown][] = [];
  let handler: ((event: ShellEvent<unknown>) => void) | null = null;
  const removed = vi.fn();
  const stop = startDesktopMedia(store, {
    invoke: (command, args) => {
      sent.push([command, args]);
      return command === "media_update" ? Promise.reject(new Error("refused")) : Promise.resolve(null);
    },
    listen: async (event, h) => {
      expect(event).toBe(MEDIA_COMMAND_EVENT);
      handler = h;
      return removed;
    },
  });
  const emit = (payload: unknown) => handler?.({ event: MEDIA_COMMAND_EVENT, payload });
  return { store, actions, sent, stop, emit, removed, names: () => sent.map(([c]) => c) };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("buildNowPlaying", () => {
  it("joins the artists, rounds the position and falls back to the measured length", () => {
    const song = { ...track("1", 0), artists: [{ id: "a", name: "A" }, { id: "b", name: "B" }], albumTitle: "LP" };
    expect(buildNowPlaying({ nowPlaying: song, isPlaying: true, progress: -3.4, duration: 201_400.6 })).toEqual({
      title: "Song 1",
      artist: "A, B",
      album: "LP",
      artworkUrl: null,
      isPlaying: true,
      positionMs: 0,
      durationMs: 201_401,
    });
    expect(buildNowPlaying({ nowPlaying: null, isPlaying: false, progress: 0, duration: 0 })).toBeNull();
  });
});

describe("media commands", () => {
  it.each([
    ["play", { action: "play" }],
    ["toggle", { action: "toggle", extra: 1 }],
    ["seek rounded", { action: "seek", positionMs: 1234.6 }],
  ])("accepts %s", (_, payload) => {
    expect(parseMediaCommand(payload)).not.toBeNull();
  });

  it.each([
    ["an unknown action", { action: "rewind" }],
    ["a missing action", { positionMs: 4 }],
    ["a seek without position", { action: "seek" }],
    ["a negative position", { action: "seek", positionMs: -1 }],
    ["a position in text", { action: "seek", positionMs: "1000" }],
    ["an infinite position", { action: "seek", positionMs: Number.POSITIVE_INFINITY }],
    ["not an object", "play"],
    ["null", null],
  ])("refuses %s", (_, payload) => {
    expect(parseMediaCommand(payload)).toBeNull();
  });

  it.each([
    ["play", false, "resume"],
    ["pause", true, "pause"],
    ["stop", true, "pause"],
    ["toggle", true, "pause"],
    ["toggle", false, "resume"],
    ["next", true, "next"],
    ["previous", true, "previous"],
  ] as const)("%s while playing=%s calls %s", (action, isPlaying, expected) => {
    const { actions } = fakePlayer();
    applyMediaCommand({ ...actions, isPlaying }, { action });
    expect(Object.entries(actions).filter(([, fn]) => fn.mock.calls.length > 0).map(([name]) => name)).toEqual([expected]);
  });
});

describe("startDesktopMedia", () => {
  it("sends nothing before anything is loaded, then one update per change of title or state, and per seek", () => {
    const { store, names, sent } = setup();
    expect(names()).toEqual([]);
    store.setState({ nowPlaying: track("1"), isPlaying: true });
    store.setState({ progress: 4000 }); // time running on is no jump
    expect(names()).toEqual(["media_update"]);
    store.setState({ isPlaying: false });
    expect(names()).toEqual(["media_update", "media_update"]);
    // A seek is reported at once, while paused as while playing, with the new position.
    store.setState({ progress: 60_000, seekNonce: 1 });
    store.setState({ isPlaying: true });
    store.setState({ progress: 20_000, seekNonce: 2 });
    expect(sent.slice(2).map(([, args]) => (args as { playing: { positionMs: number } }).playing.positionMs)).toEqual([
      60_000, 60_000, 20_000,
    ]);
  });

  it("reports a new track's start at once, though it is named as the one before", () => {
    const { store, sent } = setup();
    store.setState({ nowPlaying: track("1"), isPlaying: true, progress: 179_000, loadNonce: 1 });
    // The same song again (a repeated queue, or the song listed twice): only the load tells it apart.
    store.setState({ nowPlaying: track("2", 180_000, "Song 1"), progress: 0, loadNonce: 2 });
    expect(sent.map(([, args]) => (args as { playing: { positionMs: number } }).playing.positionMs)).toEqual([179_000, 0]);
  });

  it("refreshes every 5 s only while playing; a refused update is ignored", async () => {
    const { store, names } = setup();
    store.setState({ nowPlaying: track("1"), isPlaying: true });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(names()).toEqual(["media_update", "media_update", "media_update"]);
    store.setState({ isPlaying: false });
    await vi.advanceTimersByTimeAsync(10_000);
    expect(names()).toHaveLength(4);
  });

  it("clears once when nothing is loaded any more", () => {
    const { store, names } = setup();
    store.setState({ nowPlaying: track("1") });
    store.setState({ nowPlaying: null });
    store.setState({ progress: 1 });
    expect(names()).toEqual(["media_update", "media_clear"]);
  });

  it("drives the player from valid commands only, and stops listening and clears on stop", async () => {
    const { emit, actions, stop, removed, names } = setup();
    await vi.advanceTimersByTimeAsync(0);
    emit({ action: "seek" });
    emit({ action: "seek", positionMs: -5 });
    emit({ action: "fly" });
    expect(actions.seek).not.toHaveBeenCalled();
    emit({ action: "seek", positionMs: 83_000 });
    expect(actions.seek).toHaveBeenCalledWith(83_000);
    stop();
    stop();
    expect(removed).toHaveBeenCalledTimes(1);
    expect(names()).toEqual(["media_clear"]);
  });
});
