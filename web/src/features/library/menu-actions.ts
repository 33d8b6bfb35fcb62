// The library changes that the sidebar's menus and the collection pages share,
// each one query mutation (see query/change): the library changes at once
// (store and ["library"] answer) within the change, after a refetch of the
// library already running is cut off, the action follows, the toast tells the
// outcome, and the keys the change touches are settled. A failed change puts
// the old value back, but only while the library still holds the value this
// change set (a later change wins).

import type { LibraryFolder, LibraryPlaylist, PlaylistVisibility } from "../../api/contracts";
import { shortId } from "../../api/ids";
import { useUIStore } from "../../components/ui-store";
import type { QueryClient } from "@tanstack/react-query";
import { runChange, type ActionAnswer } from "../../query/change";
import { playlistQuery } from "../../query/queries";
import { editLibraryData, libraryChange, profilesKey } from "./changes";
import {
  movePlaylistToFolderAction,
  removePlaylistFromFolderAction,
  toggleAlbumSaveAction,
  toggleFolderPinAction,
  togglePlaylistPinAction,
  toggleTasteProfileAction,
} from "./library-actions";
import { copyPlaylistAction, toggleSavedPlaylist, updatePlaylistVisibility } from "./playlist-actions";
import { useLibraryStore } from "./store";

export const TEXTS = {
  pinned: "Pinned to Library",
  unpinned: "Unpinned from Library",
  pinFailed: "Couldn't update the pin. Try again.",
  excluded: "Excluded from taste profile",
  included: "Included in taste profile",
  tasteFailed: "Couldn't update your taste profile. Try again.",
  nowPrivate: "Playlist is now private",
  nowPublic: "Playlist is now public",
  visibilityFailed: "Couldn't change who can see this playlist. Try again.",
  addedToLibrary: "Added to Your Library",
  removedFromLibrary: "Removed from Your Library",
  libraryFailed: "Couldn't update Your Library. Try again.",
  copied: "Saved a copy to your library",
  copyFailed: "Couldn't save a copy. Try again.",
} as const;

const toast = (message: string) => useUIStore.getState().showToast(message);
const error = (message: string) => useUIStore.getState().showError(message);
const playlistKey = (playlistId: string) => [playlistQuery(playlistId).queryKey];

/** What a change shows at once, within the change; answers how to undo only that. */
type Show = (client: QueryClient) => () => void;

/**
 * Runs one library change: `show` makes its optimistic step (taken back on
 * failure); the toast follows success, the error text a failure.
 */
async function change<V, R extends object>(
  action: (vars: V) => Promise<ActionAnswer<R>>,
  vars: V,
  texts: { done: string | null; failed: string },
  show?: Show,
  also?: (vars: V) => readonly (readonly unknown[])[],
): Promise<boolean> {
  const apply = show && ((_vars: V, client: QueryClient) => show(client));
  const result = await runChange({ ...libraryChange(action, apply, also), onFailure: () => error(texts.failed) }, vars);
  if (result.ok && texts.done !== null) toast(texts.done);
  return result.ok;
}

/** Sets a field of a library playlist; its undo applies only while the field still holds `next`. */
function setPlaylistField<K extends keyof LibraryPlaylist>(
  id: string,
  field: K,
  next: LibraryPlaylist[K],
  previous: LibraryPlaylist[K],
): Show {
  return (client) => {
    const write = (from: LibraryPlaylist[K] | null, to: LibraryPlaylist[K]) =>
      editLibraryData(client, (data) => ({
        playlists: data.playlists.map((p) => (p.id === id && (from === null || p[field] === from) ? { ...p, [field]: to } : p)),
      }));
    write(null, next);
    return () => write(next, previous);
  };
}

export function setPlaylistPinned(playlistId: string, isPinned: boolean): Promise<boolean> {
  return change(
    togglePlaylistPinAction,
    { playlistId, isPinned },
    { done: isPinned ? TEXTS.pinned : TEXTS.unpinned, failed: TEXTS.pinFailed },
    setPlaylistField(playlistId, "isPinned", isPinned, !isPinned),
  );
}

export function setPlaylistTasteExcluded(playlistId: string, excludeFromTaste: boolean): Promise<boolean> {
  return change(
    toggleTasteProfileAction,
    { playlistId, excludeFromTaste },
    { done: excludeFromTaste ? TEXTS.excluded : TEXTS.included, failed: TEXTS.tasteFailed },
    setPlaylistField(playlistId, "excludeFromTaste", excludeFromTaste, !excludeFromTaste),
  );
}

