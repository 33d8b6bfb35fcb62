import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Track } from "../../api/contracts";
import { fakeConnector } from "../../test/fake-socket";
import { createConnectClient } from "./client";
import { createConnectPlayerAdapter, type ConnectPlayerState } from "./playerAdapter";
import { fakeConnectPlayer } from "./testing";

const ME = "11111111-1111-4111-8111-111111111111";
const OTHER = "22222222-2222-4222-8222-222222222222";
const THIRD = "33333333-3333-4333-8333-333333333333";

const track = (id: string, durationMs = 200_000): Track => ({
  id,
  title: `Song ${id}`,
  artists: [{ id: "a1", name: "Artist" }],
  albumId: null,
  albumTitle: null,
  artworkUrl: null,
  durationMs,
  isExplicit: false,
});

/** The fake player's calls in short form. */
function fakePlayer(initial: Partial<ConnectPlayerState> = {}) {
  const { store, calls } = fakeConnectPlayer(initial);
  const short = () =>
    calls.map(([name, ...args]) => {
      if (name === "playTrack") {
        const [t, options] = args as [Track, { startPositionMs?: number; contextTracks?: Track[] }];
        return `play ${t.id} at ${options?.startPositionMs} in ${options?.contextTracks?.map((x) => x.id).join(",")}`;
      }
      if (name === "seek") return `seek ${args[0]}`;
      if (name === "setVolume") return `volume ${args[0]}`;
      return String(name);
    });
  return { store, get calls() {
    return short();
  } };
}

let clock = 1_700_000_000_000;
beforeEach(() => {
  vi.useFakeTimers();
  clock = 1_700_000_000_000;
});
afterEach(() => vi.useRealTimers());

/** Advances the fake timers and the injected clock together. */
async function advance(ms: number): Promise<void> {
  clock += ms;
  await vi.advanceTimersByTimeAsync(ms);
}

const playing: Partial<ConnectPlayerState> = { nowPlaying: track("t1"), isPlaying: true, progress: 10_000, duration: 200_000 };

async function setup(initial: Partial<ConnectPlayerState> = playing, register = true) {
  const net = fakeConnector();
  const player = fakePlayer(initial);
  const client = createConnectClient({
    connect: net.connect,
    device: { installationId: "install-0001", name: "Quorvane on Linux", type: "desktop", platform: "linux", supportsVolume: true },
    player: createConnectPlayerAdapter(player.store, () => clock),
    now: () => clock,
    random: () => 0.5,
  });
  await vi.advanceTimersByTimeAsync(0);
  const socket = net.last;
  socket.open();
  if (register) socket.receive({ type: "CONNECT_REGISTERED", deviceId: ME });
  return { net, socket, player, client };
}

const device = (id: string, fields: Record<string, unknown> = {}) => ({
  id,
  name: "Kitchen",
  type: "speaker",
  platform: null,
  isOnline: true,
  isActive: false,
  supportsVolume: true,
  lastSeenAt: "2026-12-13T10:00:00Z",
  state: null,
  ...fields,
});

describe("connect client: hello and reports", () => {
  it("says hello on every open and reports nothing before registration", async () => {
    const { socket, player } = await setup(playing, false);
    expect(socket.framesOf("CONNECT_HELLO")).toEqual([
      expect.objectContaining({ device: expect.objectContaining({ name: "Quorvane on Linux", platform: "linux", type: "desktop" }) }),
    ]);
    player.store.setState({ isPlaying: false });
    await advance(25_000);
    expect(socket.framesOf("CONNECT_STATE")).toEqual([]);
    socket.receive({ type: "CONNECT_REGISTERED", deviceId: ME });
    expect(socket.framesOf("CONNECT_STATE")).toHaveLength(1);
  });

  it("reports a steadily playing player about every 20 s and a paused one never", async () => {
    const { socket, player } = await setup();
    expect(socket.framesOf("CONNECT_STATE")).toHaveLength(1);
    for (let i = 0; i < 6; i++) {
      player.store.setState({ progress: player.store.getState().progress + 10_000 });
      await advance(10_000);
    }
    expect(socket.framesOf("CONNECT_STATE")).toHaveLength(4);
    player.store.getState().pause();
    await advance(400);
    const count = socket.framesOf("CONNECT_STATE").length;
    await advance(120_000);
    expect(socket.framesOf("CONNECT_STATE")).toHaveLength(count);
  });

  it.each([
    [3500, 1],
    [2000, 0],
  ])("a jump of %i ms away from the extrapolated position sends %i report", async (jump, reports) => {
    const { socket, player } = await setup();
    await advance(1000);
    player.store.setState({ progress: 11_000 + jump });
    await advance(350);
    expect(socket.framesOf("CONNECT_STATE")).toHaveLength(1 + reports);
  });

  it("retries a report whose send failed at the next check", async () => {
    const { socket, player, net } = await setup({ ...playing, isPlaying: false });
    socket.serverClose(1006);
    player.store.setState({ volume: 0.2 });
    await advance(400);
    await advance(1000);
    net.last.open();
    net.last.receive({ type: "CONNECT_REGISTERED", deviceId: ME });
    expect(net.last.framesOf("CONNECT_STATE")[0]).toMatchObject({ state: { volume: 0.2 } });
  });
});

