// How the insights screens write lengths of listening.

const MINUTE_MS = 60_000;

/** Listening time: "< 1 min", "45 min", "2 hr", "2 hr 5 min". */
export function formatListeningTime(ms: number): string {
  if (!(ms >= MINUTE_MS)) return "< 1 min";
  const minutes = Math.floor(ms / MINUTE_MS);
  const hours = Math.floor(minutes / 60);
  const rest = minutes % 60;
  if (hours > 0) return rest > 0 ? `${hours} hr ${rest} min` : `${hours} hr`;
  return `${rest} min`;
}

/** Session length: "< 1m", "42m", "1h 0m", "2h 5m". */
export function formatSessionLength(ms: number): string {
  if (!(ms >= MINUTE_MS)) return "< 1m";
  const minutes = Math.floor(ms / MINUTE_MS);
  const hours = Math.floor(minutes / 60);
  return hours > 0 ? `${hours}h ${minutes % 60}m` : `${minutes}m`;
}