/** "Make private" / "Make public": private when the playlist is public, else public. */
export function flipPlaylistVisibility(playlistId: string, current: PlaylistVisibility): Promise<boolean> {
  const next: PlaylistVisibility = current === "public" ? "private" : "public";
  return change(
    updatePlaylistVisibility,
    { playlistId, visibility: next },
    { done: next === "private" ? TEXTS.nowPrivate : TEXTS.nowPublic, failed: TEXTS.visibilityFailed },
    setPlaylistField(playlistId, "visibility", next, current),
    () => [...playlistKey(playlistId), profilesKey],
  );
}

export function setFolderPinned(folderId: string, isPinned: boolean): Promise<boolean> {
  return change(
    toggleFolderPinAction,
    { folderId, isPinned },
    { done: isPinned ? TEXTS.pinned : TEXTS.unpinned, failed: TEXTS.pinFailed },
    (client) => {
      const write = (from: boolean | null, to: boolean) =>
        editLibraryData(client, (data) => ({
          folders: data.folders.map((f) => (f.id === folderId && (from === null || f.isPinned === from) ? { ...f, isPinned: to } : f)),
        }));
      write(null, isPinned);
      return () => write(isPinned, !isPinned);
    },
  );
}

export function movePlaylistToFolder(playlistId: string, folder: Pick<LibraryFolder, "id" | "name">): Promise<boolean> {
  return change(
    movePlaylistToFolderAction,
    { playlistId, folderId: folder.id },
    { done: `Moved to ${folder.name}`, failed: `Couldn't move it to ${folder.name}. Try again.` },
  );
}

export function removePlaylistFromFolder(playlistId: string, folder: Pick<LibraryFolder, "id" | "name">): Promise<boolean> {
  return change(
    removePlaylistFromFolderAction,
    { playlistId, folderId: folder.id },
    { done: `Removed from ${folder.name}`, failed: `Couldn't remove it from ${folder.name}. Try again.` },
  );
}

/** The folder of the store that holds a playlist, if any. */
export function folderOfPlaylist(playlistId: string): LibraryFolder | undefined {
  return useLibraryStore.getState().folders.find((folder) => folder.playlistIds.includes(playlistId));
}

/** The copy is the user's own playlist, listed on their profile page too. */
export function savePlaylistCopy(playlistId: string): Promise<boolean> {
  return change(copyPlaylistAction, { playlistId }, { done: TEXTS.copied, failed: TEXTS.copyFailed }, undefined, () => [profilesKey]);
}

/** The save request flips the saved state: an answer that it is saved (it had left the library elsewhere) is no removal. */
async function unsavePlaylist(vars: { playlistId: string }): Promise<ActionAnswer<{ isSaved: boolean }>> {
  const result = await toggleSavedPlaylist(vars);
  return result.ok && result.isSaved ? { ok: false, reason: "saved" } : result;
}

/** "Remove from library" of a saved playlist the user does not own. */
export function removeSavedPlaylist(playlistId: string): Promise<boolean> {
  return change(
    unsavePlaylist,
    { playlistId },
    { done: TEXTS.removedFromLibrary, failed: TEXTS.libraryFailed },
    undefined,
    () => playlistKey(playlistId),
  );
}

/** Whether the store holds the album (matched by the id's last segment). */
export function isAlbumSaved(albumId: string, albums = useLibraryStore.getState().albums): boolean {
  const key = shortId(albumId);
  return albums.some((album) => shortId(album.id) === key);
}

/**
 * Saves or removes an album: the library changes at once and every press
 * sends its own request; the toast follows success; a failure puts the old
 * state back while the library still shows this toggle's state.
 */
export function toggleAlbumSaved(album: { id: string; title: string; artworkUrl: string | null }): Promise<boolean> {
  const key = shortId(album.id);
  const existing = useLibraryStore.getState().albums.find((entry) => shortId(entry.id) === key);
  const wasSaved = existing !== undefined;
  const entry = existing ?? {
    id: album.id,
    title: album.title,
    artworkUrl: album.artworkUrl,
    savedAt: new Date().toISOString(),
  };
  return change(
    toggleAlbumSaveAction,
    { albumId: album.id, albumTitle: album.title, artworkUrl: album.artworkUrl, isSaved: wasSaved },
    { done: wasSaved ? TEXTS.removedFromLibrary : TEXTS.addedToLibrary, failed: TEXTS.libraryFailed },
    (client) => {
      const apply = (saved: boolean) =>
        editLibraryData(client, (data) => {
          const rest = data.albums.filter((a) => shortId(a.id) !== key);
          return { albums: saved ? [entry, ...rest] : rest };
        });
      apply(!wasSaved);
      return () => {
        if (isAlbumSaved(album.id) === !wasSaved) apply(wasSaved);
      };
    },
  );
}
