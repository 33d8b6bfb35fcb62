// What the player's views show of the library: the liked state of a track and
// the "Add to playlist" menu over the library's playlists.

import type { NewPlaylistTrack, Track } from "../api/contracts";
import type { MenuItem } from "../components/context-menu";
import {
  addTrackToPlaylistAction,
  createPlaylistAction,
  quickPlaylistName,
  useLibraryStore,
  useTrackLike,
} from "../features/library";
import { shortTrackId, type PlayerLinks } from "../features/player";

/** The playlist track input of a player track. */
export function playlistTrackInput(track: Track): NewPlaylistTrack {
  return {
    providerTrackId: shortTrackId(track.id),
    title: track.title,
    artistNames: track.artists.map((artist) => artist.name).join(", "),
    durationMs: Math.max(0, Math.round(track.durationMs)),
    artworkUrl: track.artworkUrl ?? null,
  };
}

/** "Add to playlist": "+ New playlist", then one entry per playlist of the library; failures are silent. */
export function addToPlaylistItem(track: Track): MenuItem {
  const playlists = useLibraryStore.getState().playlists;
  const add = (playlistId: string) => void addTrackToPlaylistAction({ playlistId, track: playlistTrackInput(track) });
  return {
    id: "add-to-playlist",
    label: "Add to playlist",
    subItems: [
      {
        id: "new-playlist",
        label: "+ New playlist",
        onSelect: () => {
          void createPlaylistAction({ name: quickPlaylistName(playlists) }).then((created) => {
            if (created.ok) add(created.playlistId);
          });
        },
      },
      ...playlists.map((playlist) => ({ id: `playlist-${playlist.id}`, label: playlist.name, onSelect: () => add(playlist.id) })),
    ],
  };
}

export const appPlayerLinks: Partial<PlayerLinks> = {
  useTrackLike,
  addToPlaylistItem,
};
