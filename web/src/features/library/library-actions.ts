// Library actions: thin wrappers over the library endpoints that answer small
// result records and never throw. User-facing texts are the callers' choice.

import { reasonOf, type Result } from "../../api/client";
import { toTracks, type LibrarySnapshot, type Track } from "../../api/contracts";
import * as api from "../../api/endpoints";

export type ActionResult<T extends object = object> = ({ ok: true } & T) | { ok: false; reason: string };

const LIKE_REASONS: ReadonlySet<string> = new Set(["unauthenticated", "invalid_input", "not_found", "rate_limited"]);

export { reasonOf };

async function settled<T>(run: () => Promise<Result<T>>): Promise<Result<T> | null> {
  try {
    return await run();
  } catch {
    return null;
  }
}

/** Plain {ok} of a library write; any failure is "internal_error" (callers show their own text). */
async function plain(run: () => Promise<Result<unknown>>): Promise<ActionResult> {
  const result = await settled(run);
  if (result?.ok) return { ok: true };
  return { ok: false, reason: result ? reasonOf(result, LIKE_REASONS) : "internal_error" };
}

export async function toggleLikedTrack(
  input: string | { trackId: string },
): Promise<ActionResult<{ isLiked: boolean }>> {
  const trackId = (typeof input === "string" ? input : input?.trackId ?? "").trim();
  if (trackId === "") return { ok: false, reason: "invalid_input" };
  const result = await settled(() => api.toggleLike(trackId));
  if (result === null) return { ok: false, reason: "internal_error" };
  if (!result.ok) return { ok: false, reason: reasonOf(result, LIKE_REASONS) };
  return { ok: true, isLiked: result.value.isLiked };
}

/** Liked state of each id; empty for an empty list (no request) and for a failed request. */
export async function checkIfLikedBatch(trackIds: readonly string[]): Promise<Record<string, boolean>> {
  if (trackIds.length === 0) return {};
  const result = await settled(() => api.fetchLikedMap(trackIds));
  return result?.ok ? result.value.liked : {};
}

export async function getLibrarySnapshotAction(): Promise<LibrarySnapshot | null> {
  const result = await settled(() => api.fetchLibrary());
  return result?.ok ? result.value : null;
}

export async function getLikedTracksAction(): Promise<Track[]> {
  const result = await settled(() => api.fetchLikedTracks());
  return result?.ok ? toTracks(result.value.entries.map((entry) => entry.track)) : [];
}

export async function getAlbumTracksAction(albumId: string): Promise<Track[]> {
  const result = await settled(() => api.fetchAlbumDetail(albumId));
  return result?.ok ? toTracks(result.value.tracks) : [];
}

export async function getPlaylistTracksForQueueAction(playlistId: string): Promise<Track[]> {
  const id = typeof playlistId === "string" ? playlistId.trim() : "";
  if (id === "") return [];
  const result = await settled(() => api.fetchPlaylistDetail(id));
  if (!result?.ok || result.value.detail === null) return [];
  return toTracks(result.value.detail.entries.map((entry) => entry.track));
}

export function toggleAlbumSaveAction(input: {
  albumId: string;
  albumTitle: string;
  artworkUrl: string | null;
  isSaved: boolean;
}): Promise<ActionResult> {
  return plain(() => api.toggleAlbumSave(input));
}

export function toggleFollowArtistAction(input: {
  artistId: string;
  artistName: string;
  imageUrl: string | null;
  isFollowing: boolean;
}): Promise<ActionResult> {
  return plain(() => api.toggleArtistFollow(input));
}

export function togglePinArtistAction(input: { artistId: string; isPinned: boolean }): Promise<ActionResult> {
  return plain(() => api.setArtistPin(input.artistId, input.isPinned));
}

export function createPlaylistFolderAction(input: { name: string }): Promise<ActionResult> {
  return plain(() => api.createFolder(input.name));
}

export function renameFolderAction(input: { folderId: string; name: string }): Promise<ActionResult> {
  return plain(() => api.updateFolder(input.folderId, { name: input.name }));
}

export function toggleFolderPinAction(input: { folderId: string; isPinned: boolean }): Promise<ActionResult> {
  return plain(() => api.updateFolder(input.folderId, { isPinned: input.isPinned }));
}

export function deleteFolderAction(input: { folderId: string }): Promise<ActionResult> {
  return plain(() => api.deleteFolder(input.folderId));
}

export function movePlaylistToFolderAction(input: { playlistId: string; folderId: string }): Promise<ActionResult> {
  return plain(() => api.addPlaylistToFolder(input.folderId, input.playlistId));
}

export function removePlaylistFromFolderAction(input: {
  playlistId: string;
  folderId: string;
}): Promise<ActionResult> {
  return plain(() => api.removePlaylistFromFolder(input.folderId, input.playlistId));
}

export function togglePlaylistPinAction(input: { playlistId: string; isPinned: boolean }): Promise<ActionResult> {
  return plain(() => api.updatePlaylist(input.playlistId, { isPinned: input.isPinned }));
}

export function toggleTasteProfileAction(input: {
  playlistId: string;
  excludeFromTaste: boolean;
}): Promise<ActionResult> {
  return plain(() => api.updatePlaylist(input.playlistId, { excludeFromTaste: input.excludeFromTaste }));
}

/** The service takes at most this many ids in a saved order. */
export const SIDEBAR_ORDER_LIMIT = 500;

/** Saves the sidebar order; only its first 500 ids are sent (the service refuses more). */
export function updateSidebarOrderAction(order: readonly string[]): Promise<ActionResult> {
  return plain(() => api.saveSidebarOrder(order.slice(0, SIDEBAR_ORDER_LIMIT)));
}
