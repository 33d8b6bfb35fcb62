// The Jam binder on the real player store and binding, with a fake room socket.

import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Track } from "../api/contracts";
import { createApiClient, setApiClient } from "../api/client";
import { JamSync } from "../features/jam";
import { createJamBinding, type JamBindingApi } from "../features/player/jam";
import { createPlayerStore, type PlayerStore } from "../features/player/store";
import { fakeConnector } from "../test/fake-socket";
import { fakeTokens, json, scriptedFetch } from "../test/fakes";
import { renderWithProviders } from "../test/render";

const seed = { sessionId: "room-1", role: "host", playbackMode: "local", canControlPlayback: true, canAddToQueue: true };

const song = (id: string): Track => ({ id: `quorvane:track:${id}`, title: id, artists: [], albumId: null, albumTitle: null, artworkUrl: null, durationMs: 100_000, isExplicit: false });

function setup(activeSeed: object | null = seed) {
  // What the service answers about the user's active Jam; a test may change it later.
  const service = { active: (): Response | Promise<Response> => json({ jam: activeSeed, snapshot: null }) };
  const api = scriptedFetch(() => service.active());
  setApiClient(createApiClient({ baseUrl: "https://svc.example", fetchImpl: api.fetch, tokens: fakeTokens() }));
  const holder: { api: JamBindingApi | null } = { api: null };
  const store: PlayerStore = createPlayerStore({
    storage: () => null,
    recommend: async () => [],
    broadcastJamIntent: (i) => holder.api!.hooks.broadcastJamIntent(i),
    withRemoteApply: (run) => holder.api!.hooks.withRemoteApply(run),
  });
  const binding = createJamBinding(store, { random: () => 0.5 });
  holder.api = binding;
  const net = fakeConnector();
  const lookups = {
    songs: vi.fn(async () => true),
    detail: vi.fn(async (id: string) => (id.includes("missing") ? null : song(id.split(":").pop()!))),
  };
  const view = renderWithProviders(<JamSync player={{ store, binding }} connect={net.connect} lookups={lookups} random={() => 0} />);
  const activeReads = () => api.calls.filter((call) => new URL(call.url).pathname === "/api/v1/jam/active").length;
  return { store, binding, net, lookups, view, service, activeReads };
}

const advance = (ms: number) => act(async () => void (await vi.advanceTimersByTimeAsync(ms)));

const roomState = (fields: Record<string, unknown> = {}) => ({
  type: "JAM_STATE",
  state: { jamSessionId: "room-1", sequence: 1, currentTrackId: null, queue: [], queueIndex: -1, isPlaying: false, positionMs: 0, serverTimeMs: Date.now(), guestsCanControlPlayback: false, guestsCanAddToQueue: true, ...fields },
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  setApiClient(null);
});

describe("JamSync", () => {
  it("binds the active Jam, joins its room and seeds it with the host's playback once", async () => {
    const t = setup();
    t.store.getState().playTrack(song("a"));
    await advance(10);
    expect(t.store.getState().jam).toMatchObject({ sessionId: "room-1", connected: false });
    const socket = t.net.last;
    socket.open();
    expect(socket.frames()[0]).toMatchObject({ type: "JAM_JOIN", jamSessionId: "room-1" });
    await act(async () => socket.receive(roomState()));
    const syncs = () => socket.framesOf("SESSION_SYNC");
    expect(syncs()).toHaveLength(1);
    expect(syncs()[0]).toMatchObject({ trackId: "a", trackIds: ["a"], queueIndex: 0 });
    socket.serverClose(1006);
    await advance(600);
    t.net.last.open();
    await act(async () => t.net.last.receive(roomState({ sequence: 2 })));
    expect(t.net.last.framesOf("SESSION_SYNC").filter((f) => f.commandId !== syncs()[0]!.commandId)).toEqual([]);
  });

  it("sends one whole-state sync per 200 ms burst of changes, and none for the room's own state", async () => {
    const t = setup();
    await advance(10);
    t.net.last.open();
    await act(async () => t.net.last.receive(roomState()));
    const socket = t.net.last;
    act(() => {
      t.store.getState().playTrack(song("a"));
      t.store.getState().addToQueue(song("b"));
    });
    await advance(100);
    act(() => t.store.getState().addToQueue(song("c")));
    await advance(199);
    expect(socket.framesOf("SESSION_SYNC")).toHaveLength(0);
    await advance(1);
    expect(socket.framesOf("SESSION_SYNC")).toHaveLength(1);
    expect(socket.framesOf("SESSION_SYNC")[0]).toMatchObject({ trackIds: ["a", "b", "c"] });

    // The room's queue taken as it is is never sent back.
    await act(async () => socket.receive({ type: "JAM_EVENT", sequence: 2, payload: { trackIds: ["x", "y"], queueIndex: 1, state: { trackId: "y", isPlaying: true, positionMsAtAnchor: 0, anchorServerTimeMs: Date.now() } } }));
    await advance(300);
    expect(t.store.getState().nowPlaying?.id).toBe("quorvane:track:y");
    expect(socket.framesOf("SESSION_SYNC")).toHaveLength(1);
  });

  it("resolves the room's queue, leaving out tracks that cannot be found, and drops a result the room has moved past", async () => {
    const t = setup({ ...seed, role: "guest", canControlPlayback: false });
    await advance(10);
    t.net.last.open();
    await act(async () => t.net.last.receive(roomState({ queue: ["missing1", "p", "q"], queueIndex: 2, currentTrackId: "q", isPlaying: true })));
    await advance(10);
    expect(t.store.getState().queue.map((i) => i.track.id)).toEqual(["quorvane:track:p", "quorvane:track:q"]);
    expect(t.store.getState()).toMatchObject({ queueIndex: 1, isPlaying: true, nowPlaying: { id: "quorvane:track:q" } });

    let release: (v: boolean) => void = () => {};
    t.lookups.songs.mockImplementationOnce(() => new Promise<boolean>((r) => (release = r)));
    await act(async () => t.net.last.receive(roomState({ sequence: 2, queue: ["r", "s"], queueIndex: 0, currentTrackId: "r" })));
    await act(async () => t.net.last.receive(roomState({ sequence: 3, queue: ["p", "q"], queueIndex: 0, currentTrackId: "p" })));
    await advance(10);
    release(true);
    await advance(10);
    expect(t.store.getState().nowPlaying?.id).toBe("quorvane:track:p");
  });

  it("makes a new channel when the playback mode changes and closes it when the Jam is left", async () => {
    const t = setup();
    await advance(10);
    const first = t.net.last;
    first.open();
    act(() => t.store.setState({ jam: { ...t.store.getState().jam!, playbackMode: "remote" } }));
    await advance(10);
    expect(first.closedWith).toHaveLength(1);
    expect(t.net.sockets).toHaveLength(2);
    act(() => t.binding.leaveJam());
    expect(t.net.last.closedWith).toHaveLength(1);
    expect(t.binding.sendJamCommand({ type: "PAUSE", positionMs: 0, jamSessionId: "room-1", commandId: "x" })).toBe(false);
  });
});

