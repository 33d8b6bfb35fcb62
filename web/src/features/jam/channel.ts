// The Jam room's protocol on the reconnecting socket: frames, sequence numbers
// and gap repair, commands kept until acknowledged and replayed after a
// reconnect, and the estimate of the service clock.

import type { Frame, RealtimeSocket } from "../../api/realtime";
import { createReconnectingSocket, type SocketPhase } from "../../api/reconnecting-socket";
import { sessionSignature, type JamBinding, type JamRepeat as RepeatMode, type JamRole, type JamShuffle as ShuffleMode } from "../../api/jam-binding";

export type JamPhase = SocketPhase;
export type RoomErrorCode = "rate_limited" | "unauthenticated" | "forbidden";

export const JAM_HEARTBEAT_MS = 15_000;
export const MAX_PENDING = 32;
/** An unanswered heartbeat is forgotten after this long. */
export const HEARTBEAT_MEMORY_MS = 60_000;
const CLOCK_SAMPLES = 8;
const COMMAND_TYPES: ReadonlySet<string> = new Set(["PLAY", "PAUSE", "SEEK", "SKIP", "QUEUE_ADD", "SESSION_SYNC", "SKIP_VOTE"]);
/** Close codes with which the service refuses the credentials or the room: no reconnect. */
const STOP_CODES: ReadonlySet<number> = new Set([4401, 4403]);
const SHUFFLES: readonly string[] = ["off", "normal", "smart"];
const REPEATS: readonly string[] = ["off", "context", "track"];

export interface JamChannelHandlers {
  applyJamState(binding: JamBinding): void;
  applyJamDisconnected(): void;
  setClockOffset(ms: number): void;
  reportError(code: RoomErrorCode, retryAfterSeconds: number | null): void;
  readBinding(): JamBinding | null;
  onPhaseChange?(phase: JamPhase): void;
}

export interface JamChannelOptions {
  connect: () => Promise<RealtimeSocket>;
  jamSessionId: string;
  role: JamRole;
  playbackMode: "local" | "remote";
  now?: () => number;
  random?: () => number;
  /** A version-4 UUID for a command that has none. */
  uuid?: () => string;
  handlers: JamChannelHandlers;
}

export interface JamChannel {
  send(message: Frame): void;
  dispose(): void;
  readonly phase: JamPhase;
  readonly clockOffsetMs: number;
}

interface ClockSample {
  requestSentAtMs: number;
  serverTimeMs: number;
  responseReceivedAtMs: number;
}

/** The wait before attempt `n` (1, 2, …): 500 ms doubling to 15 s, plus 0 to 249 ms. */
export function jamBackoffMs(n: number, random: number): number {
  return Math.min(15_000, 500 * 2 ** (n - 1)) + Math.floor(random * 250);
}

/** The clock offset of the samples: the median offset of the fastest half. */
export function estimateClockOffset(samples: readonly ClockSample[]): number {
  const delay = (s: ClockSample) => Math.max(0, s.responseReceivedAtMs - s.requestSentAtMs);
  const offset = (s: ClockSample) => s.serverTimeMs - (s.requestSentAtMs + s.responseReceivedAtMs) / 2;
  const fastest = [...samples].sort((a, b) => delay(a) - delay(b)).slice(0, Math.max(1, Math.ceil(samples.length / 2)));
  const offsets = fastest.map(offset).sort((a, b) => a - b);
  const middle = Math.floor(offsets.length / 2);
  return offsets.length % 2 === 1 ? offsets[middle]! : (offsets[middle - 1]! + offsets[middle]!) / 2;
}

let commandCounter = 0;

const isNumber = (v: unknown): v is number => typeof v === "number" && Number.isFinite(v);
const texts = (v: unknown[]): string[] => v.filter((x): x is string => typeof x === "string");
const isObject = (v: unknown): v is Frame => v !== null && typeof v === "object" && !Array.isArray(v);

function fallbackUuid(random: () => number): string {
  const hex = () => Math.floor(random() * 16).toString(16);
  return "xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx".replace(/[xy]/g, (c) => (c === "x" ? hex() : ((Math.floor(random() * 4) + 8).toString(16))));
}

