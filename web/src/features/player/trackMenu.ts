// Menu entries that the player's views offer for a track: play it now, add it
// to a playlist or the queue, go to its artist or album, copy its link.

import { useCallback } from "react";
import { useNavigate } from "react-router";
import type { QueryClient } from "@tanstack/react-query";
import { addPlaylistTrack, createPlaylist, shortId } from "../../api/endpoints";
import type { LibrarySnapshot, NewPlaylistTrack, Track } from "../../api/contracts";
import { serviceUrl } from "../../api/images";
import type { MenuItem } from "../../components/context-menu";
import { useUIStore } from "../../components/ui-store";
import { queryClient as pageQueryClient } from "../../query/client";
import { libraryQuery, playlistQuery } from "../../query/queries";
import { playerStore } from "./playerStore";

/** What a playlist receives for one song. */
export function newPlaylistTrack(track: Track): NewPlaylistTrack {
  return {
    providerTrackId: shortId(track.id),
    title: track.title,
    artistNames: track.artists.map((artist) => artist.name).join(", "),
    durationMs: track.durationMs,
    artworkUrl: track.artworkUrl,
  };
}

/** The service's link to a track. */
export function trackLink(track: Track): string {
  return serviceUrl(`/track/${shortId(track.id)}`);
}

async function addToPlaylist(playlistId: string, track: Track, client: QueryClient): Promise<void> {
  const result = await addPlaylistTrack(playlistId, newPlaylistTrack(track));
  if (!result.ok) return;
  void client.invalidateQueries({ queryKey: playlistQuery(playlistId).queryKey });
  void client.invalidateQueries({ queryKey: libraryQuery().queryKey });
}

/** Creates "My Playlist #" + (count + 1) and, when that succeeds, adds the track; failures are silent. */
async function addToNewPlaylist(count: number, track: Track, client: QueryClient): Promise<void> {
  const created = await createPlaylist(`My Playlist #${count + 1}`);
  if (created.ok) await addToPlaylist(created.value.id, track, client);
}

/** "Add to playlist": "+ New playlist", then one entry per playlist of the library. */
export function addToPlaylistItem(track: Track, client: QueryClient = pageQueryClient): MenuItem {
  const library = client.getQueryData<LibrarySnapshot>(libraryQuery().queryKey);
  if (library === undefined) void client.prefetchQuery(libraryQuery());
  const playlists = library?.playlists ?? [];
  return {
    id: "add-to-playlist",
    label: "Add to playlist",
    subItems: [
      { id: "new-playlist", label: "+ New playlist", onSelect: () => void addToNewPlaylist(playlists.length, track, client) },
      ...playlists.map((playlist) => ({
        id: `playlist-${playlist.id}`,
        label: playlist.name,
        onSelect: () => void addToPlaylist(playlist.id, track, client),
      })),
    ],
  };
}

/** "Go to artist": the artist's page, a sub-menu when there are several, disabled without artists. */
export function goToArtistItem(track: Track, navigate: (path: string) => void): MenuItem {
  const artistPath = (id: string) => `/artist/${encodeURIComponent(shortId(id))}`;
  if (track.artists.length > 1) {
    return {
      id: "go-to-artist",
      label: "Go to artist",
      subItems: track.artists.map((artist) => ({
        id: `artist-${artist.id}`,
        label: artist.name,
        onSelect: () => navigate(artistPath(artist.id)),
      })),
    };
  }
  const first = track.artists[0];
  return {
    id: "go-to-artist",
    label: "Go to artist",
    disabled: first === undefined,
    onSelect: first ? () => navigate(artistPath(first.id)) : undefined,
  };
}

/** "Go to album", disabled without an album. */
export function goToAlbumItem(track: Track, navigate: (path: string) => void): MenuItem {
  const albumId = track.albumId;
  return {
    id: "go-to-album",
    label: "Go to album",
    disabled: !albumId,
    onSelect: albumId ? () => navigate(`/album/${encodeURIComponent(shortId(albumId))}`) : undefined,
  };
}

/** Copies the track's service link; answers whether the clipboard took it. */
export async function copyTrackLink(track: Track): Promise<boolean> {
  try {
    await navigator.clipboard.writeText(trackLink(track));
    return true;
  } catch {
    return false;
  }
}

/** A pointer position at the lower left corner of `element`, to open a menu below a button. */
export function belowElement(element: Element): MouseEvent {
  const box = element.getBoundingClientRect();
  return new MouseEvent("contextmenu", { clientX: box.left, clientY: box.bottom });
}

export const LINK_COPIED = "Link copied to clipboard";

export interface TrackMenuOptions {
  /** Offer "Add to queue" (the Now Playing View does). */
  addToQueue?: boolean;
}

/**
 * The "More options" menu of a track in the queue panel and the Now Playing
 * View: "Play now", "Add to playlist", ("Add to queue"), "Go to artist",
 * "Go to album", "Copy link to song".
 */
export function useTrackMenu(): (track: Track, options?: TrackMenuOptions) => MenuItem[] {
  const navigate = useNavigate();
  return useCallback(
    (track: Track, options: TrackMenuOptions = {}) => [
      { id: "play-now", label: "Play now", onSelect: () => playerStore.getState().playNow(track) },
      addToPlaylistItem(track),
      ...(options.addToQueue
        ? [{ id: "add-to-queue", label: "Add to queue", onSelect: () => playerStore.getState().addToQueue(track) }]
        : []),
      goToArtistItem(track, navigate),
      goToAlbumItem(track, navigate),
      {
        id: "copy-link",
        label: "Copy link to song",
        onSelect: () =>
          void copyTrackLink(track).then((copied) => {
            if (copied) useUIStore.getState().showToast(LINK_COPIED);
          }),
      },
    ],
    [navigate],
  );
}
