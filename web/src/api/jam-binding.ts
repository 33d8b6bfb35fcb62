// The Jam binding: what the player holds about the room it follows. Built by
// the Jam channel from the service's frames and read by the player, so it sits
// with the data layer that both use.

export type JamRole = "host" | "cohost" | "guest";
export type JamShuffle = "off" | "normal" | "smart";
export type JamRepeat = "off" | "context" | "track";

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
  shuffle: JamShuffle;
  repeatMode: JamRepeat;
  sessionSignature: string;
  isPlaying: boolean;
  positionMsAtAnchor: number;
  anchorServerTimeMs: number;
  sequence: number;
  connected: boolean;
}

/** What the service answers when a room is created, joined or found active. */
export interface JamSeedLike {
  sessionId: string;
  role: JamRole;
  playbackMode: "local" | "remote";
  canControlPlayback: boolean;
  canAddToQueue: boolean;
}

/** A track id in its bare form: trimmed, only the part after the last ":". */
export function bareTrackId(id: string): string {
  const trimmed = id.trim();
  return trimmed.slice(trimmed.lastIndexOf(":") + 1);
}

/** The signature of a playback state: equal for the same track, index, modes and queue. */
export function sessionSignature(
  trackId: string | null,
  queueIndex: number,
  shuffle: string,
  repeatMode: string,
  queue: readonly string[],
): string {
  return [trackId === null ? "" : bareTrackId(trackId), String(queueIndex), shuffle, repeatMode, queue.map(bareTrackId).join(",")].join("|");
}

/** A binding for a room just created, joined or found: not yet connected, nothing known of its playback. */
export function bindingFromSeed(seed: JamSeedLike, now: number): JamBinding {
  return {
    sessionId: seed.sessionId,
    role: seed.role,
    playbackMode: seed.playbackMode,
    canControlPlayback: seed.canControlPlayback,
    canAddToQueue: seed.canAddToQueue,
    trackId: null,
    queue: [],
    queueIndex: -1,
    currentQueueItemId: null,
    shuffle: "off",
    repeatMode: "off",
    sessionSignature: "",
    isPlaying: false,
    positionMsAtAnchor: 0,
    anchorServerTimeMs: now,
    sequence: 0,
    connected: false,
  };
}

/** The room's position at service time `serverNowMs`, within 0..duration (no upper bound when the duration is 0). */
export function projectJamPosition(
  positionMsAtAnchor: number,
  anchorServerTimeMs: number,
  isPlaying: boolean,
  serverNowMs: number,
  durationMs: number,
): number {
  const position = positionMsAtAnchor + (isPlaying ? Math.max(0, serverNowMs - anchorServerTimeMs) : 0);
  return Math.max(0, durationMs > 0 ? Math.min(position, durationMs) : position);
}
