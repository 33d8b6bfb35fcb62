// Username rules of the account screen: how typed text becomes a handle, the
// checks made before the service is asked, and the status line's text.

import { serviceUrl } from "../../api/images";
import { scalarLength } from "../../api/notation";

export const HANDLE_MIN = 3;
export const HANDLE_MAX = 30;

export const HANDLE_MESSAGES = {
  tooShort: "Handles need at least 3 characters.",
  tooLong: "Handles can be at most 30 characters.",
  characters: "Handles can only use letters, numbers, and underscores.",
  reserved: "That username is reserved.",
  invalid: "That username is not valid.",
  refused: "That username can't be used.",
} as const;

/** Handles no account may take. */
export const RESERVED_HANDLES: ReadonlySet<string> = new Set([
  "quorvane", "quorvaneapp", "quorvane_app", "official", "team", "staff", "support", "help", "helpdesk",
  "admin", "administrator", "admins", "mod", "mods", "moderator", "moderators", "root", "system", "sysadmin",
  "security", "abuse", "legal", "privacy", "billing", "payments", "press", "news", "blog", "status", "api",
  "app", "apps", "www", "mail", "email", "noreply", "no_reply", "dev", "developer", "developers", "about",
  "account", "accounts", "settings", "profile", "profiles", "user", "users", "home", "login", "logout",
  "register", "signup", "signin", "auth", "download", "downloads", "search", "discover", "library", "liked",
  "playlist", "playlists", "album", "albums", "artist", "artists", "track", "tracks", "jam", "jams", "blend",
  "blends", "stats", "capsule", "import", "onboarding", "null", "undefined", "anonymous", "unknown",
]);

/** The handle a user means by what they typed: trimmed, one leading "@" dropped, lower case. */
export function normaliseHandle(typed: string): string {
  const trimmed = typed.trim();
  return (trimmed.startsWith("@") ? trimmed.slice(1) : trimmed).toLowerCase();
}

/** Why a handle cannot be used, before the service is asked; null when it may be. */
export function validateHandle(handle: string): string | null {
  const value = handle.trim().toLowerCase();
  const length = scalarLength(value);
  if (length < HANDLE_MIN) return HANDLE_MESSAGES.tooShort;
  if (length > HANDLE_MAX) return HANDLE_MESSAGES.tooLong;
  if (!/^[a-z0-9_]+$/.test(value)) return HANDLE_MESSAGES.characters;
  if (RESERVED_HANDLES.has(value)) return HANDLE_MESSAGES.reserved;
  return null;
}

export type HandleStatus =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "available" }
  | { kind: "yours" }
  | { kind: "unavailable"; message: string };

/** The public address of a profile on the service's web site. */
export function profileAddress(handle: string): string {
  return serviceUrl(`/user/${encodeURIComponent(handle)}`);
}

/** The status line under the username field; empty for "idle". */
export function handleStatusText(status: HandleStatus, typedHandle: string, currentHandle: string): string {
  switch (status.kind) {
    case "checking":
      return "Checking…";
    case "available":
      return `@${typedHandle} is available`;
    case "unavailable":
      return status.message;
    case "yours":
      return profileAddress(currentHandle);
    default:
      return "";
  }
}