describe("JamSync when the room shuts the guest out", () => {
  const guestSeed = { ...seed, role: "guest", canControlPlayback: false };
  const summaryKey = ["jam", "active", "summary", "me"];

  /** A guest without control, bound to room-1 and playing its track "a". */
  async function guestInRoom() {
    const t = setup(guestSeed);
    t.view.queryClient.setQueryData(summaryKey, { sessionId: "room-1" });
    await advance(10);
    t.net.last.open();
    await act(async () => t.net.last.receive(roomState({ currentTrackId: "a", isPlaying: true, positionMs: 30_000 })));
    await advance(10);
    expect(t.store.getState()).toMatchObject({ nowPlaying: { id: "quorvane:track:a" }, isPlaying: true, jam: { sessionId: "room-1", connected: true } });
    return t;
  }

  const noJam = () => json({ jam: null, snapshot: null });
  // Started elsewhere after leaving room-1: the user hosts room-2.
  const otherRoom = () => json({ jam: { ...seed, sessionId: "room-2" }, snapshot: null });
  const sameRoom = () => json({ jam: guestSeed, snapshot: null });
  const unreachable = () => Promise.reject(new TypeError("Failed to fetch"));
  const serverError = () => json({ error: { code: "internal_error", message: "boom" } }, 500);

  it.each([
    // case, how the socket is shut, what the service then says, the room still bound afterwards
    ["the host ended the Jam or removed the guest", 4403, noJam, null],
    ["the account's session was revoked and the service names no Jam", 4401, noJam, null],
    ["the guest is in another room by now", 4403, otherRoom, "room-2"],
    ["the active Jam cannot be read", 4403, unreachable, "room-1"],
    ["the service fails to answer", 4403, serverError, "room-1"],
    ["the service still names this room", 4403, sameRoom, "room-1"],
  ] as const)("%s", async (_case, code, answer, boundAfter) => {
    const t = await guestInRoom();
    const before = t.store.getState();
    const reads = t.activeReads();
    t.service.active = answer;

    t.net.last.serverClose(code);
    await advance(100);

    // The room's refusal asks the service once which Jam the user is in.
    expect(t.activeReads()).toBe(reads + 1);
    expect(t.store.getState().jam?.sessionId ?? null).toBe(boundAfter);
    // The refusal's notice ("The Jam host controls playback" for a host who ended it) goes with the room.
    if (boundAfter === null) expect(t.store.getState().error).toBeNull();
    if (boundAfter === "room-1") expect(t.store.getState().error).not.toBeNull();
    // What was playing goes on where it was.
    expect(t.store.getState()).toMatchObject({ nowPlaying: { id: "quorvane:track:a" }, progress: before.progress, loadNonce: before.loadNonce });

    act(() => t.store.getState().pause());
    if (boundAfter === "room-1") {
      expect(t.store.getState().jam).toMatchObject({ connected: false });
      expect(t.store.getState().isPlaying).toBe(true);
      expect(t.view.queryClient.getQueryState(summaryKey)?.isInvalidated).toBe(false);
    } else {
      expect(t.store.getState().isPlaying).toBe(false);
      expect(t.view.queryClient.getQueryState(summaryKey)?.isInvalidated).toBe(true);
    }
  });

  it("leaving the room from this device asks the service nothing more", async () => {
    const t = await guestInRoom();
    const reads = t.activeReads();
    act(() => t.binding.leaveJam());
    await advance(100);
    expect(t.activeReads()).toBe(reads);
    expect(t.store.getState().jam).toBeNull();
  });
});
