// The optimistic library changes that the sidebar's menus and the collection
// pages share: the store changes first, the request follows, the toast tells
// the outcome. A failed change puts the old value back, but only while the
// store still holds the value this change set (a later change wins).

import type { LibraryFolder, LibraryPlaylist, PlaylistVisibility } from "../../api/contracts";
import { shortId } from "../../api/ids";
import { useUIStore } from "../../components/ui-store";
import {
  movePlaylistToFolderAction,
  removePlaylistFromFolderAction,
  toggleAlbumSaveAction,
  toggleFolderPinAction,
  togglePlaylistPinAction,
  toggleTasteProfileAction,
} from "./library-actions";
import { copyPlaylistAction, toggleSavedPlaylist, updatePlaylistVisibility } from "./playlist-actions";
import { refreshLibrarySnapshot } from "./read-cache";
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

/** Sets a field of a store playlist; answers a rollback that applies only while the field still holds `next`. */
function setPlaylistField<K extends keyof LibraryPlaylist>(
  id: string,
  field: K,
  next: LibraryPlaylist[K],
  previous: LibraryPlaylist[K],
): () => void {
  useLibraryStore.getState().updatePlaylist(id, { [field]: next } as Partial<LibraryPlaylist>);
  return () => {
    const current = useLibraryStore.getState().playlists.find((p) => p.id === id);
    if (current && current[field] === next) {
      useLibraryStore.getState().updatePlaylist(id, { [field]: previous } as Partial<LibraryPlaylist>);
    }
  };
}

export async function setPlaylistPinned(playlistId: string, isPinned: boolean): Promise<boolean> {
  const rollback = setPlaylistField(playlistId, "isPinned", isPinned, !isPinned);
  const result = await togglePlaylistPinAction({ playlistId, isPinned });
  if (!result.ok) {
    rollback();
    error(TEXTS.pinFailed);
    return false;
  }
  toast(isPinned ? TEXTS.pinned : TEXTS.unpinned);
  void refreshLibrarySnapshot();
  return true;
}

export async function setPlaylistTasteExcluded(playlistId: string, excludeFromTaste: boolean): Promise<boolean> {
  const rollback = setPlaylistField(playlistId, "excludeFromTaste", excludeFromTaste, !excludeFromTaste);
  const result = await toggleTasteProfileAction({ playlistId, excludeFromTaste });
  if (!result.ok) {
    rollback();
    error(TEXTS.tasteFailed);
    return false;
  }
  toast(excludeFromTaste ? TEXTS.excluded : TEXTS.included);
  return true;
}

/** "Make private" / "Make public": private when the playlist is public, else public. */
export async function flipPlaylistVisibility(playlistId: string, current: PlaylistVisibility): Promise<boolean> {
  const next: PlaylistVisibility = current === "public" ? "private" : "public";
  const rollback = setPlaylistField(playlistId, "visibility", next, current);
  const result = await updatePlaylistVisibility({ playlistId, visibility: next });
  if (!result.ok) {
    rollback();
    error(TEXTS.visibilityFailed);
    return false;
  }
  toast(next === "private" ? TEXTS.nowPrivate : TEXTS.nowPublic);
  return true;
}

export async function setFolderPinned(folderId: string, isPinned: boolean): Promise<boolean> {
  const write = (value: boolean) =>
    useLibraryStore.setState((s) => ({
      folders: s.folders.map((f) => (f.id === folderId ? { ...f, isPinned: value } : f)),
    }));
  write(isPinned);
  const result = await toggleFolderPinAction({ folderId, isPinned });
  if (!result.ok) {
    if (useLibraryStore.getState().folders.find((f) => f.id === folderId)?.isPinned === isPinned) write(!isPinned);
    error(TEXTS.pinFailed);
    return false;
  }
  toast(isPinned ? TEXTS.pinned : TEXTS.unpinned);
  void refreshLibrarySnapshot();
  return true;
}

export async function movePlaylistToFolder(playlistId: string, folder: Pick<LibraryFolder, "id" | "name">): Promise<boolean> {
  const result = await movePlaylistToFolderAction({ playlistId, folderId: folder.id });
  await refreshLibrarySnapshot();
  if (result.ok) toast(`Moved to ${folder.name}`);
  else error(`Couldn't move it to ${folder.name}. Try again.`);
  return result.ok;
}

export async function removePlaylistFromFolder(
  playlistId: string,
  folder: Pick<LibraryFolder, "id" | "name">,
): Promise<boolean> {
  const result = await removePlaylistFromFolderAction({ playlistId, folderId: folder.id });
  await refreshLibrarySnapshot();
  if (result.ok) toast(`Removed from ${folder.name}`);
  else error(`Couldn't remove it from ${folder.name}. Try again.`);
  return result.ok;
}

/** The folder of the store that holds a playlist, if any. */
export function folderOfPlaylist(playlistId: string): LibraryFolder | undefined {
  return useLibraryStore.getState().folders.find((folder) => folder.playlistIds.includes(playlistId));
}

export async function savePlaylistCopy(playlistId: string): Promise<boolean> {
  const result = await copyPlaylistAction({ playlistId });
  if (!result.ok) {
    error(TEXTS.copyFailed);
    return false;
  }
  void refreshLibrarySnapshot();
  toast(TEXTS.copied);
  return true;
}

/** "Remove from library" of a saved playlist the user does not own. */
export async function removeSavedPlaylist(playlistId: string): Promise<boolean> {
  const result = await toggleSavedPlaylist({ playlistId });
  if (!result.ok) {
    error(TEXTS.libraryFailed);
    return false;
  }
  await refreshLibrarySnapshot();
  toast(TEXTS.removedFromLibrary);
  return true;
}

/** Whether the store holds the album (matched by the id's last segment). */
export function isAlbumSaved(albumId: string, albums = useLibraryStore.getState().albums): boolean {
  const key = shortId(albumId);
  return albums.some((album) => shortId(album.id) === key);
}

/**
 * Saves or removes an album: the store changes at once and every press sends
 * its own request; the toast follows success; a failure puts the old state
 * back while the store still shows this toggle's state.
 */
export async function toggleAlbumSaved(album: { id: string; title: string; artworkUrl: string | null }): Promise<boolean> {
  const key = shortId(album.id);
  const existing = useLibraryStore.getState().albums.find((entry) => shortId(entry.id) === key);
  const wasSaved = existing !== undefined;
  const entry = existing ?? {
    id: album.id,
    title: album.title,
    artworkUrl: album.artworkUrl,
    savedAt: new Date().toISOString(),
  };
  const apply = (saved: boolean) =>
    useLibraryStore.setState((s) => ({
      albums: saved ? [entry, ...s.albums.filter((a) => shortId(a.id) !== key)] : s.albums.filter((a) => shortId(a.id) !== key),
    }));
  apply(!wasSaved);
  const result = await toggleAlbumSaveAction({
    albumId: album.id,
    albumTitle: album.title,
    artworkUrl: album.artworkUrl,
    isSaved: wasSaved,
  });
  if (result.ok) {
    toast(wasSaved ? TEXTS.removedFromLibrary : TEXTS.addedToLibrary);
    return true;
  }
  if (isAlbumSaved(album.id) === !wasSaved) apply(wasSaved);
  error(TEXTS.libraryFailed);
  return false;
}
