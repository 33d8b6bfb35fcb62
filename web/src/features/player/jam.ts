// The player's side of a Jam room. The binding's shape is fixed here; what a
// binding does with the player's intents and how remote state is applied is
// filled in by the Jam channel (installJamHooks).

export type JamRole = "host" | "cohost" | "guest";

export interface JamBinding {
  sessionId: string;
  role: JamRole;
  playbackMode: "local" | "remote";
  canControlPlayback: boolean;
  canAddToQueue: boolean;
  trackId: string | null;
  queue: string[];
  queueIndex: number;
  currentQueueItemId: string | null;
  shuffle: "off" | "normal" | "smart";
  repeatMode: "off" | "context" | "track";
  sessionSignature: string;
  isPlaying: boolean;
  positionMsAtAnchor: number;
  anchorServerTimeMs: number;
  sequence: number;
  connected: boolean;
}

/** A command the player hands to the Jam binding after changing its own state. */
export type JamIntent =
  | { type: "PLAY"; positionMs: number; trackId?: string; durationMs?: number }
  | { type: "PAUSE"; positionMs: number }
  | { type: "SEEK"; positionMs: number }
  | { type: "QUEUE_ADD"; trackId: string };

/** What one clock-following step reaches of the engine. */
export interface JamClockTarget {
  /** The active media element, or null. */
  element: { currentTime: number; readonly readyState: number; playbackRate: number } | null;
  /** Seeks through the engine. */
  seek(ms: number): void;
}

export interface JamHooks {
  broadcastJamIntent(intent: JamIntent): void;
  withRemoteApply<T>(run: () => T): T;
  /** One step of following the room's position; the playback controller runs it every second while bound. */
  followJamClock?(target: JamClockTarget): void;
}

const idleHooks: JamHooks = {
  broadcastJamIntent: () => {},
  withRemoteApply: (run) => run(),
};

/** The interval of the clock-following steps. */
export const JAM_CLOCK_STEP_MS = 1000;

let hooks: JamHooks = idleHooks;

/** Installs the Jam channel's hooks; null restores the idle ones. */
export function installJamHooks(next: JamHooks | null): void {
  hooks = next ?? idleHooks;
}

export function broadcastJamIntent(intent: JamIntent): void {
  hooks.broadcastJamIntent(intent);
}

export function withRemoteApply<T>(run: () => T): T {
  return hooks.withRemoteApply(run);
}

export function followJamClock(target: JamClockTarget): void {
  hooks.followJamClock?.(target);
}
