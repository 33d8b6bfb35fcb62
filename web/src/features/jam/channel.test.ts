import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { bindingFromSeed, type JamBinding } from "../../api/jam-binding";
import { fakeConnector } from "../../test/fake-socket";
import { createJamChannel, estimateClockOffset, jamBackoffMs, type JamPhase } from "./channel";

const ROOM = "room-1";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function setup(options: { role?: "host" | "guest"; random?: number; failFirst?: number } = {}) {
  const net = fakeConnector();
  net.failTimes(options.failFirst ?? 0);
  let binding: JamBinding | null = bindingFromSeed({ sessionId: ROOM, role: options.role ?? "guest", playbackMode: "local", canControlPlayback: false, canAddToQueue: true }, 0);
  const applied: JamBinding[] = [];
  const offsets: number[] = [];
  const errors: [string, number | null][] = [];
  const phases: JamPhase[] = [];
  let disconnects = 0;
  let clock = 1_000_000;
  let ids = 0;
  const channel = createJamChannel({
    connect: net.connect,
    jamSessionId: ROOM,
    role: options.role ?? "guest",
    playbackMode: "local",
    now: () => clock,
    random: () => options.random ?? 0,
    uuid: () => `uuid-${++ids}`,
    handlers: {
      applyJamState: (b) => {
        applied.push(b);
        binding = b;
      },
      applyJamDisconnected: () => void (disconnects += 1),
      setClockOffset: (ms) => void offsets.push(ms),
      reportError: (code, seconds) => void errors.push([code, seconds]),
      readBinding: () => binding,
      onPhaseChange: (p) => void phases.push(p),
    },
  });
  return {
    net,
    channel,
    applied,
    offsets,
    errors,
    phases,
    get disconnects() {
      return disconnects;
    },
    setClock: (ms: number) => void (clock = ms),
    async open() {
      await vi.advanceTimersByTimeAsync(0);
      net.last.open();
      return net.last;
    },
  };
}

const state = (fields: Record<string, unknown> = {}) => ({
  type: "JAM_STATE",
  state: { jamSessionId: ROOM, sequence: 7, currentTrackId: "quorvane:track:a", queue: ["a", "b"], queueIndex: 0, shuffle: "off", repeatMode: "off", isPlaying: true, positionMs: 1000, serverTimeMs: 5000, guestsCanControlPlayback: false, guestsCanAddToQueue: true, ...fields },
});
const event = (sequence: unknown, payload: unknown = { state: { isPlaying: false } }) => ({ type: "JAM_EVENT", sequence, payload });

