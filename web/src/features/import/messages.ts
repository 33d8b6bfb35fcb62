// What the import screen says when something fails. A reason selects a text of
// these tables and nothing else; a reason outside them takes the table's default.

import type { Failure } from "../../api/client";

export const KNOWN_REASONS = [
  "unauthenticated",
  "not_connected",
  "rate_limited",
  "invalid_input",
  "not_found",
  "conflict",
  "short_link",
  "unsupported_link",
  "too_many_tracks",
  "invalid_profile",
  "profile_not_allowed",
  "not_configured",
] as const;
export type ImportReason = (typeof KNOWN_REASONS)[number] | "internal_error";

function isKnown(reason: unknown): reason is ImportReason {
  return typeof reason === "string" && (KNOWN_REASONS as readonly string[]).includes(reason);
}

/**
 * The reason of a failed request: its code when known, else "internal_error".
 * Starts and profile links read a known details.reason first.
 */
export function importReason(failure: Failure, detailsFirst = false): ImportReason {
  const detail = failure.details?.reason;
  if (detailsFirst && isKnown(detail)) return detail;
  return isKnown(failure.code) ? failure.code : "internal_error";
}

type Table = Readonly<Record<string, string>>;

function lookup(table: Table, reason: string | null | undefined): string | undefined {
  return reason != null && Object.hasOwn(table, reason) ? table[reason] : undefined;
}

const GENERAL: Table = {
  not_connected: "Your Spotify connection expired. Reconnect to continue.",
  not_configured: "Spotify import is not configured on this server.",
  not_found: "That playlist is no longer available on Spotify.",
  profile_not_allowed: "Spotify doesn't let Quorvane read public profiles yet. Paste a playlist link instead.",
  rate_limited: "You are importing too quickly. Try again shortly.",
  invalid_input: "That playlist could not be read.",
  unauthenticated: "Sign in again to continue.",
  internal_error: "Something went wrong. Try again.",
};

const LINK: Table = {
  invalid_input: "Paste a Spotify playlist, album or song link.",
  short_link:
    "Short Spotify links can't be opened here. Open the link in Spotify, copy its full link and paste that instead.",
  unsupported_link: "Only Spotify playlists, albums and songs can be imported.",
  not_found: "That link didn't open. The playlist may be private or deleted: make it public in Spotify and try again.",
  too_many_tracks: "That playlist has more songs than Quorvane can import at once.",
};

const PROFILE: Table = {
  invalid_profile: "Paste the link of your Spotify profile page or your Spotify user id.",
  not_found: "No Spotify profile has that id.",
  profile_not_allowed: "Spotify doesn't let Quorvane read public profiles yet. Paste a playlist link instead.",
  not_configured: "Spotify isn't set up on this server.",
};

const CALLBACK: Table = {
  denied: "Spotify authorization was cancelled.",
  invalid_state: "That sign-in link expired. Try connecting again.",
  authorization_expired: "Spotify authorization expired. Try connecting again.",
  account_not_allowed: "Spotify hasn't enabled Quorvane for this Spotify account yet. Paste a playlist link instead.",
  insufficient_scope: "Quorvane needs playlist read access to import your music.",
  provider_error: "Spotify could not complete the connection.",
  connect_failed: "Could not connect to Spotify. Try again.",
  rate_limited: "Too many attempts. Wait a moment and try again.",
  not_configured: "Spotify import is not configured on this server.",
  already_linked: "That Spotify account is already connected to another Quorvane account.",
};

const JOB_ERRORS: Table = {
  spotify_not_connected: "Your Spotify account is no longer connected.",
  spotify_unauthorized: "Spotify access expired. Reconnect your account to continue.",
  spotify_forbidden: "Spotify denied access to this playlist.",
  spotify_playlist_not_found: "That playlist is no longer available on Spotify.",
  spotify_rate_limited: "Spotify is rate limiting requests. Try again shortly.",
  spotify_unavailable: "Spotify is temporarily unavailable.",
  catalog_unavailable: "The Quorvane catalog is temporarily unavailable.",
  playlist_unavailable: "The destination playlist is no longer available.",
  too_many_tracks: "That playlist is too large to import.",
  internal_error: "Something went wrong during the import.",
};

export function generalMessage(reason: ImportReason): string | undefined {
  return lookup(GENERAL, reason);
}

/** A failed link import: the link's text, else the general one. */
export function linkFailureMessage(reason: ImportReason): string {
  return lookup(LINK, reason) ?? generalMessage(reason) ?? "Could not start the import.";
}

/** A failed profile link: the profile's text, else the general one. */
export function profileFailureMessage(reason: ImportReason): string {
  return lookup(PROFILE, reason) ?? generalMessage(reason) ?? "Could not open that Spotify profile.";
}

/** The error of a Spotify link that came back without a flow waiting for it. */
export function callbackMessage(reason: string): string {
  return lookup(CALLBACK, reason) ?? "Could not connect to Spotify.";
}

/** The text of a job's error code; none for no code. */
export function jobErrorMessage(code: string | null): string | null {
  if (code === null || code === "") return null;
  return lookup(JOB_ERRORS, code) ?? JOB_ERRORS.internal_error!;
}
