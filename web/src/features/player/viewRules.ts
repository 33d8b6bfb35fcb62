// Rules shared by the player's views: times, the volume icon, who may
// control playback, and the heading of the playing context.

import { formatTime } from "../../lib/format";
import type { PlaybackContext, PlayerFields } from "./store";

export { formatTime };

/**
 * The position as the views show it: whole seconds, the resolution of the time beside the bar. The bar
 * and its time then move together, once a second, and the window is drawn again once a second for
 * them rather than at each of the element's time updates.
 */
export function shownPosition(ms: number): number {
  if (typeof ms !== "number" || !Number.isFinite(ms) || ms < 0) return 0;
  return Math.floor(ms / 1000) * 1000;
}

export type VolumeLevel = "muted" | "low" | "high";

/** The volume icon: muted at 0 or while muted, low below 0.5, high from 0.5. */
export function volumeLevel(volume: number, muted: boolean): VolumeLevel {
  if (muted || volume <= 0) return "muted";
  return volume < 0.5 ? "low" : "high";
}

/** The user can control playback when there is no Jam binding or the binding allows it. */
export function canControlPlayback(state: Pick<PlayerFields, "jam">): boolean {
  return state.jam === null || state.jam.canControlPlayback;
}

const FIXED_TITLES: Partial<Record<PlaybackContext["type"], string>> = {
  liked_songs: "Liked Songs",
  search: "Search results",
  queue: "Your queue",
};

const EYEBROWS: Record<PlaybackContext["type"], string> = {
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

/** The context's own title: its label, else the fixed title of its type, else null. */
export function contextTitle(context: PlaybackContext): string | null {
  return context.label || FIXED_TITLES[context.type] || null;
}

/**
 * The eyebrow and title of the playing context ("Quorvane" stands in for a
 * missing title); null when the context has neither a title nor a type.
 */
export function contextHeading(context: PlaybackContext): { eyebrow: string; title: string } | null {
  const title = contextTitle(context);
  if (title === null && context.type === "unknown") return null;
  return { eyebrow: EYEBROWS[context.type] ?? "Now playing", title: title ?? "Quorvane" };
}
