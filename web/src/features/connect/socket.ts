// The Connect socket: the reconnecting socket with Connect's back-off,
// heartbeat frame and stop codes, and the clock offset from the hello.

import type { Frame, RealtimeSocket } from "../../api/realtime";
import { createReconnectingSocket, type SocketPhase } from "../../api/reconnecting-socket";
import { cid } from "./device";

export type ConnectPhase = SocketPhase;

/** Close codes with which the service refuses the credentials or the account: no retry until woken. */
export const STOP_CODES: ReadonlySet<number> = new Set([4401, 4403]);
export const HEARTBEAT_MS = 15_000;
const MAX_BACKOFF_MS = 30_000;

/** The wait before the next attempt after `failures` failed ones in a row. */
export function connectBackoffMs(failures: number, random: number): number {
  return Math.min(MAX_BACKOFF_MS, 1000 * 2 ** failures) * (0.7 + 0.6 * random);
}

export interface ConnectSocketOptions {
  connect: () => Promise<RealtimeSocket>;
  now?: () => number;
  random?: () => number;
  heartbeatMs?: number;
  onPhase?: (phase: ConnectPhase) => void;
  onOpen?: (send: (frame: Frame) => boolean) => void;
  onMessage?: (frame: Frame) => void;
}

export interface ConnectSocket {
  send(frame: Frame): boolean;
  readonly phase: ConnectPhase;
  readonly clockOffsetMs: number;
  wake(): void;
  dispose(): void;
}

export function createConnectSocket(options: ConnectSocketOptions): ConnectSocket {
  const now = options.now ?? Date.now;
  const random = options.random ?? Math.random;
  let clockOffsetMs = 0;

  const socket = createReconnectingSocket({
    connect: options.connect,
    backoffMs: (failures) => connectBackoffMs(failures - 1, random()),
    heartbeatMs: options.heartbeatMs ?? HEARTBEAT_MS,
    stopCodes: STOP_CODES,
    onHeartbeat: () => void socket.send({ type: "HEARTBEAT", cid: cid(now) }),
    onPhase: options.onPhase,
    onOpen: () => options.onOpen?.(socket.send),
    onFrame: (frame) => {
      if (frame.type === "HELLO" && typeof frame.serverTimeMs === "number" && Number.isFinite(frame.serverTimeMs)) {
        clockOffsetMs = frame.serverTimeMs - now();
      }
      options.onMessage?.(frame);
    },
  });

  return {
    send: socket.send,
    get phase() {
      return socket.phase;
    },
    get clockOffsetMs() {
      return clockOffsetMs;
    },
    wake: socket.wake,
    dispose: socket.dispose,
  };
}
