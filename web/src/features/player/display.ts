// How the player's views write times and name what is playing from.

import type { PlaybackContext, PlaybackContextType } from "./store";

/** m:ss, or h:mm:ss from one hour on; anything but a finite non-negative number is "0:00". */
export function formatTime(ms: number): string {
  if (typeof ms !== "number" || !Number.isFinite(ms) || ms < 0) return "0:00";
  const total = Math.floor(ms / 1000);
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const seconds = String(total % 60).padStart(2, "0");
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, "0")}:${seconds}` : `${minutes}:${seconds}`;
}

const FIXED_TITLES: Partial<Record<PlaybackContextType, string>> = {
  liked_songs: "Liked Songs",
  search: "Search results",
  queue: "Your queue",
};

const EYEBROWS: Record<PlaybackContextType, string> = {
  album: "Playing from album",
  playlist: "Playing from playlist",
  artist: "Playing from artist",
  liked_songs: "Playing from your library",
  search: "Playing from search",
  radio: "Playing from radio",
  daily_mix: "Playing from your mixes",
  discover_weekly: "Playing from your mixes",
  release_radar: "Playing from your mixes",
  daylist: "Playing from your mixes",
  jam: "Playing in a Jam",
  blend: "Playing from Blend",
  queue: "Playing from your queue",
  unknown: "Now playing",
};

export interface ContextHeading {
  eyebrow: string;
  /** The context's label or the type's fixed title; null when there is none (views use their own default). */
  title: string | null;
}

/** The eyebrow and title naming where playback comes from, or null when there is nothing to name. */
export function contextHeading(context: PlaybackContext): ContextHeading | null {
  const label = typeof context.label === "string" && context.label.trim() !== "" ? context.label : null;
  const title = label ?? FIXED_TITLES[context.type] ?? null;
  if (title === null && context.type === "unknown") return null;
  return { eyebrow: EYEBROWS[context.type] ?? "Now playing", title };
}

/** The application's mark, shown in place of the service's default artist picture. */
export const APP_ICON_URL = "/marketing/quorvane-icon.png";

/** An artist picture, or the application's mark for the service's default one. */
export function artistImage(url: string | null | undefined): string | null {
  if (typeof url !== "string" || url === "") return null;
  return url.includes("artist-default-film") ? APP_ICON_URL : url;
}

/** "1,234,567 monthly listeners". */
export function monthlyListeners(count: number): string {
  return `${count.toLocaleString("en-US")} monthly listeners`;
}