describe("connect client: frames", () => {
  it("takes the clock offset and user id from HELLO field by field", async () => {
    const { socket, client } = await setup();
    socket.receive({ type: "HELLO", serverTimeMs: clock + 500, userId: 42 });
    expect(client.store.getState()).toMatchObject({ clockOffsetMs: 500, userId: null });
    socket.receive({ type: "HELLO", serverTimeMs: "soon", userId: OTHER });
    expect(client.store.getState()).toMatchObject({ clockOffsetMs: 500, userId: OTHER });
  });

  it("runs a command before registration and reports once registered", async () => {
    const { socket, player, client } = await setup(playing, false);
    socket.receive({ type: "CONNECT_COMMAND", fromDeviceId: null, command: { kind: "seek", positionMs: 5000 } });
    expect(player.calls).toEqual(["seek 5000"]);
    await advance(600);
    expect(socket.framesOf("CONNECT_STATE")).toEqual([]);
    socket.receive({ type: "CONNECT_REGISTERED", deviceId: ME });
    expect(client.store.getState().deviceId).toBe(ME);
    expect(socket.framesOf("CONNECT_STATE")).toHaveLength(1);
  });

  it("forces a report 600 ms after running a remote command", async () => {
    const { socket } = await setup();
    socket.receive({ type: "CONNECT_COMMAND", fromDeviceId: OTHER, command: { kind: "set_volume", volume: 0.5 } });
    await advance(599);
    expect(socket.framesOf("CONNECT_STATE")).toHaveLength(1);
    await advance(1);
    expect(socket.framesOf("CONNECT_STATE")).toHaveLength(2);
  });

  const longQueue = Array.from({ length: 26 }, (_, i) => ({ id: `q${i}`, title: "t", artists: [], artworkUrl: null, durationMs: 1 }));
  it.each<[string, unknown]>([
    ["binary data", new ArrayBuffer(4)],
    ["text that is not JSON", "{nope"],
    ["a JSON array", "[1,2]"],
    ["a JSON number", "7"],
    ["an unknown type", { type: "SURPRISE", deviceId: OTHER }],
    ["a registration with a bad id", { type: "CONNECT_REGISTERED", deviceId: "not-a-uuid" }],
    ["a device list with one bad device", { type: "CONNECT_DEVICES", devices: [device(OTHER), device("x")] }],
    ["a device list with a volume out of range", { type: "CONNECT_DEVICES", devices: [device(OTHER, { state: { track: null, isPlaying: false, positionMs: 0, durationMs: 0, volume: 2, shuffle: "off", repeat: "off", queue: [], contextLabel: null, reportedAtMs: 1 } })] }],
    ["a command of an unknown kind", { type: "CONNECT_COMMAND", fromDeviceId: null, command: { kind: "explode" } }],
    ["a take_over with 26 queued tracks", { type: "CONNECT_COMMAND", fromDeviceId: null, command: { kind: "take_over", track: longQueue[0], queue: longQueue, positionMs: 0, play: true, contextLabel: null } }],
    ["a seek to a negative position", { type: "CONNECT_COMMAND", fromDeviceId: null, command: { kind: "seek", positionMs: -1 } }],
    ["a playlist notice without an id", { type: "PLAYLIST_CHANGED", version: 1, actorId: null, actorName: null, operation: "x", trackTitle: null }],
    ["a friend notice with a bad user id", { type: "FRIEND_NOW_PLAYING", userId: "me", trackId: null, positionMs: 0, isPlaying: false }],
    ["a text over 4 MiB", JSON.stringify({ type: "CONNECT_DEVICES", devices: [], pad: "x".repeat(4 * 1024 * 1024) })],
  ])("drops %s without effect", async (_, data) => {
    const { socket, client, player } = await setup();
    socket.receive({ type: "CONNECT_DEVICES", devices: [device(THIRD)] });
    const before = client.store.getState();
    const heard: unknown[] = [];
    client.onPlaylistChanged((c) => heard.push(c));
    client.onFriendActivity((u) => heard.push(u));
    expect(() => socket.receive(data)).not.toThrow();
    expect(client.store.getState()).toEqual(before);
    expect(player.calls).toEqual([]);
    expect(heard).toEqual([]);
    expect(socket.readyState).toBe(1);
  });

  it("hands notices to the listeners until they are removed", async () => {
    const { socket, client } = await setup();
    const changes: unknown[] = [];
    const friends: string[] = [];
    const stop = client.onPlaylistChanged((c) => changes.push(c.operation));
    client.onFriendActivity((u) => friends.push(u));
    socket.receive({ type: "PLAYLIST_CHANGED", playlistId: OTHER, version: 3, actorId: null, actorName: null, operation: "tracks_added", trackTitle: null });
    socket.receive({ type: "FRIEND_NOW_PLAYING", userId: OTHER, trackId: "t", positionMs: 1, isPlaying: true });
    stop();
    socket.receive({ type: "PLAYLIST_CHANGED", playlistId: OTHER, version: 4, actorId: null, actorName: null, operation: "restored", trackTitle: null });
    expect(changes).toEqual(["tracks_added"]);
    expect(friends).toEqual([OTHER]);
  });
});

