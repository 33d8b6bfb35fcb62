// The page's own limits and the rules of choosing.

import type { OnboardingArtist } from "../../api/account-contracts";

export const MAX_PER_KIND = 12;
export const MINIMUM = { genres: 3, languages: 1, artists: 3 } as const;

/** `chosen` with `value` toggled; a new choice is ignored once 12 are chosen. */
export function toggleChoice<T>(chosen: readonly T[], value: T, same: (a: T, b: T) => boolean = Object.is): T[] {
  if (chosen.some((item) => same(item, value))) return chosen.filter((item) => !same(item, value));
  if (chosen.length >= MAX_PER_KIND) return [...chosen];
  return [...chosen, value];
}

export const sameArtist = (a: OnboardingArtist, b: OnboardingArtist) => a.id === b.id;

/** The taste sent to the service; artists that cannot be read are dropped. */
export function buildTaste(genres: readonly string[], languages: readonly string[], artists: readonly OnboardingArtist[]) {
  return {
    genres: [...genres],
    languages: [...languages],
    artists: artists
      .filter((artist) => typeof artist.id === "string" && artist.id !== "" && typeof artist.name === "string" && artist.name !== "")
      .map((artist) => ({ id: artist.id, name: artist.name })),
  };
}

/** The first word of a display name ("" without one). */
export function greetingName(displayName: string | null | undefined): string {
  return (displayName ?? "").trim().split(/\s+/)[0] ?? "";
}
