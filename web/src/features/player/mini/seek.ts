// The mini player's seek bar: a click at a fraction of its width seeks to
// that fraction of the track.

/** The position (whole seconds) a click at `fraction` of the bar asks for; null without a duration. */
export function seekTargetMs(fraction: number, durationMs: number): number | null {
  if (!(durationMs > 0) || !Number.isFinite(fraction)) return null;
  const seconds = Math.round((Math.min(1, Math.max(0, fraction)) * durationMs) / 1000);
  return Math.min(durationMs, seconds * 1000);
}

/** The fraction of the bar's width at a pointer's x position. */
export function barFraction(clientX: number, rect: { left: number; width: number }): number {
  return rect.width > 0 ? (clientX - rect.left) / rect.width : 0;
}
