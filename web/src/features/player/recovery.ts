// Playback failures: the error codes and their messages, the classifiers that
// turn statuses, failures, media errors and play() rejections into codes, and
// the decision between retrying, waiting for the network, skipping and
// stopping.

import { isSameTrack } from "./trackIds";

export const PLAYER_ERROR_MESSAGES = {
  unauthenticated: "Your session expired. Sign in again to keep listening.",
  forbidden: "This track is not available on your plan.",
  track_unavailable: "We could not find a playable source for this track.",
  rate_limited: "Too many requests. Playback will resume shortly.",
  gateway_unavailable: "Playback is temporarily unavailable. Trying again shortly.",
  network: "Can't reach Quorvane right now. Check your connection and try again.",
  offline: "You're offline. Reconnect to continue streaming.",
  timeout: "This song took too long to start.",
  decode: "This track could not be played on this device.",
  autoplay_blocked: "Press play to start listening.",
  unknown: "Something went wrong. Try again.",
} as const;

export type PlayerErrorCode = keyof typeof PLAYER_ERROR_MESSAGES;

const RETRYABLE: ReadonlySet<PlayerErrorCode> = new Set([
  "rate_limited",
  "gateway_unavailable",
  "network",
  "offline",
  "timeout",
  "unknown",
]);

const RETRY_THEN_SKIP: ReadonlySet<PlayerErrorCode> = new Set([
  "track_unavailable",
  "forbidden",
  "decode",
  "timeout",
  "unknown",
]);

const CONNECTION: ReadonlySet<PlayerErrorCode> = new Set(["network", "gateway_unavailable"]);

const HEALTH_CHECKED: ReadonlySet<PlayerErrorCode> = new Set([
  "network",
  "gateway_unavailable",
  "timeout",
  "track_unavailable",
  "unknown",
]);

export function isPlayerErrorCode(value: unknown): value is PlayerErrorCode {
  return typeof value === "string" && Object.prototype.hasOwnProperty.call(PLAYER_ERROR_MESSAGES, value);
}

export function isHealthChecked(code: PlayerErrorCode): boolean {
  return HEALTH_CHECKED.has(code);
}

export interface PlayerError {
  code: PlayerErrorCode;
  message: string;
  trackId: string | null;
  retryable: boolean;
  retryAfterSeconds: number | null;
  occurredAtMs: number;
}

export function playerError(
  code: PlayerErrorCode,
  trackId: string | null,
  retryAfterSeconds: number | null,
  now: number,
): PlayerError {
  return {
    code,
    message: PLAYER_ERROR_MESSAGES[code],
    trackId,
    retryable: RETRYABLE.has(code),
    retryAfterSeconds,
    occurredAtMs: now,
  };
}

/** The notice shown after a track that would not play was skipped. */
export function skipNotice(title: unknown, trackId: string | null, now: number): PlayerError {
  const name = typeof title === "string" ? title.trim() : "";
  return {
    code: "track_unavailable",
    message: name === "" ? "Skipped a song that would not play." : `Skipped "${name}": it would not play.`,
    trackId,
    retryable: false,
    retryAfterSeconds: null,
    occurredAtMs: now,
  };
}

// ---------------------------------------------------------------------------
// Classifiers

export function classifyStatusCode(status: number): PlayerErrorCode {
  if (status === 401) return "unauthenticated";
  if (status === 403) return "forbidden";
  if (status === 404 || status === 410) return "track_unavailable";
  if (status === 429) return "rate_limited";
  if (status >= 500) return "gateway_unavailable";
  return "unknown";
}

/** A thrown value or a failure record of the data layer. */
export function classifyFailure(value: unknown): PlayerErrorCode {
  if (typeof value !== "object" || value === null) return "unknown";
  const record = value as { status?: unknown; httpStatus?: unknown; name?: unknown; code?: unknown };
  const status =
    typeof record.status === "number" ? record.status : typeof record.httpStatus === "number" ? record.httpStatus : 0;
  if (status === 408) return "timeout";
  if (status > 0) return classifyStatusCode(status);
  if (record.name === "TimeoutError" || record.code === "timeout") return "timeout";
  if (record.name === "TypeError" || record.code === "network") return "network";
  return "unknown";
}