describe("jam channel: joining and applying", () => {
  it("joins from the last applied sequence, answers HELLO with SYNC and builds a binding from the state", async () => {
    const t = setup();
    const socket = await t.open();
    expect(socket.frames()[0]).toMatchObject({ type: "JAM_JOIN", jamSessionId: ROOM, lastAppliedSequence: 0 });
    socket.receive({ type: "HELLO", serverTimeMs: 1_000_500 });
    expect(t.offsets).toEqual([500]);
    expect(socket.framesOf("SYNC")).toEqual([expect.objectContaining({ lastAppliedSequence: 0 })]);
    socket.receive(state());
    expect(t.applied.at(-1)).toMatchObject({
      sessionId: ROOM,
      role: "guest",
      canControlPlayback: false,
      canAddToQueue: true,
      trackId: "quorvane:track:a",
      queueIndex: 0,
      sessionSignature: "a|0|off|off|a,b",
      positionMsAtAnchor: 1000,
      anchorServerTimeMs: 5000,
      sequence: 7,
      connected: true,
    });
  });

  it("adds no clock sample for a HELLO without the service time, and still sends SYNC", async () => {
    const t = setup();
    const socket = await t.open();
    socket.receive({ type: "HELLO" });
    expect(t.offsets).toEqual([]);
    expect(socket.framesOf("SYNC")).toHaveLength(1);
  });

  it("repairs a gap with SYNC and hands on an event that is not newer", async () => {
    const t = setup();
    const socket = await t.open();
    socket.receive(state());
    socket.receive(event(9));
    expect(socket.framesOf("SYNC").at(-1)).toMatchObject({ lastAppliedSequence: 7 });
    expect(t.applied).toHaveLength(1);
    socket.receive(event(8));
    expect(t.applied.at(-1)).toMatchObject({ sequence: 8, isPlaying: false, trackId: "quorvane:track:a" });
    socket.receive(event(5, { queueIndex: 1 }));
    expect(t.applied.at(-1)).toMatchObject({ sequence: 5, queueIndex: 1 });
    socket.receive({ type: "JAM_RESYNC_REQUIRED" });
    expect(socket.framesOf("SYNC").at(-1)).toMatchObject({ lastAppliedSequence: 0 });
  });

  it("changes only the rights on a settings event; leaders always keep them", async () => {
    const guest = setup();
    const socket = await guest.open();
    socket.receive(state());
    socket.receive(event(8, { settings: { guestsCanControlPlayback: true, guestsCanAddToQueue: false } }));
    expect(guest.applied.at(-1)).toMatchObject({ canControlPlayback: true, canAddToQueue: false, isPlaying: true, sequence: 8 });
    const host = setup({ role: "host" });
    const hostSocket = await host.open();
    hostSocket.receive(state());
    hostSocket.receive(event(8, { settings: { guestsCanControlPlayback: false, guestsCanAddToQueue: false } }));
    expect(host.applied.at(-1)).toMatchObject({ canControlPlayback: true, canAddToQueue: true });
  });

  it.each<[string, unknown, boolean]>([
    ["binary data", new ArrayBuffer(8), false],
    ["text that is not JSON", "{{", false],
    ["a JSON array", "[]", false],
    ["an unknown type", { type: "MYSTERY" }, false],
    ["a state that is not an object", { type: "JAM_STATE", state: "x" }, false],
    ["a state of another room", state({ jamSessionId: "room-2" }), false],
    ["an event with a fractional sequence", event(8.5), true],
    ["an event with a negative sequence", event(-1), true],
    ["an event with a text sequence", event("8"), true],
    ["an event whose payload is a list", event(8, []), true],
    ["an ACK for an unknown cid", { type: "ACK", cid: "nope" }, false],
    ["an ERROR for an unknown cid", { type: "ERROR", code: "forbidden", cid: "nope" }, false],
    ["a PONG for an unknown cid", { type: "PONG", cid: "hbx", serverTimeMs: 1 }, false],
    ["an event with bad fields", event(8, { trackIds: "x", queueIndex: "2", shuffle: "wild", state: { trackId: 3, isPlaying: "yes" } }), false],
  ])("ignores %s", async (_, frame, answersSync) => {
    const t = setup();
    const socket = await t.open();
    socket.receive(state());
    const before = t.applied.at(-1);
    const syncs = socket.framesOf("SYNC").length;
    expect(() => socket.receive(frame)).not.toThrow();
    const after = t.applied.at(-1);
    if (after !== before) expect({ ...after, sequence: 7 }).toEqual(before);
    expect([t.errors, t.offsets]).toEqual([[], []]);
    expect(socket.framesOf("SYNC").length - syncs).toBe(answersSync ? 1 : 0);
    expect(socket.readyState).toBe(1);
  });
});

describe("jam channel: commands", () => {
  it("keeps commands until acknowledged and replays the last 32 after JAM_JOIN, in order", async () => {
    const t = setup();
    const first = await t.open();
    t.channel.send({ type: "SEEK", jamSessionId: ROOM, positionMs: 0 });
    const acked = first.framesOf("SEEK")[0]!;
    expect(acked.commandId).toBe("uuid-1");
    first.receive({ type: "ACK", cid: acked.cid });
    first.serverClose(1006);
    for (let i = 1; i <= 33; i++) t.channel.send({ type: "SEEK", jamSessionId: ROOM, positionMs: i, commandId: `keep-${i}` });
    await vi.advanceTimersByTimeAsync(500);
    t.net.last.open();
    const frames = t.net.last.frames();
    expect(frames[0]!.type).toBe("JAM_JOIN");
    expect(frames.slice(1).map((f) => f.positionMs)).toEqual(Array.from({ length: 32 }, (_, i) => i + 2));
    expect(frames[1]!.commandId).toBe("keep-2");
    expect(new Set(frames.slice(1).map((f) => f.cid)).size).toBe(32);
  });

  it.each<[string, Record<string, unknown>, [string, number | null][]]>([
    ["rate_limited with seconds", { code: "rate_limited", retryAfterSeconds: 4 }, [["rate_limited", 4]]],
    ["rate_limited without seconds", { code: "rate_limited" }, [["rate_limited", null]]],
    ["forbidden", { code: "forbidden" }, [["forbidden", null]]],
    ["unauthenticated", { code: "unauthenticated" }, [["unauthenticated", null]]],
    ["another code", { code: "invalid" }, []],
  ])("an ERROR %s drops the command and reports %j", async (_, fields, reported) => {
    const t = setup();
    const socket = await t.open();
    t.channel.send({ type: "PAUSE", jamSessionId: ROOM, positionMs: 3 });
    socket.receive({ type: "ERROR", cid: socket.framesOf("PAUSE")[0]!.cid, ...fields });
    expect(t.errors).toEqual(reported);
    socket.serverClose(1006);
    await vi.advanceTimersByTimeAsync(500);
    t.net.last.open();
    expect(t.net.last.framesOf("PAUSE")).toEqual([]);
  });

  it("gives two commands of one millisecond different frame ids", async () => {
    const t = setup();
    const socket = await t.open();
    t.channel.send({ type: "PLAY", positionMs: 0 });
    t.channel.send({ type: "PLAY", positionMs: 0 });
    const [a, b] = socket.framesOf("PLAY");
    expect(a!.cid).not.toBe(b!.cid);
  });
});

