import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeConnector } from "../../test/fake-socket";
import { connectBackoffMs, createConnectSocket, type ConnectPhase } from "./socket";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const flush = () => vi.advanceTimersByTimeAsync(0);

function loop(random = 0.5, style: "listeners" | "properties" = "listeners", failFirst = 0) {
  const net = fakeConnector(style);
  net.failTimes(failFirst);
  const phases: ConnectPhase[] = [];
  const messages: unknown[] = [];
  const opened: number[] = [];
  const socket = createConnectSocket({
    connect: net.connect,
    now: () => 1_000_000,
    random: () => random,
    onPhase: (p) => phases.push(p),
    onOpen: () => opened.push(net.sockets.length),
    onMessage: (f) => messages.push(f),
  });
  return { net, socket, phases, messages, opened };
}

/** The delays between attempts when every attempt fails at once. */
async function delays(random: number, attempts: number): Promise<number[]> {
  const { net } = loop(random, "listeners", attempts + 1);
  await flush();
  const seen: number[] = [];
  let last = Date.now();
  for (let i = 0; i < attempts; i++) {
    const before = net.calls;
    // Only the retry is pending while no socket is open.
    expect(vi.getTimerCount()).toBe(1);
    await vi.advanceTimersToNextTimerAsync();
    expect(net.calls).toBe(before + 1);
    seen.push(Date.now() - last);
    last = Date.now();
  }
  return seen;
}

describe("connect back-off", () => {
  it.each([
    [0, [700, 1400, 2800, 5600, 11200, 21000, 21000]],
    [0.5, [1000, 2000, 4000, 8000, 16000, 30000, 30000]],
    [0.999, [1299, 2598, 5197, 10395, 20790, 38982, 38982]],
  ])("with random %s waits %j", async (random, expected) => {
    expect((await delays(random, 7)).map(Math.floor)).toEqual(expected.map((ms) => Math.floor(ms)));
  });

  it("computes min(30 s, 1 s × 2^n) × (0.7 … 1.3)", () => {
    expect(connectBackoffMs(0, 0)).toBe(700);
    expect(connectBackoffMs(10, 0.999)).toBeCloseTo(38982);
  });

  it("starts again from 1 s after a successful open", async () => {
    const { net } = loop(0.5, "listeners", 3);
    await flush();
    await vi.advanceTimersByTimeAsync(1000 + 2000 + 4000);
    expect(net.calls).toBe(4);
    net.last.open();
    net.last.serverClose(1011);
    await vi.advanceTimersByTimeAsync(999);
    expect(net.calls).toBe(4);
    await vi.advanceTimersByTimeAsync(1);
    expect(net.calls).toBe(5);
  });
});

describe("connect socket loop", () => {
  it.each(["listeners", "properties"] as const)("opens, greets, beats every 15 s and retries a dropped socket (%s)", async (style) => {
    const { net, socket, phases, opened, messages } = loop(0.5, style);
    await flush();
    expect(phases).toEqual(["connecting"]);
    net.last.open();
    expect(socket.phase).toBe("open");
    expect(opened).toEqual([1]);
    net.last.receive({ type: "HELLO", serverTimeMs: 1_000_250, userId: "u" });
    expect(socket.clockOffsetMs).toBe(250);
    expect(messages).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(45_000);
    expect(net.last.framesOf("HEARTBEAT")).toHaveLength(3);
    expect(new Set(net.last.framesOf("HEARTBEAT").map((f) => f.cid)).size).toBe(3);

    net.last.fail();
    expect(socket.phase).toBe("reconnecting");
    expect(socket.send({ type: "X" })).toBe(false);
    await vi.advanceTimersByTimeAsync(1000);
    expect(net.calls).toBe(2);
    expect(phases.at(-1)).toBe("reconnecting");
    net.last.open();
    expect(phases).toEqual(["connecting", "open", "reconnecting", "open"]);
  });

  it.each([4401, 4403])("stops after close code %i until woken", async (code) => {
    const { net, socket } = loop();
    await flush();
    net.last.open();
    net.last.serverClose(code);
    expect(socket.phase).toBe("closed");
    await vi.advanceTimersByTimeAsync(120_000);
    expect(net.calls).toBe(1);
    socket.wake();
    await flush();
    expect(net.calls).toBe(2);
    expect(socket.phase).toBe("connecting");
  });

  it("does not open a second socket when woken during an attempt, and resets the back-off", async () => {
    const { net, socket } = loop(0.5);
    await flush();
    net.last.fail();
    await vi.advanceTimersByTimeAsync(1000); // second attempt: a socket exists, not yet open
    expect(net.calls).toBe(2);
    socket.wake();
    socket.wake();
    await flush();
    expect(net.calls).toBe(2);
    net.last.fail();
    net.failTimes(1);
    // The count was reset by the wake: the next wait is 1 s, then 2 s.
    await vi.advanceTimersByTimeAsync(1000);
    expect(net.calls).toBe(3);
    await vi.advanceTimersByTimeAsync(2000);
    expect(net.calls).toBe(4);
  });

  it("a wake while a retry waits connects at once; a wake while open does nothing", async () => {
    const { net, socket } = loop(0.5);
    await flush();
    net.last.fail();
    socket.wake();
    await flush();
    expect(net.calls).toBe(2);
    net.last.open();
    socket.wake();
    await flush();
    expect(net.calls).toBe(2);
  });

  it("closes a socket that arrives after dispose, and stops all timers", async () => {
    const { net, socket } = loop();
    socket.dispose();
    await flush();
    expect(net.last.closedWith).toHaveLength(1);
    expect(socket.phase).toBe("closed");
    await vi.advanceTimersByTimeAsync(60_000);
    expect(net.calls).toBe(1);
  });

  it("ignores the events of a socket that is no longer current", async () => {
    const { net, socket, messages } = loop();
    await flush();
    const first = net.last;
    first.open();
    first.serverClose(1006);
    await vi.advanceTimersByTimeAsync(1000);
    net.last.open();
    first.receive({ type: "HELLO", serverTimeMs: 5 });
    first.serverClose(1006);
    expect(messages).toEqual([]);
    expect(socket.phase).toBe("open");
  });
});
