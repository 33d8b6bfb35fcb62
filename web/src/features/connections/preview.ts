// The rules of the Discord card's preview: its times and its artwork.

import { resolveArtworkUrl } from "../../api/images";

function twoDigits(value: number): string {
  return String(value).padStart(2, "0");
}

/** Minutes and seconds, each at least two digits: 187,000 ms reads "03:07". */
export function formatPreviewTime(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${twoDigits(Math.floor(seconds / 60))}:${twoDigits(seconds % 60)}`;
}

/**
 * The preview's duration (the player's when known, else the track's, else 0)
 * and its elapsed time, clamped to the duration when there is one.
 */
export function previewTimes(progress: number, playerDuration: number, trackDuration: number) {
  const duration = playerDuration > 0 ? playerDuration : trackDuration > 0 ? trackDuration : 0;
  const elapsed = duration > 0 ? Math.min(Math.max(progress, 0), duration) : Math.max(progress, 0);
  return { duration, elapsed };
}

// A size marker such as "300x300": the same two- or three-digit number on both
// sides, then ".", "_" or "-".
const SIZE_MARKER = /(?<!\d)(\d{2,3})x\1(?=[._-])/;

/** The preview's artwork address, or null for none, local or placeholder pictures. */
export function previewArtwork(artworkUrl: string | null | undefined): string | null {
  if (!artworkUrl || artworkUrl.startsWith("/")) return null;
  const lower = artworkUrl.toLowerCase();
  if (lower.includes("quorvane-lockup") || lower.includes("default")) return null;
  return resolveArtworkUrl(artworkUrl.replace(SIZE_MARKER, "500x500"));
}