describe("connect client: commands and transfer", () => {
  it("runs a command aimed at this device here and reports 400 ms later", async () => {
    const { socket, client, player } = await setup();
    expect(client.command(ME, { kind: "next" })).toBe(true);
    expect(player.calls).toEqual(["next"]);
    await advance(400);
    expect(socket.framesOf("CONNECT_STATE")).toHaveLength(2);
    expect(client.command(OTHER, { kind: "pause" })).toBe(true);
    expect(socket.framesOf("CONNECT_COMMAND")).toEqual([expect.objectContaining({ targetDeviceId: OTHER, command: { kind: "pause" } })]);
  });

  it("moves local playback to another device and pauses here", async () => {
    const { socket, client, player } = await setup();
    expect(client.transfer(OTHER)).toBe("moved");
    expect(socket.framesOf("CONNECT_COMMAND")[0]).toMatchObject({
      targetDeviceId: OTHER,
      command: { kind: "take_over", track: { id: "t1" }, positionMs: 10_000, play: true, contextLabel: null },
    });
    expect(player.calls).toEqual(["pause"]);
  });

  const remoteState = { track: { id: "r1", title: "R", artists: [], artworkUrl: null, durationMs: 60_000 }, isPlaying: true, positionMs: 1000, durationMs: 60_000, volume: 1, shuffle: "off", repeat: "off", queue: [], contextLabel: null, reportedAtMs: clock };
  it.each([
    { what: "playback here cannot be sent to another device", initial: playing, devices: [], target: OTHER },
    { what: "the device that plays cannot be told to stop, playback coming here", initial: { nowPlaying: null }, devices: [device(OTHER, { isActive: true, state: remoteState })], target: ME },
  ])("changes nothing when $what (socket closed)", async ({ initial, devices, target }) => {
    const { socket, client, player } = await setup(initial);
    socket.receive({ type: "CONNECT_DEVICES", devices });
    const before = player.store.getState();
    socket.serverClose(1006);
    expect(client.transfer(target)).toBe("unreachable");
    expect(player.calls).toEqual([]);
    expect(player.store.getState()).toBe(before);
  });

  it.each<[string, Partial<ConnectPlayerState>, string]>([
    ["the target is the source", playing, ME],
    ["nothing plays anywhere", { nowPlaying: null }, OTHER],
  ])("does nothing when %s", async (_, initial, target) => {
    const { socket, client, player } = await setup(initial);
    expect(client.transfer(target)).toBe("nothing");
    expect(socket.framesOf("CONNECT_COMMAND")).toEqual([]);
    expect(player.calls).toEqual([]);
  });

  it("moves a remote source's playback here from its projected position and pauses it", async () => {
    const { socket, client, player } = await setup({ nowPlaying: null });
    socket.receive({ type: "HELLO", serverTimeMs: clock + 1000 });
    const state = { track: { id: "r1", title: "R", artists: [], artworkUrl: null, durationMs: 60_000 }, isPlaying: true, positionMs: 58_000, durationMs: 60_000, volume: 1, shuffle: "off", repeat: "off", queue: [], contextLabel: "Mix", reportedAtMs: clock - 1500 };
    socket.receive({ type: "CONNECT_DEVICES", devices: [device(OTHER, { isActive: true, state }), device(ME, { type: "desktop" })] });
    expect(client.activeDevice?.id).toBe(OTHER);
    expect(client.transfer(ME, false)).toBe("moved");
    expect(player.calls).toEqual(["play r1 at 60000 in r1"]);
    await advance(50);
    expect(player.calls).toEqual(["play r1 at 60000 in r1", "pause"]);
    expect(socket.framesOf("CONNECT_COMMAND")).toEqual([expect.objectContaining({ targetDeviceId: OTHER, command: { kind: "pause" } })]);
  });
});