export function classifyMediaError(code: unknown): PlayerErrorCode {
  switch (code) {
    case 1:
      return "unknown";
    case 2:
      return "network";
    case 3:
      return "decode";
    case 4:
      return "track_unavailable";
    default:
      return "unknown";
  }
}

/** What a media element exposes to the rejection classifier. */
export interface MediaElementState {
  error: { code: number } | null;
  readyState: number;
}

/** The code a rejected play() stands for, or null when the rejection is ignored. */
export function classifyPlayRejection(element: MediaElementState | null, rejection: unknown): PlayerErrorCode | null {
  const name = typeof rejection === "object" && rejection !== null ? (rejection as { name?: unknown }).name : undefined;
  if (name === "NotAllowedError") return "autoplay_blocked";
  if (name === "AbortError" || name === "InvalidStateError") return null;
  if (element === null) return "unknown";
  if (element.error === null && element.readyState < 1) return null;
  return element.error !== null ? classifyMediaError(element.error.code) : "unknown";
}

// ---------------------------------------------------------------------------
// The decision

export interface RecoveryState {
  failedTrackId: string | null;
  failures: number;
  skipsInARow: number;
}

export const INITIAL_RECOVERY: RecoveryState = Object.freeze({ failedTrackId: null, failures: 0, skipsInARow: 0 });

export const RETRY_STEP_MS = 1000;
export const CONNECTION_RETRY_DELAYS_MS: readonly number[] = [2000, 6000];
export const STALL_TIMEOUT_MS = 12_000;
export const MAX_SKIPS_IN_A_ROW = 3;

/**
 * "wait" holds playback until the service can be reached again: for the device being offline (code
 * "offline"), or for a service that kept failing a connection-class request although its host answered
 * (the failing code, whose notice promises the retry that the hold keeps).
 */
export type RecoveryOutcome =
  | { kind: "wait"; state: RecoveryState; code: PlayerErrorCode }
  | { kind: "retry"; state: RecoveryState; delayMs: number }
  | { kind: "skip"; state: RecoveryState }
  | { kind: "stop"; state: RecoveryState };

export function isInitialRecovery(state: RecoveryState): boolean {
  return state.failedTrackId === null && state.failures === 0 && state.skipsInARow === 0;
}

/** What to do about a failure of track `trackId`, given the recovery bookkeeping so far. */
export function recoveryDecision(
  state: RecoveryState,
  trackId: string,
  code: PlayerErrorCode,
  canSkip: boolean,
  online: boolean,
): RecoveryOutcome {
  const failures = isSameTrack(state.failedTrackId, trackId) ? state.failures + 1 : 1;
  if (!online || code === "offline") {
    return {
      kind: "wait",
      code: "offline",
      state: { failedTrackId: trackId, failures: 0, skipsInARow: state.skipsInARow },
    };
  }
  if (CONNECTION.has(code)) {
    const delayMs = CONNECTION_RETRY_DELAYS_MS[failures - 1];
    // Past its retries the track waits for the service to answer again. The count is kept: once the hold
    // is released, another such failure waits again at once, so a service that stays down is asked only
    // as often as the connectivity monitor probes it, never in a loop of its own.
    if (delayMs === undefined) return { kind: "wait", code, state: { ...state, failedTrackId: trackId, failures } };
    return { kind: "retry", delayMs, state: { ...state, failedTrackId: trackId, failures } };
  }
  if (RETRY_THEN_SKIP.has(code)) {
    if (failures <= 1) {
      return { kind: "retry", delayMs: RETRY_STEP_MS * failures, state: { ...state, failedTrackId: trackId, failures } };
    }
    if (!canSkip || state.skipsInARow >= MAX_SKIPS_IN_A_ROW) return { kind: "stop", state: { ...INITIAL_RECOVERY } };
    return { kind: "skip", state: { failedTrackId: null, failures: 0, skipsInARow: state.skipsInARow + 1 } };
  }
  return { kind: "stop", state: { ...INITIAL_RECOVERY } };
}
