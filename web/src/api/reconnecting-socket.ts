// A realtime socket that stays up: it opens through `connect`, beats while
// open, reconnects after a wait that grows with each failure in a row, and
// stops for good on a refusing close code. The channels on top speak their own
// protocol through `send` and the callbacks.

import { closeSocket, listenSocket, readFrame, writeFrame, type Frame, type RealtimeSocket } from "./realtime";

export type SocketPhase = "idle" | "connecting" | "reconnecting" | "open" | "closed";

export interface ReconnectingSocketOptions {
  connect: () => Promise<RealtimeSocket>;
  /** The wait before the next attempt after `failures` (1, 2, …) failed ones in a row. */
  backoffMs: (failures: number) => number;
  heartbeatMs: number;
  /** Close codes after which no attempt follows (the phase becomes "closed"). */
  stopCodes: ReadonlySet<number>;
  /** Called every `heartbeatMs` while open. */
  onHeartbeat: () => void;
  onPhase?: (phase: SocketPhase) => void;
  onOpen?: () => void;
  onFrame?: (frame: Frame) => void;
  /** Called when the open socket (or one being opened) closes, before the next attempt is planned. */
  onClose?: (code: number) => void;
}

export interface ReconnectingSocket {
  send(frame: Frame): boolean;
  readonly phase: SocketPhase;
  /** Tries again now (forgetting the failures) unless open or an attempt is under way. */
  wake(): void;
  /** No further attempt; the socket open now is closed (its close still reaches `onClose`). */
  halt(): void;
  /** Closes without calling back and stops for good. */
  dispose(): void;
}

export function createReconnectingSocket(options: ReconnectingSocketOptions): ReconnectingSocket {
  let phase: SocketPhase = "idle";
  let socket: RealtimeSocket | null = null;
  let detach: (() => void) | null = null;
  let failures = 0;
  let disposed = false;
  let halted = false;
  // Every attempt has a number; only the latest one's socket is kept. An
  // attempt runs from the call of `connect` until its socket opens or closes.
  let attempt = 0;
  let attemptRunning = false;
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let heartbeat: ReturnType<typeof setInterval> | null = null;

  function setPhase(next: SocketPhase): void {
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

  function cancelRetry(): void {
    if (retryTimer !== null) clearTimeout(retryTimer);
    retryTimer = null;
  }

  function scheduleRetry(): void {
    failures += 1;
    setPhase("reconnecting");
    retryTimer = setTimeout(() => {
      retryTimer = null;
      void run();
    }, options.backoffMs(failures));
  }

  async function run(): Promise<void> {
    if (disposed || halted) return;
    const mine = ++attempt;
    attemptRunning = true;
    setPhase(failures === 0 ? "connecting" : "reconnecting");
    let next: RealtimeSocket;
    try {
      next = await options.connect();
    } catch {
      if (mine !== attempt || disposed) return;
      attemptRunning = false;
      if (halted) setPhase("closed");
      else scheduleRetry();
      return;
    }
    if (mine !== attempt || disposed || halted) {
      closeSocket(next);
      if (mine === attempt && halted) {
        attemptRunning = false;
        setPhase("closed");
      }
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
          if (socket === next) options.onHeartbeat();
        }, options.heartbeatMs);
        options.onOpen?.();
      },
      message: (data) => {
        if (socket !== next) return;
        const frame = readFrame(data);
        if (frame !== null) options.onFrame?.(frame);
      },
      close: (code) => {
        if (socket !== next) return;
        socket = null;
        detach?.();
        detach = null;
        attemptRunning = false;
        stopHeartbeat();
        cancelRetry();
        options.onClose?.(code);
        if (disposed || halted || options.stopCodes.has(code)) {
          setPhase("closed");
          return;
        }
        scheduleRetry();
      },
      // The close that follows drives the retry.
      error: () => {
        if (socket === next) closeSocket(next);
      },
    });
  }

  void run();

  return {
    send,
    get phase() {
      return phase;
    },
    wake() {
      if (disposed || halted || phase === "open" || phase === "connecting") return;
      cancelRetry();
      failures = 0;
      // An attempt already under way is not doubled: its outcome decides.
      if (attemptRunning) return;
      void run();
    },
    halt() {
      halted = true;
      cancelRetry();
      if (socket !== null) closeSocket(socket);
      else if (!attemptRunning) setPhase("closed");
    },
    dispose() {
      disposed = true;
      attempt += 1;
      cancelRetry();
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
