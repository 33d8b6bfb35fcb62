// What the friends screen shows of each friend: status lines, ages, positions
// by the service's clock, and the player track and context of "Listen along".

import type { FriendActivity, FriendListening } from "../../api/account-contracts";
import type { Track } from "../../api/contracts";
import { artistIdFromName, ownTrackId, shortId } from "../../api/ids";
import { minutesAgoText } from "../../lib/format";
import type { PlaybackContext } from "../player";

export const FRIENDS_RELOAD_MS = 60_000;
export const FRIEND_NOTICE_DELAY_MS = 1_200;
export const FRIENDS_CLOCK_TICK_MS = 1_000;
export const ACTIVITY_LIMIT = 30;

/** The service clock's lead over the local one, from an answer's time and the local times around the request. */
export function serviceClockOffset(serverTimeMs: number, beforeMs: number, afterMs: number): number {
  return Math.round(serverTimeMs - (beforeMs + afterMs) / 2);
}

export function liveCount(friends: readonly Pick<FriendListening, "status">[]): number {
  return friends.filter((friend) => friend.status === "playing").length;
}

const PLATFORM_NAMES: Readonly<Record<string, string>> = { android: "Android", ios: "iPhone", desktop: "computer" };

/** "Android", "iPhone" or "computer"; null for any other platform. */
export function platformName(platform: string | null): string | null {
  return platform !== null && Object.hasOwn(PLATFORM_NAMES, platform) ? (PLATFORM_NAMES[platform] ?? null) : null;
}

/** Time since a played-at date: "just now", "<n> min ago", "<n> h ago", "<n> d ago"; "" without a readable date. */
export function timeSince(playedAt: string | null, serviceNowMs: number): string {
  if (playedAt === null) return "";
  const at = Date.parse(playedAt);
  if (!Number.isFinite(at)) return "";
  const minutes = Math.max(0, Math.round((serviceNowMs - at) / 60_000));
  return minutes < 1 ? "just now" : minutesAgoText(minutes);
}

export function statusLine(
  friend: Pick<FriendListening, "status" | "platform" | "lastPlayedAt">,
  serviceNowMs: number,
): string {
  if (friend.status === "playing") {
    const where = platformName(friend.platform);
    return where === null ? "Listening now" : `Listening now on ${where}`;
  }
  if (friend.status === "paused") return "Paused";
  return `Played ${timeSince(friend.lastPlayedAt, serviceNowMs)}`;
}

/** Where the friend's track is now: a playing one runs on from its anchor (capped at the duration). */
export function friendPosition(
  friend: Pick<FriendListening, "status" | "positionMs" | "anchorServerTimeMs" | "track">,
  serviceNowMs: number,
): number {
  if (friend.status !== "playing") return friend.positionMs;
  const position = friend.positionMs + Math.max(0, serviceNowMs - friend.anchorServerTimeMs);
  const duration = friend.track?.durationMs ?? 0;
  return duration > 0 ? Math.min(position, duration) : position;
}

/** The progress bar's fraction (0..1), or null when none is drawn. */
export function friendProgress(
  friend: Pick<FriendListening, "status" | "positionMs" | "anchorServerTimeMs" | "track">,
  serviceNowMs: number,
): number | null {
  const duration = friend.track?.durationMs ?? 0;
  if (friend.status === "recent" || duration <= 0) return null;
  return Math.min(1, Math.max(0, friendPosition(friend, serviceNowMs) / duration));
}

/** The player track of a track known by its provider id, title and artist names. */
function listenedTrack(trackId: string, title: string, artistNames: readonly string[], artworkUrl: string | null, durationMs: number): Track {
  return {
    id: ownTrackId(trackId),
    title,
    artists: artistNames.map((name) => ({ id: artistIdFromName(name), name })),
    albumId: null,
    albumTitle: null,
    artworkUrl,
    durationMs,
    isExplicit: false,
  };
}

export function friendTrack(track: NonNullable<FriendListening["track"]>): Track {
  return listenedTrack(track.providerTrackId, track.title, track.artistNames, track.artworkUrl, track.durationMs);
}

export function activityTrack(entry: Pick<FriendActivity, "trackId" | "trackTitle" | "artistNames" | "artworkUrl" | "durationMs">): Track {
  return listenedTrack(entry.trackId, entry.trackTitle, entry.artistNames, entry.artworkUrl, entry.durationMs);
}

/** What "Listen along" or "Play" hands to the player; null without a track. */
export function listenAlong(
  friend: FriendListening,
  serviceNowMs: number,
): { track: Track; context: PlaybackContext; startPositionMs: number } | null {
  if (friend.track === null) return null;
  const startPositionMs = friend.status === "recent" ? 0 : Math.max(0, Math.round(friendPosition(friend, serviceNowMs)));
  return {
    track: friendTrack(friend.track),
    context: { type: "queue", id: `friend:${friend.userId}`, label: `${friend.displayName}'s listening` },
    startPositionMs,
  };
}

/** Whether two track ids name the same track (their short ids agree); false when either is missing. */
export function isSameListenedTrack(a: string | null | undefined, b: string | null | undefined): boolean {
  if (!a || !b) return false;
  return shortId(a) === shortId(b);
}

/** The age of a playing activity entry: "now", "<m>m", "<h>h", "<d>d". */
export function activityAge(occurredAtMs: number, serviceNowMs: number): string {
  const seconds = Math.max(0, Math.floor((serviceNowMs - occurredAtMs) / 1000));
  if (seconds < 60) return "now";
  if (seconds < 3600) return `${Math.floor(seconds / 60)}m`;
  if (seconds < 86_400) return `${Math.floor(seconds / 3600)}h`;
  return `${Math.floor(seconds / 86_400)}d`;
}

/** The Jam link's words after " Join ": the name or "Jam", and "· <count>" with more than one participant. */
export function jamLabel(jam: NonNullable<FriendListening["jam"]>): string {
  const name = jam.name !== null && jam.name !== "" ? jam.name : "Jam";
  return jam.participantCount > 1 ? `${name} · ${jam.participantCount}` : name;
}
