// The one family of track menus: the same entries built the same way wherever
// a song appears; each place shows the entries its row of the table names.

import { useCallback } from "react";
import { useNavigate } from "react-router";
import type { Track } from "../../api/contracts";
import { entityPath, pathSegment, shortId } from "../../api/ids";
import { serviceUrl } from "../../api/images";
import { playerStore } from "../player";
import {
  addTracksToPlaylist,
  CREATE_FAILED,
  createNamedPlaylist,
  libraryAvailability,
  PLAYLISTS_FAILED,
  PLAYLISTS_LOADING,
  PLAYLISTS_OFFLINE,
  useLibraryStore,
} from "../library";
import type { MenuItem } from "../../components/context-menu";
import { useUIStore } from "../../components/ui-store";
import { copyToClipboard } from "../../lib/format";
import { collectionLinks } from "./links";

export type TrackMenuEntry =
  | "playNow"
  | "addToPlaylist"
  | "addToQueue"
  | "download"
  | "radio"
  | "artist"
  | "album"
  | "copyLink";

export type TrackMenuPlacement = "row" | "actionBar" | "card" | "recent" | "shelf" | "nowPlaying";

export const TRACK_MENU_ENTRIES: Readonly<Record<TrackMenuPlacement, readonly TrackMenuEntry[]>> = {
  row: ["playNow", "addToPlaylist", "addToQueue", "download", "radio", "artist", "album", "copyLink"],
  actionBar: ["playNow", "addToPlaylist", "addToQueue", "radio", "artist", "album", "copyLink"],
  card: ["addToPlaylist", "addToQueue", "artist", "album"],
  recent: ["playNow", "addToPlaylist", "addToQueue", "artist", "album", "copyLink"],
  shelf: ["addToPlaylist", "addToQueue", "artist"],
  nowPlaying: ["playNow", "addToPlaylist", "addToQueue", "artist", "album", "copyLink"],
};

export const LINK_COPIED = "Link copied to clipboard";

export interface TrackMenuOptions {
  placement: TrackMenuPlacement;
  /** Rows: the row cannot play (given as unavailable, or not downloaded in offline mode). */
  unavailable?: boolean;
  /** Rows: the row was given as unavailable (the download entry is disabled then). */
  givenUnavailable?: boolean;
  /** Shelf items: whether the item is a song (else adding to a playlist or the queue is disabled). */
  isTrack?: boolean;
  /** The album link of the row, when the page knows one. */
  albumHref?: string | null;
  /** Entries put before the family's (the playlist page's "Remove from this playlist"). */
  leading?: MenuItem[];
}

export interface TrackMenuDeps {
  navigate: (path: string) => void;
  playlists: readonly { id: string; name: string }[];
}

/** Copies the service link of an in-app path; "Link copied to clipboard" when it worked. */
export async function copyServiceLink(path: string): Promise<boolean> {
  const copied = await copyToClipboard(serviceUrl(path));
  if (copied) useUIStore.getState().showToast(LINK_COPIED);
  return copied;
}

const PLAYLISTS_UNKNOWN = { loading: PLAYLISTS_LOADING, offline: PLAYLISTS_OFFLINE, failed: PLAYLISTS_FAILED } as const;

/**
 * The "Add to playlist" item of songs: "+ New playlist" (first free name), then one entry per playlist;
 * while the library has not answered, a disabled entry that says so in place of the playlists.
 */
