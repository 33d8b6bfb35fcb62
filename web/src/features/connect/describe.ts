// Texts and positions shown from Connect data.

import type { ConnectState, PlaylistChange } from "./records";

/** The notice text for a playlist change. */
export function describePlaylistChange(change: Pick<PlaylistChange, "actorName" | "operation" | "trackTitle">): string {
  const actor = change.actorName ?? "Someone";
  const title = change.trackTitle === null ? null : `\u201c${change.trackTitle}\u201d`;
  switch (change.operation) {
    case "tracks_added":
      return title === null ? `${actor} added songs` : `${actor} added ${title}`;
    case "tracks_removed":
      return title === null ? `${actor} removed songs` : `${actor} removed ${title}`;
    case "tracks_reordered":
      return `${actor} reordered the playlist`;
    case "restored":
      return `${actor} restored an earlier version`;
    default:
      return `${actor} updated the playlist`;
  }
}

/**
 * The toast for a change of the playlist on screen: only when the service
 * names who made it and that is not this user (`viewerId`, the Connect user id
 * or else the signed-in user's id); null otherwise.
 */
export function playlistChangeNotice(
  change: Pick<PlaylistChange, "actorId" | "actorName" | "operation" | "trackTitle">,
  viewerId: string | null,
): string | null {
  if (change.actorId === null || change.actorId === viewerId) return null;
  return describePlaylistChange(change);
}

/** Where a reported state's track is now, by the service's clock. */
export function projectPosition(
  state: Pick<ConnectState, "positionMs" | "isPlaying" | "reportedAtMs" | "durationMs">,
  serverNowMs: number,
): number {
  if (!state.isPlaying) return state.positionMs;
  const position = state.positionMs + Math.max(0, serverNowMs - state.reportedAtMs);
  return state.durationMs > 0 ? Math.min(position, state.durationMs) : position;
}
