// The player's side of a Jam room: the binding's store actions, the checks
// that turn the player's own permitted actions into room commands, the echo
// guards (remote-apply depth, the 1,200 ms local-intent grace, the last
// applied signature), clock following and silence in "remote" mode.

import type { Track } from "../../api/contracts";
import {
  bareTrackId,
  projectJamPosition,
  sessionSignature,
  type JamBinding,
  type JamRole,
} from "../../api/jam-binding";
import { playerError, type PlayerErrorCode } from "./recovery";
import type { JamIntent, PlayerFields, PlayerStore, QueueItem } from "./store";
import { isSameTrack } from "./trackIds";

export type { JamBinding, JamIntent, JamRole };

/** A command as the room receives it: the intent with the room and a fresh command id. */
export type JamCommand = JamIntent & { jamSessionId: string; commandId: string };

export interface JamHooks {
  broadcastJamIntent(intent: JamIntent): void;
  withRemoteApply<T>(run: () => T): T;
}

const idleHooks: JamHooks = {
  broadcastJamIntent: () => {},
  withRemoteApply: (run) => run(),
};

let hooks: JamHooks = idleHooks;

/** Installs the binding's hooks; null restores the idle ones. */
export function installJamHooks(next: JamHooks | null): void {
  hooks = next ?? idleHooks;
}

export function broadcastJamIntent(intent: JamIntent): void {
  hooks.broadcastJamIntent(intent);
}

export function withRemoteApply<T>(run: () => T): T {
  return hooks.withRemoteApply(run);
}

export const LOCAL_INTENT_GRACE_MS = 1200;
const MAX_SYNC_TRACKS = 200;
const RATE_EPSILON = 0.0001;
const HOST_CONTROLS_PLAYBACK = "The Jam host controls playback";

/** The part of a media element clock following reads and steers. */
export interface FollowedElement {
  currentTime: number;
  playbackRate: number;
  readonly readyState: number;
}

export type FollowStep = "skip" | "seek" | "rate" | "hold";

export interface JamBindingDeps {
  now: () => number;
  uuid: () => string;
  random: () => number;
}

export interface JamBindingApi {
  hooks: JamHooks;
  bindJam(binding: JamBinding): void;
  applyJamState(binding: JamBinding): void;
  applyRemoteTrack(track: Track): void;
  applyRemoteQueue(tracks: readonly Track[], queueIndex: number): void;
  applyJamDisconnected(): void;
  leaveJam(): void;
  setClockOffset(ms: number): void;
  /** Registers the function that sends commands into the room; returns its removal. */
  registerJamTransport(send: (command: JamCommand) => void): () => void;
  sendJamCommand(command: JamCommand): boolean;
  /**
   * Sends the controller's whole playback state when it differs from the room's and from what was taken from
   * it; `seeding` (a host's first state for its room) only compares with the room's.
   */
  syncJamSession(seeding?: boolean): void;
  /** The player's state as a session signature. */
  playerSignature(): string;
  /** Shows a room error without touching playback or recovery. */
  showRoomError(code: "rate_limited" | "unauthenticated" | "forbidden", retryAfterSeconds: number | null): void;
  /** One step of following the room's clock on the active element. */
  followClock(element: FollowedElement | null, seek: (ms: number) => void): FollowStep;
  /** Whether the local-intent grace is active. */
  inGrace(): boolean;
}

export function signatureOf(state: PlayerFields): string {
  return sessionSignature(
    state.nowPlaying?.id ?? null,
    state.queueIndex,
    state.shuffle,
    state.repeatMode,
    state.queue.map((item) => item.track.id),
  );
}

