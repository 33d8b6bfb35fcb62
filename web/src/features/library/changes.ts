// The user's changes to playlists and the library, each one query mutation
// (see query/change): the action of this feature, an optimistic change that
// undoes only itself, and the query keys it settles. The library store mirrors
// the ["library"] answer; optimistic library changes write both.

import type { QueryClient, QueryKey } from "@tanstack/react-query";
import type { LibrarySnapshot, PlaylistDetailWithBlend, PlaylistEntry, Track } from "../../api/contracts";
import { libraryQuery, playlistQuery } from "../../query/queries";
import type { ActionAnswer, ChangeSpec } from "../../query/change";
import { shortId } from "../../api/ids";
import { toggleFollowArtistAction, togglePinArtistAction, updateSidebarOrderAction } from "./library-actions";
import {
  addTrackToPlaylistAction,
  playlistTrackInput,
  removeTrackFromPlaylistAction,
  renamePlaylistAction,
} from "./playlist-actions";
import type { NewPlaylistTrack } from "../../api/contracts";
import { useLibraryStore, type LibraryData } from "./store";

export const libraryKey: QueryKey = libraryQuery().queryKey;
const playlistKey = (id: string): QueryKey => playlistQuery(id).queryKey;
/** Profile pages list the owner's playlists with their names, visibility and song counts. */
export const profilesKey: QueryKey = ["profile"];

/** What a change of one playlist's name, visibility or songs touches: its page, the library and the profile pages. */
export const playlistTouches = (playlistId: string): QueryKey[] => [playlistKey(playlistId), libraryKey, profilesKey];

/** By playlist, the newest version whose song count the library shows (kept with the library entry, so they go with the cache). */
const shownVersions = new WeakMap<object, Map<string, number>>();

/**
 * A song count the service answered goes into the library at once: the
 * library's own refetch may be slow, fail or be cut short by another change.
 * With the playlist's version, a count older than one already shown (two quick
 * changes answered out of order) is left out.
 */
export function showTrackCount(client: QueryClient, playlistId: string, trackCount: number, version?: number): void {
  if (version !== undefined) {
    const entry = client.getQueryCache().find({ queryKey: libraryKey, exact: true }) ?? client;
    const versions = shownVersions.get(entry) ?? new Map<string, number>();
    shownVersions.set(entry, versions);
    if ((versions.get(playlistId) ?? -1) > version) return;
    versions.set(playlistId, version);
  }
  editLibraryData(client, (data) => ({
    playlists: data.playlists.map((p) => (p.id === playlistId ? { ...p, trackCount } : p)),
  }));
}

/** Prefix of the row ids of songs whose addition has not been answered yet. */
export const TEMP_ROW_PREFIX = "temp-";
export const isTempRowId = (id: string) => id.startsWith(TEMP_ROW_PREFIX);

type Detail = NonNullable<PlaylistDetailWithBlend["detail"]>;

/** Rewrites the cached page data of a playlist; a no-op while none is cached. */
function editPlaylistData(client: QueryClient, id: string, edit: (detail: Detail) => Detail): void {
  client.setQueryData<PlaylistDetailWithBlend>(playlistKey(id), (data) =>
    data?.detail ? { ...data, detail: edit(data.detail) } : data,
  );
}

/** Writes the library's data fields in the store and in the ["library"] answer. */
export function editLibraryData(client: QueryClient, edit: (data: LibraryData) => Partial<LibraryData>): void {
  const store = useLibraryStore.getState();
  useLibraryStore.setState(edit(store));
  client.setQueryData<LibrarySnapshot>(libraryKey, (data) => (data ? { ...data, ...edit(data) } : data));
}

// ---------------------------------------------------------------------------
// Playlists

export interface PlaylistDetailsVars {
  playlistId: string;
  name: string;
  description: string | null;
}

/**
 * Name and description: shown at once on the page and in the library; a
 * failure puts back the values this change replaced while they still show.
 * A null description is not sent, so the one shown stays.
 */
export function playlistDetailsChange(
  onFailure: (reason: string) => void,
): ChangeSpec<PlaylistDetailsVars, { version: number; trackCount: number }> {
  return {
    action: renamePlaylistAction,
    apply: ({ playlistId, name, description }, client) => {
      const page = client.getQueryData<PlaylistDetailWithBlend>(playlistKey(playlistId))?.detail;
      const stored = useLibraryStore.getState().playlists.find((p) => p.id === playlistId);
      const sent = (value: { name: string; description: string | null }) =>
        description === null ? { name: value.name } : { name: value.name, description: value.description };
      const next = sent({ name, description });
      editPlaylistData(client, playlistId, (detail) => ({ ...detail, ...next }));
      editLibraryData(client, (data) => ({
        playlists: data.playlists.map((p) => (p.id === playlistId ? { ...p, ...next } : p)),
      }));
      return () => {
        const holds = (value: { name: string; description: string | null }) =>
          value.name === name && (description === null || value.description === description);
        if (page) editPlaylistData(client, playlistId, (detail) => (holds(detail) ? { ...detail, ...sent(page) } : detail));
        if (stored) {
          editLibraryData(client, (data) => ({
            playlists: data.playlists.map((p) => (p.id === playlistId && holds(p) ? { ...p, ...sent(stored) } : p)),
          }));
        }
      };
    },
    touches: ({ playlistId }) => playlistTouches(playlistId),
    onFailure: (reason) => onFailure(reason),
  };
}