export function addToPlaylistItem(
  tracks: () => readonly Track[] | Promise<readonly Track[]>,
  playlists: readonly { id: string; name: string }[],
  options: { disabled?: boolean; onAdded?: (count: number, created: boolean) => void } = {},
): MenuItem {
  const add = async (playlistId: string, created: boolean) => {
    const count = await addTracksToPlaylist(playlistId, await tracks());
    options.onAdded?.(count, created);
  };
  const availability = libraryAvailability();
  return {
    id: "add-to-playlist",
    label: "Add to playlist",
    disabled: options.disabled,
    subItems: [
      {
        id: "new-playlist",
        label: "+ New playlist",
        onSelect: () =>
          void createNamedPlaylist().then((created) => {
            if (!created.ok) useUIStore.getState().showError(CREATE_FAILED);
            else void add(created.playlistId, true);
          }),
      },
      ...(availability === "ready"
        ? playlists.map((playlist) => ({
            id: `playlist-${playlist.id}`,
            label: playlist.name,
            onSelect: () => void add(playlist.id, false),
          }))
        : [{ id: "playlists-unknown", label: PLAYLISTS_UNKNOWN[availability], disabled: true }]),
    ],
  };
}

/** The menu of one song at a place of the table. */
export function buildTrackMenu(track: Track, options: TrackMenuOptions, deps: TrackMenuDeps): MenuItem[] {
  const unavailable = options.unavailable === true;
  const shelfNotTrack = options.placement === "shelf" && options.isTrack === false;
  const artists = track.artists.filter((artist) => artist.name !== "" || shortId(artist.id) !== "");
  const artistPath = (artist: { id: string; name: string }) =>
    options.placement === "shelf" ? `/artist/${pathSegment(artist.name)}` : entityPath("artist", artist.id);
  const albumId = track.albumId ? shortId(track.albumId) : "";
  const albumHref = options.albumHref ?? null;

  const build: Record<TrackMenuEntry, () => MenuItem | null> = {
    playNow: () => ({
      id: "play-now",
      label: "Play now",
      disabled: unavailable,
      onSelect: () => playerStore.getState().playNow(track),
    }),
    addToPlaylist: () => addToPlaylistItem(() => [track], deps.playlists, { disabled: unavailable || shelfNotTrack }),
    addToQueue: () => ({
      id: "add-to-queue",
      label: "Add to queue",
      disabled: unavailable || shelfNotTrack,
      onSelect: () => playerStore.getState().addToQueue(track),
    }),
    download: () =>
      collectionLinks.downloadMenuItem
        ? collectionLinks.downloadMenuItem(track, { disabled: options.givenUnavailable === true })
        : null,
    radio: () => ({
      id: "song-radio",
      label: "Go to song radio",
      onSelect: () => void collectionLinks.startRadio("track", shortId(track.id)),
    }),
    artist: () =>
      artists.length > 1
        ? {
            id: "go-to-artist",
            label: "Go to artist",
            subItems: artists.map((artist, index) => ({
              id: `artist-${index}`,
              label: artist.name,
              onSelect: () => deps.navigate(artistPath(artist)),
            })),
          }
        : {
            id: "go-to-artist",
            label: "Go to artist",
            disabled: artists.length === 0,
            onSelect: () => artists[0] && deps.navigate(artistPath(artists[0])),
          },
    album: () => ({
      id: "go-to-album",
      label: "Go to album",
      disabled: albumId === "" && albumHref === null,
      onSelect: () => deps.navigate(albumHref ?? `/album/${pathSegment(albumId)}`),
    }),
    copyLink: () => ({
      id: "copy-link",
      label: "Copy link to song",
      onSelect: () => void copyServiceLink(entityPath("track", track.id)),
    }),
  };

  const items: MenuItem[] = [...(options.leading ?? [])];
  for (const entry of TRACK_MENU_ENTRIES[options.placement]) {
    const item = build[entry]();
    if (item !== null) items.push(item);
  }
  return items;
}

/** Builds track menus with the page's navigation and the library's playlists. */
export function useTrackMenu(): (track: Track, options: TrackMenuOptions) => MenuItem[] {
  const navigate = useNavigate();
  return useCallback(
    (track: Track, options: TrackMenuOptions) =>
      buildTrackMenu(track, options, {
        navigate: (path) => void navigate(path),
        playlists: useLibraryStore.getState().playlists,
      }),
    [navigate],
  );
}