describe("jam channel: clock and connection", () => {
  it("estimates the offset from the fastest half of the samples", () => {
    const sample = (delay: number, offset: number) => ({ requestSentAtMs: 0, responseReceivedAtMs: delay, serverTimeMs: delay / 2 + offset });
    expect(estimateClockOffset([sample(10, 100), sample(80, 999), sample(20, 200), sample(300, -999)])).toBe(150);
    expect(estimateClockOffset([sample(5, 42)])).toBe(42);
  });

  it("takes samples from answered heartbeats and forgets unanswered ones after 60 s", async () => {
    const t = setup();
    const socket = await t.open();
    t.setClock(1_015_000);
    await vi.advanceTimersByTimeAsync(15_000);
    const hb = socket.framesOf("HEARTBEAT")[0]!;
    t.setClock(1_015_100);
    socket.receive({ type: "PONG", cid: hb.cid, serverTimeMs: 1_016_050 });
    expect(t.offsets).toEqual([1000]);
    socket.receive({ type: "PONG", cid: hb.cid, serverTimeMs: 9 });
    expect(t.offsets).toHaveLength(1);
    t.setClock(1_030_000);
    await vi.advanceTimersByTimeAsync(15_000);
    const late = socket.framesOf("HEARTBEAT")[1]!;
    t.setClock(1_100_000);
    await vi.advanceTimersByTimeAsync(15_000);
    socket.receive({ type: "PONG", cid: late.cid, serverTimeMs: 1 });
    expect(t.offsets).toHaveLength(1);
  });

  it.each([
    [0, [500, 1000, 2000, 4000, 8000, 15000, 15000]],
    [0.999, [749, 1249, 2249, 4249, 8249, 15249, 15249]],
  ])("retries with random %s after %j ms", async (random, expected) => {
    expect(expected.map((_, i) => jamBackoffMs(i + 1, random))).toEqual(expected);
    const t = setup({ random, failFirst: 8 });
    await vi.advanceTimersByTimeAsync(0);
    const waits: number[] = [];
    for (let i = 0; i < expected.length; i++) {
      const start = Date.now();
      await vi.advanceTimersToNextTimerAsync();
      waits.push(Date.now() - start);
    }
    expect(waits).toEqual(expected);
    expect(t.phases.at(-1)).toBe("reconnecting");
  });

  it("stops for good when revoked: reports, closes, never reconnects", async () => {
    const t = setup();
    const socket = await t.open();
    socket.receive({ type: "SESSION_REVOKED" });
    expect(t.errors).toEqual([["unauthenticated", null]]);
    expect(t.channel.phase).toBe("closed");
    expect(t.disconnects).toBe(1);
    await vi.advanceTimersByTimeAsync(120_000);
    expect(t.net.calls).toBe(1);
  });

  it.each([
    [4401, "unauthenticated"],
    [4403, "forbidden"],
  ])("stops after close code %i and reports %s", async (code, reported) => {
    const t = setup();
    const socket = await t.open();
    socket.serverClose(code);
    expect(t.errors).toEqual([[reported, null]]);
    expect(t.channel.phase).toBe("closed");
    await vi.advanceTimersByTimeAsync(120_000);
    expect(t.net.calls).toBe(1);
  });

  it("closes a socket that arrives after dispose and detaches the current one first", async () => {
    const t = setup();
    const socket = await t.open();
    t.channel.dispose();
    expect(socket.listenerCount).toBe(0);
    expect(socket.closedWith).toHaveLength(1);
    expect(t.disconnects).toBe(0);
    const late = setup();
    late.channel.dispose();
    await vi.advanceTimersByTimeAsync(0);
    expect(late.net.last.closedWith).toHaveLength(1);
  });
});