export interface AddSongVars {
  playlistId: string;
  input: NewPlaylistTrack;
  /** The row shown until the answer comes. */
  track: Track;
  rowId: string;
  addedAt: string;
}

/** A song added from the page: a row with a temporary id at once; the refetch brings its real id. */
export const addSongChange: ChangeSpec<AddSongVars, { version: number; trackCount: number }> = {
  action: ({ playlistId, input }) => addTrackToPlaylistAction({ playlistId, track: input }),
  apply: ({ playlistId, track, rowId, addedAt }, client) => {
    editPlaylistData(client, playlistId, (detail) => {
      const entry: PlaylistEntry = {
        playlistTrackId: rowId,
        position: detail.entries.length,
        addedAt,
        track,
        albumTitle: null,
        albumId: null,
      };
      return { ...detail, entries: [...detail.entries, entry] };
    });
    return () =>
      editPlaylistData(client, playlistId, (detail) => ({
        ...detail,
        entries: detail.entries.filter((entry) => entry.playlistTrackId !== rowId),
      }));
  },
  onSuccess: ({ trackCount, version }, { playlistId }, client) => showTrackCount(client, playlistId, trackCount, version),
  touches: ({ playlistId }) => playlistTouches(playlistId),
};

export interface RemoveSongVars {
  playlistId: string;
  playlistTrackId: string;
}

/** A song removed from the page: the row leaves at once and comes back where it was on failure. */
export const removeSongChange: ChangeSpec<RemoveSongVars, { version: number; trackCount: number }> = {
  action: removeTrackFromPlaylistAction,
  apply: ({ playlistId, playlistTrackId }, client) => {
    let removed: { entry: PlaylistEntry; index: number } | null = null;
    editPlaylistData(client, playlistId, (detail) => {
      const index = detail.entries.findIndex((entry) => entry.playlistTrackId === playlistTrackId);
      if (index < 0) return detail;
      removed = { entry: detail.entries[index]!, index };
      return { ...detail, entries: detail.entries.filter((_, i) => i !== index) };
    });
    return () => {
      const gone = removed;
      if (gone === null) return;
      editPlaylistData(client, playlistId, (detail) => {
        if (detail.entries.some((entry) => entry.playlistTrackId === playlistTrackId)) return detail;
        const entries = [...detail.entries];
        entries.splice(Math.min(gone.index, entries.length), 0, gone.entry);
        return { ...detail, entries };
      });
    };
  },
  onSuccess: ({ trackCount, version }, { playlistId }, client) => showTrackCount(client, playlistId, trackCount, version),
  touches: ({ playlistId }) => playlistTouches(playlistId),
};

/** A playlist change without an optimistic step: settles the playlist's page, the library and the profile pages. */
export function playlistChange<V extends { playlistId: string }, R extends object>(
  action: (vars: V) => Promise<ActionAnswer<R>>,
): ChangeSpec<V, R> {
  return { action, touches: ({ playlistId }) => playlistTouches(playlistId) };
}

/**
 * A change of the library alone (folders, pins, new playlists); `apply` shows
 * it at once and answers how to undo only that.
 */
export function libraryChange<V, R extends object>(
  action: (vars: V) => Promise<ActionAnswer<R>>,
  apply?: ChangeSpec<V, R>["apply"],
  also: (vars: V) => readonly QueryKey[] = () => [],
): ChangeSpec<V, R> {
  return { action, apply, touches: (vars) => [libraryKey, ...also(vars)] };
}

/**
 * Songs added one after another to a playlist; answers how many were added
 * (failures of single songs are silent) and the last song count answered.
 */
export const addSongsChange: ChangeSpec<
  { playlistId: string; tracks: readonly Track[] },
  { added: number; trackCount: number | null; version: number | null }
> = {
  ...playlistChange(async ({ playlistId, tracks }): Promise<ActionAnswer<{ added: number; trackCount: number | null; version: number | null }>> => {
    let added = 0;
    let trackCount: number | null = null;
    let version: number | null = null;
    for (const track of tracks) {
      const result = await addTrackToPlaylistAction({ playlistId, track: playlistTrackInput(track) });
      if (!result.ok) continue;
      added += 1;
      trackCount = result.trackCount;
      version = result.version;
    }
    return { ok: true, added, trackCount, version };
  }),
  onSuccess: ({ trackCount, version }, { playlistId }, client) => {
    if (trackCount !== null) showTrackCount(client, playlistId, trackCount, version ?? undefined);
  },
};

