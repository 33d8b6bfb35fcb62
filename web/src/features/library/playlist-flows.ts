// Flows built from the actions that several menus share: a new, empty
// playlist with the first free "My Playlist #n" name, and songs added to a
// playlist one after another.

import type { Track } from "../../api/contracts";
import { runChange } from "../../query/change";
import { addSongsChange, libraryChange, profilesKey } from "./changes";
import { nextPlaylistName } from "./naming";
import { createPlaylistAction } from "./playlist-actions";
import { useLibraryStore } from "./store";

// A new playlist is listed on its owner's profile page too.
const createChange = libraryChange(createPlaylistAction, undefined, () => [profilesKey]);

export const CREATE_FAILED = "Failed to create playlist";
export const DUPLICATE_NAME = "Playlist with this name already exists";

/** Names of the playlists being created: not in the library yet, but taken (two quick presses). */
const creating = new Set<string>();

/** Creates an empty playlist named by the first-free rule and refreshes the library. */
export async function createNamedPlaylist(): Promise<{ ok: true; playlistId: string } | { ok: false; reason: string }> {
  const name = nextPlaylistName([...useLibraryStore.getState().playlists, ...[...creating].map((taken) => ({ name: taken }))]);
  creating.add(name);
  try {
    const created = await runChange(createChange, { name });
    if (!created.ok) return created;
    return { ok: true, playlistId: created.playlistId };
  } finally {
    creating.delete(name);
  }
}

/** Adds songs one after another; answers how many were added (failures are not reported). */
export async function addTracksToPlaylist(playlistId: string, tracks: readonly Track[]): Promise<number> {
  const result = await runChange(addSongsChange, { playlistId, tracks });
  return result.ok ? result.added : 0;
}
