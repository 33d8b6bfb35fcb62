// The Connect socket loop: open through a ticket, heartbeat, phases, back-off
// and the two stop codes.

import {
  closeSocket,
  listenSocket,
  readFrame,
  writeFrame,
  type Frame,
  type RealtimeSocket,
} from "../../api/realtime";
import { cid } from "./device";

export type ConnectPhase = "idle" | "connecting" | "reconnecting" | "open" | "closed";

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
  const heartbeatMs = options.heartbeatMs ?? HEARTBEAT_MS;

  let phase: ConnectPhase = "idle";
  let clockOffsetMs = 0;
  let socket: RealtimeSocket | null = null;
  let detach: (() => void) | null = null;
  let failures = 0;
  let disposed = false;
  // Every attempt has a number; only the latest one's socket is kept. An
  // attempt runs from the call of `connect` until its socket opens or closes.
  let attempt = 0;
  let attemptRunning = false;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let heartbeat: ReturnType<typeof setInterval> | null = null;

  function setPhase(next: ConnectPhase): void {
    if (phase === next) return;
    phase = next;
    options.onPhase?.(next);
  }

  function send(frame: Frame): boolean {
    return writeFrame(socket, frame);
  }

  function stopHeartbeat(): void {
    if (heartbeat !== null) clearInterval(heartbeat);
    heartbeat = null;
  }

  function scheduleRetry(): void {
    const delay = connectBackoffMs(failures, random());
    failures += 1;
    setPhase("reconnecting");
    retryTimer = setTimeout(() => {
      retryTimer = null;
      void run();
    }, delay);
  }

  async function run(): Promise<void> {
    if (disposed) return;
    const mine = ++attempt;
    attemptRunning = true;
    setPhase(failures === 0 ? "connecting" : "reconnecting");
    let next: RealtimeSocket;
    try {
      next = await options.connect();
    } catch {
      if (mine !== attempt || disposed) return;
      attemptRunning = false;
      scheduleRetry();
      return;
    }
    if (mine !== attempt || disposed) {
      closeSocket(next);
      return;
    }
    socket = next;
    detach = listenSocket(next, {
      open: () => {
        if (socket !== next) return;
        attemptRunning = false;
        failures = 0;
        setPhase("open");
        stopHeartbeat();
        heartbeat = setInterval(() => {
          if (socket === next) send({ type: "HEARTBEAT", cid: cid(now) });
        }, heartbeatMs);
        options.onOpen?.(send);
      },
      message: (data) => {
        if (socket !== next) return;
        const frame = readFrame(data);
        if (frame === null) return;
        if (frame.type === "HELLO" && typeof frame.serverTimeMs === "number" && Number.isFinite(frame.serverTimeMs)) {
          clockOffsetMs = frame.serverTimeMs - now();
        }
        options.onMessage?.(frame);
      },
      close: (code) => {
        if (socket !== next) return;
        socket = null;
        detach?.();
        detach = null;
        attemptRunning = false;
        stopHeartbeat();
        if (disposed || STOP_CODES.has(code)) {
          setPhase("closed");
          return;
        }
        scheduleRetry();
      },
      // The close that follows an error drives the retry.
      error: () => {},
    });
  }

  void run();

  return {
    send,
    get phase() {
      return phase;
    },
    get clockOffsetMs() {
      return clockOffsetMs;
    },
    wake() {
      if (disposed || phase === "open" || phase === "connecting") return;
      if (retryTimer !== null) clearTimeout(retryTimer);
      retryTimer = null;
      failures = 0;
      // An attempt already under way is not doubled: its outcome decides.
      if (attemptRunning) return;
      void run();
    },
    dispose() {
      disposed = true;
      attempt += 1;
      if (retryTimer !== null) clearTimeout(retryTimer);
      retryTimer = null;
      stopHeartbeat();
      const current = socket;
      socket = null;
      detach?.();
      detach = null;
      if (current !== null) closeSocket(current);
      setPhase("closed");
    },
  };
}