// ---------------------------------------------------------------------------
// Sidebar and follow

export const ORDER_FAILED = "Couldn't save the new order. Try again.";

/** The sidebar's custom order: shown at once; a failure restores the old order while the new one still shows. */
export function sidebarOrderChange(onFailure: (reason: string) => void): ChangeSpec<readonly string[], object> {
  return {
    action: updateSidebarOrderAction,
    apply: (order, client) => {
      const before = useLibraryStore.getState().sidebarOrder;
      const next = [...order];
      editLibraryData(client, () => ({ sidebarOrder: next }));
      return () => {
        if (useLibraryStore.getState().sidebarOrder === next) editLibraryData(client, () => ({ sidebarOrder: before }));
      };
    },
    touches: () => [libraryKey],
    onFailure,
  };
}

export interface FollowVars {
  artistId: string;
  artistName: string;
  imageUrl: string | null;
  /** The state before the press. */
  isFollowing: boolean;
}

/** The artist page's follow and pin state of an artist (all names it was asked with). */
const artistFollowKey = (artistId: string): QueryKey => ["artist", shortId(artistId), "follow"];

const sameArtist = (artist: { id: string; name: string }, artistId: string, artistName: string) =>
  shortId(artist.id) === shortId(artistId) || artist.name.trim().toLowerCase() === artistName.trim().toLowerCase();

/**
 * Follow and unfollow an artist: the library's artists and order change at
 * once. A failure undoes only this change (the artists it removed come back,
 * the one it added goes), so a snapshot that arrived meanwhile stays.
 */
export function followArtistChange(onFailure: (reason: string) => void): ChangeSpec<FollowVars, object> {
  return {
    action: toggleFollowArtistAction,
    apply: ({ artistId, artistName, imageUrl, isFollowing }, client) => {
      const bare = shortId(artistId);
      const { artists, sidebarOrder } = useLibraryStore.getState();
      if (isFollowing) {
        const gone = artists.filter((artist) => sameArtist(artist, artistId, artistName));
        const ids = new Set([`artist:${artistId}`, `artist:${bare}`, ...gone.map((artist) => `artist:${artist.id}`)]);
        const goneOrder = (sidebarOrder ?? []).filter((id) => ids.has(id));
        editLibraryData(client, (data) => ({
          artists: data.artists.filter((artist) => !sameArtist(artist, artistId, artistName)),
          sidebarOrder: data.sidebarOrder?.filter((id) => !ids.has(id)) ?? null,
        }));
        return () =>
          editLibraryData(client, (data) => {
            const back = gone.filter((artist) => !data.artists.some((a) => a.id === artist.id));
            const order = data.sidebarOrder;
            return {
              artists: [...back, ...data.artists],
              sidebarOrder: order === null ? null : [...goneOrder.filter((id) => !order.includes(id)), ...order],
            };
          });
      }
      if (artists.some((artist) => sameArtist(artist, artistId, artistName))) return undefined;
      const orderId = `artist:${bare}`;
      editLibraryData(client, (data) => ({
        artists: [{ id: bare, name: artistName, imageUrl: imageUrl ?? "", isPinned: false }, ...data.artists],
        sidebarOrder: data.sidebarOrder === null ? null : [orderId, ...data.sidebarOrder.filter((id) => id !== orderId)],
      }));
      return () =>
        editLibraryData(client, (data) => ({
          artists: data.artists.filter((artist) => artist.id !== bare),
          sidebarOrder: data.sidebarOrder?.filter((id) => id !== orderId) ?? null,
        }));
    },
    touches: ({ artistId }) => [libraryKey, artistFollowKey(artistId)],
    onFailure,
  };
}

export interface ArtistPinVars {
  /** The artist's id as the library holds it. */
  artistId: string;
  isPinned: boolean;
}

/** Pin and unpin a followed artist: shown at once; a failure puts the old pin back while the new one still shows. */
export function artistPinChange(onFailure: (reason: string) => void): ChangeSpec<ArtistPinVars, object> {
  return {
    action: togglePinArtistAction,
    apply: ({ artistId, isPinned }, client) => {
      const write = (from: boolean | null, to: boolean) =>
        editLibraryData(client, (data) => ({
          artists: data.artists.map((a) => (a.id === artistId && (from === null || a.isPinned === from) ? { ...a, isPinned: to } : a)),
        }));
      write(null, isPinned);
      return () => write(isPinned, !isPinned);
    },
    touches: ({ artistId }) => [libraryKey, artistFollowKey(artistId)],
    onFailure,
  };
}