export function createJamBinding(store: PlayerStore, deps: Partial<JamBindingDeps> = {}): JamBindingApi {
  const now = deps.now ?? Date.now;
  const random = deps.random ?? Math.random;
  const uuid = deps.uuid ?? (() => globalThis.crypto.randomUUID());
  let depth = 0;
  let localIntentAt = 0;
  let lastAppliedSignature: string | null = null;
  let transport: ((command: JamCommand) => void) | null = null;
  let uidCounter = 0;
  /** The notice the room put up last (its refusal as it closed, a refused command). */
  let roomError: PlayerFields["error"] = null;

  const get = () => store.getState();

  function guarded<T>(run: () => T): T {
    depth += 1;
    try {
      return run();
    } finally {
      depth -= 1;
    }
  }

  function inGrace(): boolean {
    return localIntentAt !== 0 && now() - localIntentAt < LOCAL_INTENT_GRACE_MS;
  }

  function serverNow(): number {
    return now() + get().clockOffsetMs;
  }

  function roomPosition(jam: JamBinding, durationMs: number): number {
    return projectJamPosition(jam.positionMsAtAnchor, jam.anchorServerTimeMs, jam.isPlaying, serverNow(), durationMs);
  }

  function recordApplied(): void {
    lastAppliedSignature = signatureOf(get());
  }

  function jamItem(track: Track): QueueItem {
    uidCounter += 1;
    return { uid: `j${uidCounter.toString(36)}${random().toString(36).slice(2, 8)}`, track, addedByUserId: null, source: "jam" };
  }

  /** Switches the player to the entry at `index` of `queue`, starting where the room is when it is the room's track. */
  function switchTo(jam: JamBinding, queue: QueueItem[], index: number): void {
    const state = get();
    const track = queue[index]!.track;
    const start = isSameTrack(track.id, jam.trackId) ? roomPosition(jam, track.durationMs) : 0;
    store.setState({
      nowPlaying: track,
      queue,
      queueIndex: index,
      duration: track.durationMs,
      buffered: 0,
      progress: start,
      pendingSeekMs: start,
      seekNonce: state.seekNonce + 1,
      // The room decides whether the new track plays.
      isPlaying: jam.isPlaying,
      status: "loading",
      error: null,
      loadNonce: state.loadNonce + 1,
      immediateFade: true,
    });
  }

  function sendJamCommand(command: JamCommand): boolean {
    if (transport === null) return false;
    transport(command);
    return true;
  }

  function broadcast(intent: JamIntent): void {
    const jam = get().jam;
    if (jam === null || depth > 0 || !jam.connected) return;
    const allowed = intent.type === "QUEUE_ADD" ? jam.canAddToQueue : jam.canControlPlayback;
    if (!allowed) return;
    if (sendJamCommand({ ...intent, jamSessionId: jam.sessionId, commandId: uuid() })) localIntentAt = now();
  }

  return {
    hooks: { broadcastJamIntent: broadcast, withRemoteApply: guarded },
    inGrace,
    sendJamCommand,
    registerJamTransport(send) {
      transport = send;
      return () => {
        if (transport === send) transport = null;
      };
    },
    playerSignature: () => signatureOf(get()),

    bindJam(binding) {
      guarded(() => {
        const present = get().jam;
        if (present !== null && present.sessionId === binding.sessionId) return;
        store.setState({ jam: binding });
      });
    },

    applyJamState(binding) {
      guarded(() => {
        const state = get();
        const present = state.jam;
        if (present !== null && present.sessionId === binding.sessionId && present.sequence > binding.sequence) {
          store.setState({ jam: { ...present, connected: binding.connected } });
          return;
        }
        if (binding.trackId !== null && !isSameTrack(binding.trackId, state.nowPlaying?.id ?? null)) {
          store.setState({ jam: binding, shuffle: binding.shuffle, repeatMode: binding.repeatMode });
          return;
        }
        // An empty room has no playback to follow: the host's own becomes the room's (the binder sends it
        // once connected), so a host who starts a Jam mid-song is neither paused nor taken back to the start.
        if (binding.role === "host" && binding.trackId === null && binding.queue.length === 0 && state.nowPlaying !== null) {
          store.setState({ jam: binding });
          return;
        }
        if (inGrace()) {
          store.setState({ jam: binding });
          return;
        }
        const target = roomPosition(binding, state.duration);
        const tolerance = binding.isPlaying ? 250 : 120;
        const patch: Partial<PlayerFields> = {
          jam: binding,
          isPlaying: binding.isPlaying,
          status: binding.isPlaying ? "playing" : "paused",
          shuffle: binding.shuffle,
          repeatMode: binding.repeatMode,
        };
        if (!state.isScrubbing && Math.abs(target - state.progress) > tolerance) {
          patch.progress = target;
          patch.pendingSeekMs = target;
          patch.seekNonce = state.seekNonce + 1;
        }
        store.setState(patch);
        recordApplied();
      });
    },

    applyRemoteTrack(track) {
      guarded(() => {
        const state = get();
        const jam = state.jam;
        if (jam === null || isSameTrack(track.id, state.nowPlaying?.id ?? null)) return;
        let queue = state.queue;
        let index = queue.findIndex((item) => isSameTrack(item.track.id, track.id));
        if (index < 0) {
          queue = [...queue, jamItem(track)];
          index = queue.length - 1;
        }
        switchTo(jam, queue, index);
        recordApplied();
      });
    },

    applyRemoteQueue(tracks, queueIndex) {
      guarded(() => {
        const state = get();
        const jam = state.jam;
        if (jam === null || tracks.length === 0) return;
        const queue = tracks.map(jamItem);
        const index = Number.isInteger(queueIndex) && queueIndex >= 0 && queueIndex < queue.length ? queueIndex : 0;
        if (isSameTrack(queue[index]!.track.id, state.nowPlaying?.id ?? null)) store.setState({ queue, queueIndex: index });
        else switchTo(jam, queue, index);
        recordApplied();
      });
    },

    applyJamDisconnected() {
      const jam = get().jam;
      if (jam !== null && jam.connected) store.setState({ jam: { ...jam, connected: false } });
    },

    leaveJam() {
      const state = get();
      // Joined to listen on the host's speaker, the user heard nothing from this computer: the silent
      // copy that kept in step must not become audible mid-song as the room goes. It is paused first,
      // while still silent (no command: pausing here is not the room's business), and is not resumed
      // by a connection that comes back either.
      const hold = state.networkHold;
      if (state.jam?.playbackMode === "remote" && (state.isPlaying || hold?.resume === true)) {
        store.setState({
          isPlaying: false,
          ...(state.isPlaying ? { status: "paused" as const } : {}),
          networkHold: hold === null ? null : { ...hold, resume: false },
        });
      }
      // Out of the room, its notice no longer holds: a room ended by its host closes the host's socket
      // too, often before the end is answered, and "The Jam host controls playback" would stay.
      const error = get().error;
      store.setState({ jam: null, ...(error !== null && error === roomError ? { error: null } : {}) });
      roomError = null;
    },

    setClockOffset(ms) {
      if (Number.isFinite(ms)) store.setState({ clockOffsetMs: ms });
    },

    syncJamSession(seeding = false) {
      const state = get();
      const jam = state.jam;
      if (jam === null || !jam.connected || !jam.canControlPlayback) return;
      const signature = signatureOf(state);
      // Applying the room's first state records the host's own playback as applied: seeding must not skip it.
      if (signature === jam.sessionSignature || (!seeding && signature === lastAppliedSignature)) return;
      const track = state.nowPlaying;
      broadcast({
        type: "SESSION_SYNC",
        trackId: track === null ? null : bareTrackId(track.id),
        durationMs: Math.max(0, Math.round(track !== null ? track.durationMs : state.duration)),
        positionMs: Math.max(0, Math.round(state.progress)),
        isPlaying: state.isPlaying,
        trackIds: state.queue
          .map((item) => bareTrackId(item.track.id))
          .filter((id) => id !== "")
          .slice(0, MAX_SYNC_TRACKS),
        queueIndex: state.queueIndex,
        shuffle: state.shuffle,
        repeatMode: state.repeatMode,
      });
    },

    showRoomError(code, retryAfterSeconds) {
      const state = get();
      const error = playerError(code as PlayerErrorCode, state.nowPlaying?.id ?? null, retryAfterSeconds, now());
      roomError = code === "forbidden" ? { ...error, message: HOST_CONTROLS_PLAYBACK } : error;
      store.setState({ error: roomError });
    },

    followClock(element, seek) {
      const state = get();
      const jam = state.jam;
      if (element === null) return "skip";
      const setRate = (rate: number) => {
        if (Math.abs(element.playbackRate - rate) > RATE_EPSILON) element.playbackRate = rate;
      };
      // Out of the room, or cut off from its clock: a nudge towards it must not go on playing the song fast or slow.
      if (jam === null || !jam.connected) {
        setRate(1);
        return "skip";
      }
      if (state.isScrubbing || element.readyState < 1 || inGrace()) return "skip";
      if (jam.trackId === null || !isSameTrack(jam.trackId, state.nowPlaying?.id ?? null)) {
        setRate(1);
        return "skip";
      }
      const room = roomPosition(jam, state.duration);
      const diff = room - Math.round(element.currentTime * 1000);
      const seekTo = () => {
        seek(room);
        setRate(1);
        return "seek" as const;
      };
      if (!jam.isPlaying) {
        if (Math.abs(diff) > 120) return seekTo();
        setRate(1);
        return "hold";
      }
      if (Math.abs(diff) >= 1500) return seekTo();
      if (Math.abs(diff) >= 250) {
        setRate(Math.round(Math.min(1.03, Math.max(0.97, 1 + diff / 4000)) * 10_000) / 10_000);
        return "rate";
      }
      setRate(1);
      return "hold";
    },
  };
}

/** The part of the engine clock following uses. */
export interface FollowedEngine {
  getActiveAudio(): unknown;
  seek(ms: number): void;
}

export const CLOCK_FOLLOW_MS = 1000;

/**
 * Follows the room's clock on the engine's active element once a second
 * (the playback controller keeps the output silent in "remote" mode); returns the stop.
 */
export function startJamFollowing(binding: JamBindingApi, engine: FollowedEngine): () => void {
  const timer = setInterval(() => {
    binding.followClock((engine.getActiveAudio() as FollowedElement | null) ?? null, (ms) => engine.seek(ms));
  }, CLOCK_FOLLOW_MS);
  return () => clearInterval(timer);
}
