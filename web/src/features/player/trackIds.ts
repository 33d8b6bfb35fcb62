// Track identity: catalogue ids carry a provider prefix ("quorvane:track:…",
// "jiosaavn:track:…"); two ids name the same track when their short ids match.

import { shortId } from "../../api/endpoints";

/** The text after the last ":" (trimmed); empty for anything that is not text. */
export function shortTrackId(id: unknown): string {
  if (typeof id !== "string") return "";
  return shortId(id.trim()).trim();
}

/** Whether two ids name the same track: neither is null and their short ids are equal. */
export function isSameTrack(a: string | null | undefined, b: string | null | undefined): boolean {
  if (a === null || a === undefined || b === null || b === undefined) return false;
  return shortTrackId(a) === shortTrackId(b);
}