export function createJamChannel(options: JamChannelOptions): JamChannel {
  const now = options.now ?? Date.now;
  const random = options.random ?? Math.random;
  const uuid = options.uuid ?? (() => globalThis.crypto?.randomUUID?.() ?? fallbackUuid(random));
  const { handlers, jamSessionId } = options;

  let lastAppliedSequence = 0;
  const pending = new Map<string, Frame>();
  const heartbeats = new Map<string, number>();
  let samples: ClockSample[] = [];
  let clockOffsetMs = 0;
  let revoked = false;

  function write(frame: Frame): boolean {
    return socket.send(frame);
  }

  function newCid(): string {
    // The process counter keeps two commands of one millisecond apart.
    commandCounter += 1;
    return `c${now().toString(36)}${Math.floor(random() * 1e6).toString(36)}${commandCounter.toString(36)}`;
  }

  function sync(): void {
    write({ type: "SYNC", cid: newCid(), jamSessionId, lastAppliedSequence });
  }

  function addSample(sample: ClockSample): void {
    samples = [...samples, sample].slice(-CLOCK_SAMPLES);
    clockOffsetMs = estimateClockOffset(samples);
    handlers.setClockOffset(clockOffsetMs);
  }

  function applyState(state: Frame): void {
    const sequence = isNumber(state.sequence) ? state.sequence : 0;
    lastAppliedSequence = sequence;
    const role = options.role;
    const leader = role === "host" || role === "cohost";
    const queue = Array.isArray(state.queue) ? texts(state.queue) : [];
    const trackId = typeof state.currentTrackId === "string" ? state.currentTrackId : null;
    const queueIndex = isNumber(state.queueIndex) ? state.queueIndex : -1;
    const shuffle = (SHUFFLES.includes(state.shuffle as string) ? state.shuffle : "off") as ShuffleMode;
    const repeatMode = (REPEATS.includes(state.repeatMode as string) ? state.repeatMode : "off") as RepeatMode;
    handlers.applyJamState({
      sessionId: typeof state.jamSessionId === "string" ? state.jamSessionId : jamSessionId,
      role,
      playbackMode: options.playbackMode,
      canControlPlayback: leader || state.guestsCanControlPlayback === true,
      canAddToQueue: leader || state.guestsCanAddToQueue === true,
      trackId,
      queue,
      queueIndex,
      currentQueueItemId: typeof state.currentQueueItemId === "string" ? state.currentQueueItemId : null,
      shuffle,
      repeatMode,
      sessionSignature: sessionSignature(trackId, queueIndex, shuffle, repeatMode, queue),
      isPlaying: state.isPlaying === true,
      positionMsAtAnchor: isNumber(state.positionMs) ? state.positionMs : 0,
      anchorServerTimeMs: isNumber(state.serverTimeMs) ? state.serverTimeMs : now(),
      sequence,
      connected: true,
    });
  }

  function applyEvent(sequence: number, payload: Frame): void {
    if (sequence > lastAppliedSequence + 1) {
      sync();
      return;
    }
    lastAppliedSequence = Math.max(lastAppliedSequence, sequence);
    const current = handlers.readBinding();
    if (current === null) return;
    const leader = current.role === "host" || current.role === "cohost";
    if (isObject(payload.settings)) {
      handlers.applyJamState({
        ...current,
        canControlPlayback: leader || payload.settings.guestsCanControlPlayback === true,
        canAddToQueue: leader || payload.settings.guestsCanAddToQueue === true,
        sequence,
        connected: true,
      });
      return;
    }
    const next: JamBinding = { ...current, sequence, connected: true };
    if (Array.isArray(payload.trackIds)) next.queue = texts(payload.trackIds);
    if (isNumber(payload.queueIndex)) next.queueIndex = payload.queueIndex;
    if (SHUFFLES.includes(payload.shuffle as string)) next.shuffle = payload.shuffle as ShuffleMode;
    if (REPEATS.includes(payload.repeatMode as string)) next.repeatMode = payload.repeatMode as RepeatMode;
    if (isObject(payload.state)) {
      const s = payload.state;
      if (typeof s.trackId === "string") next.trackId = s.trackId;
      if (typeof s.isPlaying === "boolean") next.isPlaying = s.isPlaying;
      if (isNumber(s.positionMsAtAnchor)) next.positionMsAtAnchor = s.positionMsAtAnchor;
      if (isNumber(s.anchorServerTimeMs)) next.anchorServerTimeMs = s.anchorServerTimeMs;
    }
    next.sessionSignature = sessionSignature(next.trackId, next.queueIndex, next.shuffle, next.repeatMode, next.queue);
    handlers.applyJamState(next);
  }

  function stop(code: RoomErrorCode): void {
    revoked = true;
    handlers.reportError(code, null);
    socket.halt();
  }

  function receive(frame: Frame): void {
    switch (frame.type) {
      case "HELLO": {
        // A hello without the service time gives no sample: a made-up one would drag the estimate.
        if (isNumber(frame.serverTimeMs)) {
          const at = now();
          addSample({ requestSentAtMs: at, serverTimeMs: frame.serverTimeMs, responseReceivedAtMs: at });
        }
        sync();
        return;
      }
      case "PONG": {
        if (typeof frame.cid !== "string") return;
        const sentAt = heartbeats.get(frame.cid);
        if (sentAt === undefined) return;
        heartbeats.delete(frame.cid);
        if (isNumber(frame.serverTimeMs)) addSample({ requestSentAtMs: sentAt, serverTimeMs: frame.serverTimeMs, responseReceivedAtMs: now() });
        return;
      }
      case "JAM_STATE":
        // A frame never switches rooms.
        if (!isObject(frame.state)) return;
        if (frame.state.jamSessionId !== undefined && frame.state.jamSessionId !== jamSessionId) return;
        applyState(frame.state);
        return;
      case "JAM_EVENT":
        if (!Number.isSafeInteger(frame.sequence) || (frame.sequence as number) < 0 || !isObject(frame.payload)) {
          sync();
          return;
        }
        applyEvent(frame.sequence as number, frame.payload);
        return;
      case "JAM_RESYNC_REQUIRED":
        lastAppliedSequence = 0;
        sync();
        return;
      case "SESSION_REVOKED": {
        stop("unauthenticated");
        return;
      }
      case "ACK":
        if (typeof frame.cid === "string") pending.delete(frame.cid);
        return;
      case "ERROR": {
        const known = typeof frame.cid === "string" && pending.delete(frame.cid);
        if (!known) return;
        if (frame.code === "rate_limited") handlers.reportError("rate_limited", isNumber(frame.retryAfterSeconds) ? frame.retryAfterSeconds : null);
        else if (frame.code === "unauthenticated" || frame.code === "forbidden") handlers.reportError(frame.code, null);
        return;
      }
      default:
    }
  }

  function heartbeat(): void {
    const at = now();
    for (const [id, sentAt] of heartbeats) if (at - sentAt > HEARTBEAT_MEMORY_MS) heartbeats.delete(id);
    commandCounter += 1;
    const id = `hb${at.toString(36)}${commandCounter.toString(36)}`;
    heartbeats.set(id, at);
    write({ type: "HEARTBEAT", cid: id });
  }

  const socket = createReconnectingSocket({
    connect: options.connect,
    backoffMs: (failures) => jamBackoffMs(failures, random()),
    heartbeatMs: JAM_HEARTBEAT_MS,
    stopCodes: STOP_CODES,
    onHeartbeat: heartbeat,
    onPhase: (phase) => handlers.onPhaseChange?.(phase),
    onOpen: () => {
      write({ type: "JAM_JOIN", cid: newCid(), jamSessionId, lastAppliedSequence });
      for (const frame of pending.values()) write(frame);
    },
    onFrame: receive,
    onClose: (code) => {
      if (!revoked && STOP_CODES.has(code)) stop(code === 4401 ? "unauthenticated" : "forbidden");
      handlers.applyJamDisconnected();
    },
  });

  return {
    send(message) {
      const frame: Frame = { ...message, cid: newCid() };
      if (typeof frame.type === "string" && COMMAND_TYPES.has(frame.type)) {
        if (typeof frame.commandId !== "string") frame.commandId = uuid();
        if (pending.size >= MAX_PENDING) pending.delete(pending.keys().next().value!);
        pending.set(frame.cid as string, frame);
      }
      write(frame);
    },
    dispose: socket.dispose,
    get phase() {
      return socket.phase;
    },
    get clockOffsetMs() {
      return clockOffsetMs;
    },
  };
}
