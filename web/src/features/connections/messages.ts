// What the user reads when an account connection or a Discord change fails.
// Reasons come from links any program can open and from the service: they only
// ever select a text of these tables, unknown ones take the default.

import type { Failure } from "../../api/client";

function pick(table: Readonly<Record<string, string>>, reason: string | null | undefined, fallback: string): string {
  return reason != null && Object.hasOwn(table, reason) ? table[reason]! : fallback;
}

const CONNECTION_FAILURES: Readonly<Record<string, string>> = {
  not_configured: "That connection isn't available right now.",
  denied: "The connection was cancelled.",
  insufficient_scope: "Permission was not granted. Connect again and approve every requested permission.",
  provider_error: "The provider could not complete the connection. Try again.",
  invalid_state: "That connection expired. Start again from here.",
  already_linked: "That account is already connected to another Quorvane account.",
  rate_limited: "Too many connection attempts. Wait a few minutes and try again.",
  authorization_expired: "The authorization expired. Try again.",
  account_not_allowed: "Spotify hasn't enabled Quorvane for this Spotify account yet.",
  connect_failed: "We could not finish the connection. Try again shortly.",
};

/** The message of a failed connection; a reason outside the table reads as "connect_failed". */
export function connectionFailure(reason: string | null | undefined): string {
  return pick(CONNECTION_FAILURES, reason, CONNECTION_FAILURES.connect_failed!);
}

/** The reason of a failed service request: its details.reason when present, else its code. */
export function failureReason(failure: Failure): string {
  const reason = failure.details?.reason;
  return reason !== undefined ? String(reason) : failure.code;
}

const DISCORD_FLASH: Readonly<Record<string, string>> = {
  not_configured: "Discord sharing isn't available right now.",
  denied: "Discord connection was cancelled.",
  insufficient_scope:
    "Discord didn't grant permission to share your activity. Connect again and approve every requested permission.",
  provider_error: "Discord couldn't complete the connection. Try again.",
  invalid_state: "That Discord connection expired. Start again from here.",
  already_linked: "That Discord account is already connected to another Quorvane account.",
  rate_limited: "Too many connection attempts. Wait a few minutes and try again.",
  connect_failed: "We couldn't connect Discord. Try again shortly.",
};

export const DISCORD_CONNECTED_FLASH = "Discord connected. Your listening activity will now show up in real time.";

/** The toast of a Discord callback that carried an error. */
export function discordFlashMessage(reason: string): string {
  return pick(DISCORD_FLASH, reason, DISCORD_FLASH.connect_failed!);
}

const TOO_QUICK = "You're changing this too quickly. Try again in a moment.";

/** The toast of a failed change of the sharing switch (null: it threw). */
export function sharingFailure(reason: string | null): string {
  return pick(
    { unauthenticated: "Your session expired. Sign in again to change Discord sharing.", rate_limited: TOO_QUICK },
    reason,
    "We couldn't update Discord sharing. Try again.",
  );
}

/** The toast of a failed disconnect (null: it threw). */
export function disconnectFailure(reason: string | null): string {
  return pick(
    { unauthenticated: "Your session expired. Sign in again to disconnect Discord.", rate_limited: TOO_QUICK },
    reason,
    "We couldn't disconnect Discord. Try again.",
  );
}
