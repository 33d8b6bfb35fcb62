// Playlist actions: each checks its argument's shape, calls one endpoint and
// answers a small result record. Nothing here throws; the changes built on
// them (see changes.ts) settle the queries they touch.

import type { Result } from "../../api/client";
import type { NewPlaylistTrack, PlaylistVisibility, Track } from "../../api/contracts";
import * as api from "../../api/endpoints";
import { shortId } from "../../api/ids";
import { reasonOf, type ActionResult } from "./library-actions";

const PLAYLIST_REASONS: ReadonlySet<string> = new Set([
  "unauthenticated",
  "invalid_input",
  "not_found",
  "forbidden",
  "rate_limited",
]);
const SAVE_REASONS: ReadonlySet<string> = new Set([
  "unauthenticated",
  "invalid_input",
  "not_found",
  "owner",
  "rate_limited",
]);
const VISIBILITY_REASONS: ReadonlySet<string> = new Set([
  "unauthenticated",
  "invalid_input",
  "not_found",
  "rate_limited",
]);
const VISIBILITIES: ReadonlySet<string> = new Set(["public", "private", "unlisted", "followers"]);

/** The reason of a failed playlist action: "conflict" is a duplicate name. */
export function playlistReason(result: Result<unknown>): string {
  if (!result.ok && result.failure.code === "conflict") return "duplicate_name";
  return reasonOf(result, PLAYLIST_REASONS);
}

const INVALID = { ok: false, reason: "invalid_input" } as const;

const isText = (value: unknown): value is string => typeof value === "string";
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

async function run<T, R extends object>(
  call: () => Promise<Result<T>>,
  onSuccess: (value: T) => R,
  reason: (result: Result<unknown>) => string = playlistReason,
): Promise<ActionResult<R>> {
  let result: Result<T>;
  try {
    result = await call();
  } catch {
    return { ok: false, reason: "internal_error" };
  }
  if (!result.ok) return { ok: false, reason: reason(result) };
  return { ok: true, ...onSuccess(result.value) };
}

export function createPlaylistAction(input: { name: string }): Promise<ActionResult<{ playlistId: string }>> {
  if (!isRecord(input) || !isText(input.name) || input.name.trim() === "") return Promise.resolve(INVALID);
  return run(
    () => api.createPlaylist(input.name.trim()),
    (value) => ({ playlistId: value.id }),
  );
}

export function renamePlaylistAction(input: {
  playlistId: string;
  name: string;
  description?: string | null;
}): Promise<ActionResult<{ version: number; trackCount: number }>> {
  if (!isRecord(input) || !isText(input.playlistId) || !isText(input.name)) return Promise.resolve(INVALID);
  const patch: api.PlaylistPatch = { name: input.name };
  if (isText(input.description)) patch.description = input.description;
  return run(
    () => api.updatePlaylist(input.playlistId, patch),
    (value) => ({ version: value.version ?? 0, trackCount: 0 }),
  );
}

export function deletePlaylistAction(input: { playlistId: string }): Promise<ActionResult> {
  if (!isRecord(input) || !isText(input.playlistId)) return Promise.resolve(INVALID);
  return run(
    () => api.deletePlaylist(input.playlistId),
    () => ({}),
  );
}

function isTrackInput(track: unknown): track is NewPlaylistTrack {
  return (
    isRecord(track) &&
    isText(track.providerTrackId) &&
    isText(track.title) &&
    isText(track.artistNames) &&
    typeof track.durationMs === "number" &&
    (track.artworkUrl === null || isText(track.artworkUrl))
  );
}

/** What a playlist stores of a song: its provider id (last segment), title, artist names, duration and artwork. */
export function playlistTrackInput(track: Track): NewPlaylistTrack {
  return {
    providerTrackId: shortId(track.id),
    title: track.title,
    artistNames: track.artists.map((artist) => artist.name).join(", "),
    durationMs: track.durationMs,
    artworkUrl: track.artworkUrl,
  };
}

export function addTrackToPlaylistAction(input: {
  playlistId: string;
  track: NewPlaylistTrack;
}): Promise<ActionResult<{ version: number; trackCount: number }>> {
  if (!isRecord(input) || !isText(input.playlistId) || !isTrackInput(input.track)) return Promise.resolve(INVALID);
  return run(
    () => api.addPlaylistTrack(input.playlistId, input.track),
    (value) => ({ version: value.version, trackCount: value.trackCount }),
  );
}

export function removeTrackFromPlaylistAction(input: {
  playlistId: string;
  playlistTrackId: string;
}): Promise<ActionResult<{ version: number; trackCount: number }>> {
  if (!isRecord(input) || !isText(input.playlistId) || !isText(input.playlistTrackId)) return Promise.resolve(INVALID);
  return run(
    () => api.removePlaylistTrack(input.playlistId, input.playlistTrackId),
    (value) => ({ version: value.version, trackCount: value.trackCount }),
  );
}

export function copyPlaylistAction(input: {
  playlistId: string;
}): Promise<ActionResult<{ playlistId: string; trackCount: number }>> {
  if (!isRecord(input) || !isText(input.playlistId)) return Promise.resolve(INVALID);
  return run(
    () => api.copyPlaylist(input.playlistId),
    (value) => ({ playlistId: value.id, trackCount: value.trackCount }),
  );
}

export function toggleSavedPlaylist(input: {
  playlistId: string;
}): Promise<ActionResult<{ isSaved: boolean; followerCount: number }>> {
  if (!isRecord(input) || !isText(input.playlistId)) return Promise.resolve(INVALID);
  return run(
    () => api.togglePlaylistSave(input.playlistId),
    (value) => ({ isSaved: value.isSaved, followerCount: value.followerCount }),
    (result) => reasonOf(result, SAVE_REASONS),
  );
}

export function updatePlaylistVisibility(input: {
  playlistId: string;
  visibility: PlaylistVisibility;
}): Promise<ActionResult<{ visibility: PlaylistVisibility; version: number }>> {
  if (!isRecord(input) || !isText(input.playlistId) || !isText(input.visibility) || !VISIBILITIES.has(input.visibility)) {
    return Promise.resolve(INVALID);
  }
  return run(
    () => api.updatePlaylist(input.playlistId, { visibility: input.visibility }),
    (value) => ({ visibility: value.visibility ?? input.visibility, version: value.version ?? 0 }),
    (result) => reasonOf(result, VISIBILITY_REASONS),
  );
}
