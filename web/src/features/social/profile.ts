// Rules of the profile page: its header colour (the band itself is drawn by the style sheet), compact counts and the texts
// of the follow button.

import { entityTint } from "../collection";

const HEX_COLOUR = /^#(?:[0-9a-fA-F]{3}|[0-9a-fA-F]{6})$/;

/** The header tint as "#rrggbb": the profile's accent colour when it is a plain hex colour, else the handle's tint. */
export function profileTint(accentColor: string | null, handle: string): string {
  const colour = accentColor !== null && HEX_COLOUR.test(accentColor) ? accentColor : entityTint(handle);
  if (colour.length === 4) return `#${colour[1]}${colour[1]}${colour[2]}${colour[2]}${colour[3]}${colour[3]}`.toLowerCase();
  return colour.toLowerCase();
}


function shortened(value: number, unit: number, suffix: string): string {
  return `${(value / unit).toFixed(1).replace(/\.0$/, "")}${suffix}`;
}

/** 1,250 → "1.3K", 2,000,000 → "2M", 999 → "999". */
export function compactCount(value: number): string {
  if (value >= 1_000_000) return shortened(value, 1_000_000, "M");
  if (value >= 1_000) return shortened(value, 1_000, "K");
  return String(value);
}

export function followLabel(isFollowing: boolean, hoveredOrFocused: boolean): string {
  if (!isFollowing) return "Follow";
  return hoveredOrFocused ? "Unfollow" : "Following";
}

export const USER_FOLLOW_ERRORS: Readonly<Record<string, string>> = {
  blocked: "You cannot follow this account.",
  not_found: "That account is no longer available.",
  rate_limited: "You are following a little too fast. Try again shortly.",
  self_follow: "You cannot follow yourself.",
  unauthenticated: "Your session expired. Sign in again.",
};
export const USER_FOLLOW_FAILED = "Something went wrong. Try again.";

export function followErrorText(reason: string): string {
  return Object.hasOwn(USER_FOLLOW_ERRORS, reason) ? (USER_FOLLOW_ERRORS[reason] ?? USER_FOLLOW_FAILED) : USER_FOLLOW_FAILED;
}
