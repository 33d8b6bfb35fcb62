import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { fakeConnector } from "../test/fake-socket";
import { createReconnectingSocket, type SocketPhase } from "./reconnecting-socket";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const flush = () => vi.advanceTimersByTimeAsync(0);

function start(failFirst = 0) {
  const net = fakeConnector();
  net.failTimes(failFirst);
  const phases: SocketPhase[] = [];
  const closes: number[] = [];
  const socket = createReconnectingSocket({
    connect: net.connect,
    backoffMs: () => 1000,
    heartbeatMs: 15_000,
    stopCodes: new Set([4401]),
    onHeartbeat: () => {},
    onPhase: (phase) => phases.push(phase),
    onClose: (code) => closes.push(code),
  });
  return { net, socket, phases, closes };
}

describe("halting the reconnecting socket", () => {
  it.each([
    {
      when: "open",
      setUp: async (s: ReturnType<typeof start>): Promise<void> => {
        await flush();
        s.net.last.open();
      },
      closes: 1,
    },
    { when: "waiting to retry", setUp: async () => flush(), failFirst: 1, closes: 0 },
    { when: "an attempt waits for its socket", setUp: () => undefined, closes: 0 },
    { when: "a socket is being opened", setUp: async () => flush(), closes: 1 },
  ])("while $when: closed, and no attempt follows", async ({ setUp, failFirst, closes }) => {
    const s = start(failFirst ?? 0);
    // Halting before `connect` answers must not wait a turn.
    const pending = setUp(s);
    if (pending !== undefined) await pending;
    s.socket.halt();
    await flush();
    const calls = s.net.calls;
    await vi.advanceTimersByTimeAsync(60_000);
    expect(s.net.calls).toBe(calls);
    expect(s.socket.phase).toBe("closed");
    expect(s.phases.at(-1)).toBe("closed");
    expect(s.closes).toHaveLength(closes);
    expect(s.net.sockets.every((socket) => socket.readyState === 3)).toBe(true);
    s.socket.wake();
    await flush();
    expect(s.net.calls).toBe(calls);
  });
});
