// Flows built from the actions that several menus share: a new, empty
// playlist with the first free "My Playlist #n" name, and songs added to a
// playlist one after another.

import type { Track } from "../../api/contracts";
import { nextPlaylistName } from "./naming";
import { addTrackToPlaylistAction, createPlaylistAction, playlistTrackInput } from "./playlist-actions";
import { refreshLibrarySnapshot } from "./read-cache";
import { useLibraryStore } from "./store";

export const CREATE_FAILED = "Failed to create playlist";
export const DUPLICATE_NAME = "Playlist with this name already exists";

/** Creates an empty playlist named by the first-free rule and refreshes the library. */
export async function createNamedPlaylist(): Promise<{ ok: true; playlistId: string } | { ok: false; reason: string }> {
  const name = nextPlaylistName(useLibraryStore.getState().playlists);
  const created = await createPlaylistAction({ name });
  if (!created.ok) return created;
  void refreshLibrarySnapshot();
  return { ok: true, playlistId: created.playlistId };
}

/** Adds songs one after another; answers how many were added (failures are not reported). */
export async function addTracksToPlaylist(playlistId: string, tracks: readonly Track[]): Promise<number> {
  let added = 0;
  for (const track of tracks) {
    const result = await addTrackToPlaylistAction({ playlistId, track: playlistTrackInput(track) });
    if (result.ok) added += 1;
  }
  if (added > 0) void refreshLibrarySnapshot();
  return added;
}
