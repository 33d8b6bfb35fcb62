// Every operation of the service API that the client uses, one function each.
// Each function is a single `request` call with its method, path, query, body
// and answer contract; none retries, caches or post-processes on its own.
// Screens, stores and actions call these by name and read the result record.

import * as A from "./account-contracts";
import * as C from "./contracts";
import { apiFetch, failure, failureFromAnswer, MESSAGES, request, validatedAnswer, type Result } from "./client";
import { pathSegment, shortId } from "./ids";
import { InvalidPathError } from "./legacy-routes";
import { z } from "./notation";

/** Options every endpoint function accepts. */
export interface CallOptions {
  signal?: AbortSignal;
}

/** A caller's value as one path segment. */
const seg = pathSegment;

export { shortId };

// ---------------------------------------------------------------------------
// Session and account

export function fetchResetTokenStatus(token: string, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/auth/password/reset?token=${encodeURIComponent(token)}`,
    schema: A.ResetTokenStatus,
    authenticated: false,
    ...opts,
  });
}

export function fetchOAuthProviders(opts: CallOptions = {}) {
  return request({ path: "/api/v1/auth/oauth/providers", schema: A.OAuthProviders, authenticated: false, ...opts });
}

export function fetchMe(opts: CallOptions & { timeoutMs?: number } = {}) {
  return request({ path: "/api/v1/me", schema: A.MeResponse, ...opts });
}

export type UserPreferencesPatch = Partial<
  Pick<
    A.UserPreferences,
    | "autoplay"
    | "crossfadeSeconds"
    | "gaplessPlayback"
    | "volumeNormalization"
    | "defaultVolume"
    | "autoResume"
    | "rememberQueue"
  >
>;

export function updateUserPreferences(patch: UserPreferencesPatch, opts: CallOptions = {}) {
  return request({ path: "/api/v1/me", method: "PATCH", body: patch, schema: C.OkAck, ...opts });
}

export function logoutEverywhere(opts: CallOptions = {}) {
  return request({ path: "/api/v1/auth/logout-all", method: "POST", schema: C.OkAck, ...opts });
}

export function fetchAccountSecurity(opts: CallOptions = {}) {
  return request({ path: "/api/v1/account/security", schema: A.AccountSecurity, ...opts });
}

export function changePassword(
  body: { currentPassword: string; newPassword: string; confirmPassword: string },
  opts: CallOptions = {},
) {
  return request({ path: "/api/v1/account/password", method: "POST", body, schema: A.PasswordChanged, ...opts });
}

export function updateAccountProfile(
  profile: { displayName: string; handle: string; bio?: string | null },
  opts: CallOptions = {},
) {
  const body: Record<string, unknown> = {
    displayName: profile.displayName.trim(),
    handle: profile.handle.trim(),
  };
  if (typeof profile.bio === "string") body.bio = profile.bio.trim();
  return request({ path: "/api/v1/account/profile", method: "PATCH", body, schema: A.AccountProfile, ...opts });
}

export function checkHandleAvailability(handle: string, opts: CallOptions = {}) {
  return request({ path: "/api/v1/account/handle", query: { handle }, schema: A.HandleCheck, ...opts });
}

export function fetchAccountTaste(opts: CallOptions = {}) {
  return request({ path: "/api/v1/account/taste", schema: A.AccountTaste, ...opts });
}

export function updateTaste(
  body: { genres: string[]; artists: { id?: string; name: string }[] },
  opts: CallOptions = {},
) {
  return request({ path: "/api/v1/account/taste", method: "PATCH", body, schema: C.OkAck, ...opts });
}

export function deleteAccount(body: { confirmText: string; currentPassword?: string }, opts: CallOptions = {}) {
  return request({ path: "/api/v1/account", method: "DELETE", body, schema: C.OkAck, ...opts });
}

export function fetchNotificationPreferences(opts: CallOptions = {}) {
  return request({ path: "/api/v1/account/notifications", schema: A.NotificationPreferences, ...opts });
}

export function updateNotificationPreference(
  body: { type: A.NotificationType; enabled: boolean },
  opts: CallOptions = {},
) {
  return request({
    path: "/api/v1/account/notifications",
    method: "PUT",
    body,
    schema: A.NotificationPreferences,
    ...opts,
  });
}

export function fetchListeningPrivacy(opts: CallOptions = {}) {
  return request({ path: "/api/v1/me/listening-privacy", schema: A.ListeningPrivacy, ...opts });
}

export function updateListeningPrivacy(patch: Partial<A.ListeningPrivacy>, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/me/listening-privacy",
    method: "PATCH",
    body: patch,
    schema: A.ListeningPrivacy,
    ...opts,
  });
}

export function fetchRecommendationPrefs(opts: CallOptions = {}) {
  return request({ path: "/api/v1/me/recommendation-prefs", schema: A.RecommendationPrefs, ...opts });
}

export function updateRecommendationPrefs(
  patch: Partial<Omit<A.RecommendationPrefs, "updatedAt">>,
  opts: CallOptions = {},
) {
  return request({
    path: "/api/v1/me/recommendation-prefs",
    method: "PATCH",
    body: patch,
    schema: A.RecommendationPrefs,
    ...opts,
  });
}

export function fetchPersonalization(opts: CallOptions = {}) {
  return request({ path: "/api/v1/account/personalization", schema: A.Personalization, ...opts });
}

export function savePersonalization(
  body: { audioEffects: unknown } | { appearance: unknown },
  opts: CallOptions = {},
) {
  return request({
    path: "/api/v1/account/personalization",
    method: "PUT",
    body,
    schema: A.PersonalizationSaved,
    ...opts,
  });
}

export type MediaSlot = "avatar" | "banner" | "cover" | "background";

export interface MediaSlotSpec {
  width: number;
  height: number;
  label: string;
}

export const MEDIA_SLOTS: Readonly<Record<MediaSlot, MediaSlotSpec>> = {
  avatar: { width: 512, height: 512, label: "Profile picture" },
  banner: { width: 1500, height: 500, label: "Profile banner" },
  cover: { width: 640, height: 640, label: "Playlist cover" },
  background: { width: 1920, height: 1080, label: "Background" },
};

export const MEDIA_IMAGE_TYPES = ["image/jpeg", "image/png", "image/webp", "image/gif", "image/avif"] as const;
export const MEDIA_MAX_BYTES = 10_000_000;
export const MEDIA_UPLOAD_TIMEOUT_MS = 60_000;

export interface CropRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function uploadMedia(
  slot: MediaSlot,
  upload: { file: Blob; crop: CropRect; playlistId?: string },
  opts: CallOptions = {},
) {
  const form = new FormData();
  form.append("file", upload.file, "upload");
  form.append("crop", JSON.stringify(upload.crop));
  if (upload.playlistId !== undefined) form.append("playlistId", upload.playlistId);
  return request({
    path: `/api/v1/media/${slot}`,
    method: "POST",
    body: form,
    schema: A.MediaUrl,
    timeoutMs: MEDIA_UPLOAD_TIMEOUT_MS,
    ...opts,
  });
}

export function deleteMedia(slot: MediaSlot, playlistId?: string, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/media/${slot}`,
    method: "DELETE",
    query: { playlistId },
    schema: A.MediaUrl,
    ...opts,
  });
}

export function fetchDiscordSettings(opts: CallOptions = {}) {
  return request({ path: "/api/v1/me/discord", schema: A.DiscordSettings, ...opts });
}

export function updateDiscordSharing(enabled: boolean, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/me/discord",
    method: "PATCH",
    body: { enabled },
    schema: A.DiscordSharing,
    ...opts,
  });
}

export function disconnectDiscord(opts: CallOptions = {}) {
  return request({ path: "/api/v1/me/discord", method: "DELETE", schema: C.OkAck, ...opts });
}

export function startDiscordConnect(codeChallenge: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/me/discord/connect",
    method: "POST",
    body: { codeChallenge },
    schema: A.DiscordConnectStart,
    ...opts,
  });
}

export function completeDiscordConnect(handoff: string, codeVerifier: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/me/discord/complete",
    method: "POST",
    body: { handoff, codeVerifier },
    schema: A.ConnectionCompleted,
    ...opts,
  });
}

// ---------------------------------------------------------------------------
// Onboarding

export function fetchOnboardingOptions(opts: CallOptions = {}) {
  return request({ path: "/api/v1/onboarding/options", schema: A.OnboardingOptions, ...opts });
}

export function saveTaste(
  body: { genres: string[]; languages: string[]; artists: { id: string; name: string }[] },
  opts: CallOptions = {},
) {
  return request({ path: "/api/v1/onboarding/taste", method: "POST", body, schema: A.TasteSaved, ...opts });
}

// ---------------------------------------------------------------------------
// Catalogue and playback

function joinIds(ids: string | readonly string[]): string {
  return typeof ids === "string" ? ids : ids.join(",");
}

export function fetchSongs(ids: string | readonly string[], opts: CallOptions = {}) {
  return request({ path: "/api/v1/songs", query: { ids: joinIds(ids) }, schema: C.SongsResponse, ...opts });
}

/** Source lookup of the offline download manager; takes the (possibly prefixed) track id. */
export function fetchOfflineSource(trackId: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/songs",
    query: { ids: shortId(trackId), purpose: "offline" },
    schema: C.SongsResponse,
    ...opts,
  });
}

export function search(q: string, opts: CallOptions = {}) {
  return request({ path: "/api/v1/search", query: { q }, schema: C.SearchResponse, ...opts });
}

export function fetchHome(opts: CallOptions = {}) {
  return request({ path: "/api/v1/home", schema: C.HomeResponse, ...opts });
}

export function fetchRecentlyPlayed(opts: CallOptions = {}) {
  return request({ path: "/api/v1/home/recently-played", schema: C.RecentlyPlayedResponse, ...opts });
}

export function fetchDiscover(opts: CallOptions = {}) {
  return request({ path: "/api/v1/discover", schema: C.DiscoverResponse, ...opts });
}

export function fetchGenres(opts: CallOptions = {}) {
  return request({ path: "/api/v1/genres", schema: C.GenresResponse, ...opts });
}

export function fetchGenreFeed(slug: string, page = 1, opts: CallOptions = {}) {
  return request({ path: `/api/v1/genres/${seg(slug)}`, query: { page }, schema: C.GenreFeed, ...opts });
}

export function fetchTrackDetail(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/tracks/${seg(id)}`, schema: C.TrackDetail, ...opts });
}

export function fetchTrackLyrics(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/tracks/${seg(id)}/lyrics`, schema: C.TrackLyrics, ...opts });
}

export function fetchTrackRecommendations(id: string, limit: number, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/tracks/${seg(id)}/recommendations`,
    query: { limit },
    schema: C.RecommendationsResponse,
    ...opts,
  });
}

export interface RecommendationsQuery {
  seeds: readonly string[];
  limit: number;
  station?: string;
  mode?: string;
  exclude?: readonly string[];
}

export function fetchRecommendations(params: RecommendationsQuery, opts: CallOptions = {}) {
  const exclude = params.exclude && params.exclude.length > 0 ? params.exclude.join(",") : undefined;
  return request({
    path: "/api/v1/recommendations",
    query: {
      seeds: params.seeds.join(","),
      limit: params.limit,
      station: params.station,
      mode: params.mode,
      exclude,
    },
    schema: C.RecommendationsResponse,
    ...opts,
  });
}

export function fetchAlbumDetail(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/albums/${seg(id)}`, schema: C.AlbumDetail, ...opts });
}

export function fetchArtistDetail(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/artists/${seg(id)}`, schema: C.ArtistDetail, ...opts });
}

export function fetchArtistTracksPage(id: string, cursor: number, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/artists/${seg(id)}/tracks`,
    query: { cursor },
    schema: C.ArtistTracksPage,
    ...opts,
  });
}

/** The play log of the player. */
export function logPlay(body: C.PlayLog, opts: CallOptions = {}) {
  return request({ path: "/api/v1/analytics/plays", method: "POST", body, schema: C.OkAck, ...opts });
}

// ---------------------------------------------------------------------------
// Library

export function fetchLibrary(opts: CallOptions = {}) {
  return request({ path: "/api/v1/library", schema: C.LibrarySnapshot, ...opts });
}

export function fetchLikedTracks(opts: CallOptions = {}) {
  return request({ path: "/api/v1/library/liked", schema: C.LikedTracksResponse, ...opts });
}

export function toggleLike(trackId: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/library/likes",
    method: "POST",
    body: { trackId },
    schema: C.LikeToggled,
    ...opts,
  });
}

export function fetchLikedMap(trackIds: readonly string[], opts: CallOptions = {}) {
  return request({
    path: "/api/v1/library/likes/batch",
    method: "POST",
    body: { trackIds },
    schema: C.LikedMap,
    ...opts,
  });
}

export function toggleArtistFollow(
  body: { artistId: string; artistName: string; imageUrl: string | null; isFollowing: boolean },
  opts: CallOptions = {},
) {
  return request({
    path: "/api/v1/library/artists/follow",
    method: "POST",
    body,
    schema: C.FollowState,
    ...opts,
  });
}

export function fetchArtistFollowState(id: string, name?: string | null, opts: CallOptions = {}) {
  const nameQuery = name ? `?name=${encodeURIComponent(name)}` : "";
  return request({
    path: `/api/v1/library/artists/${seg(id)}${nameQuery}`,
    schema: C.ArtistFollowState,
    ...opts,
  });
}

export function setArtistPin(id: string, isPinned: boolean, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/library/artists/${seg(id)}`,
    method: "PATCH",
    body: { isPinned },
    schema: C.OkAck,
    ...opts,
  });
}

export function toggleAlbumSave(
  body: { albumId: string; albumTitle: string; artworkUrl: string | null; isSaved: boolean },
  opts: CallOptions = {},
) {
  return request({ path: "/api/v1/library/albums/save", method: "POST", body, schema: C.AlbumSaved, ...opts });
}

export function fetchRecents(offset: number, limit: number, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/library/recents?offset=${offset}&limit=${limit}`,
    schema: C.RecentsPage,
    ...opts,
  });
}

export function createFolder(name: string, opts: CallOptions = {}) {
  return request({ path: "/api/v1/library/folders", method: "POST", body: { name }, schema: C.Created, ...opts });
}

export function updateFolder(id: string, patch: { name?: string; isPinned?: boolean }, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/library/folders/${seg(id)}`,
    method: "PATCH",
    body: patch,
    schema: C.OkAck,
    ...opts,
  });
}

export function deleteFolder(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/library/folders/${seg(id)}`, method: "DELETE", schema: C.OkAck, ...opts });
}

export function addPlaylistToFolder(folderId: string, playlistId: string, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/library/folders/${seg(folderId)}/playlists`,
    method: "POST",
    body: { playlistId },
    schema: C.OkAck,
    ...opts,
  });
}

export function removePlaylistFromFolder(folderId: string, playlistId: string, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/library/folders/${seg(folderId)}/playlists`,
    method: "DELETE",
    body: { playlistId },
    schema: C.OkAck,
    ...opts,
  });
}

export function saveSidebarOrder(order: readonly string[], opts: CallOptions = {}) {
  return request({
    path: "/api/v1/library/sidebar-order",
    method: "PUT",
    body: { order },
    schema: C.OkAck,
    ...opts,
  });
}

export function fetchSmartFolders(opts: CallOptions = {}) {
  return request({ path: "/api/v1/library/smart-folders", schema: C.SmartFolders, ...opts });
}

export function autoOrganizeLibrary(
  dimension: "genre" | "language" | "mood" | "artist",
  keys?: readonly string[],
  opts: CallOptions = {},
) {
  const body: Record<string, unknown> = { dimension };
  if (keys !== undefined) body.keys = keys;
  return request({
    path: "/api/v1/library/auto-organize",
    method: "POST",
    body,
    schema: C.AutoOrganized,
    ...opts,
  });
}

// ---------------------------------------------------------------------------
// Playlists

export function fetchPlaylistDetail(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/playlists/${seg(id)}`, schema: C.PlaylistDetailResponse, ...opts });
}

/** The playlist page's read of the same path, with the Blend parts. */
export function fetchPlaylistWithBlend(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/playlists/${seg(id)}`, schema: C.PlaylistDetailWithBlend, ...opts });
}

export function createPlaylist(name: string, opts: CallOptions = {}) {
  return request({ path: "/api/v1/playlists", method: "POST", body: { name }, schema: C.Created, ...opts });
}

export interface PlaylistPatch {
  name?: string;
  description?: string | null;
  visibility?: C.PlaylistVisibility;
  isPinned?: boolean;
  excludeFromTaste?: boolean;
  isCollaborative?: boolean;
}

export function updatePlaylist(id: string, patch: PlaylistPatch, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/playlists/${seg(id)}`,
    method: "PATCH",
    body: patch,
    schema: C.PlaylistUpdated,
    ...opts,
  });
}

export function deletePlaylist(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/playlists/${seg(id)}`, method: "DELETE", schema: C.OkAck, ...opts });
}

export function addPlaylistTrack(id: string, track: C.NewPlaylistTrack, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/playlists/${seg(id)}/tracks`,
    method: "POST",
    body: { track },
    schema: C.PlaylistTrackChange,
    ...opts,
  });
}

export function removePlaylistTrack(id: string, playlistTrackId: string, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/playlists/${seg(id)}/tracks`,
    method: "DELETE",
    body: { playlistTrackId },
    schema: C.PlaylistTrackChange,
    ...opts,
  });
}

export function togglePlaylistSave(id: string, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/playlists/${seg(id)}/save`,
    method: "POST",
    body: {},
    schema: C.PlaylistSaved,
    ...opts,
  });
}

export function copyPlaylist(id: string, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/playlists/${seg(id)}/copy`,
    method: "POST",
    body: {},
    schema: C.PlaylistCopied,
    ...opts,
  });
}

export function fetchPlaylistHealth(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/playlists/${seg(id)}/health`, schema: C.PlaylistHealth, ...opts });
}

export function fixPlaylistHealth(
  id: string,
  body: { removeDuplicates: boolean; removeUnavailable: boolean },
  opts: CallOptions = {},
) {
  return request({
    path: `/api/v1/playlists/${seg(id)}/health`,
    method: "POST",
    body,
    schema: C.HealthFixed,
    ...opts,
  });
}

export function fetchPlaylistSnapshots(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/playlists/${seg(id)}/snapshots`, schema: C.SnapshotList, ...opts });
}

export function savePlaylistSnapshot(id: string, label: string | null, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/playlists/${seg(id)}/snapshots`,
    method: "POST",
    body: { label },
    schema: C.SnapshotList,
    ...opts,
  });
}

export function restorePlaylistSnapshot(id: string, snapshotId: string, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/playlists/${seg(id)}/snapshots/${seg(snapshotId)}/restore`,
    method: "POST",
    body: {},
    schema: C.SnapshotRestored,
    ...opts,
  });
}

export function fetchPlaylistActivity(id: string, cursor: string | null, opts: CallOptions = {}) {
  const cursorQuery = cursor === null ? "" : `?cursor=${encodeURIComponent(cursor)}`;
  return request({
    path: `/api/v1/playlists/${seg(id)}/activity${cursorQuery}`,
    schema: C.PlaylistActivityPage,
    ...opts,
  });
}

export function fetchPlaylistDna(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/playlist-dna/${seg(id)}`, schema: A.PlaylistDna, ...opts });
}

// ---------------------------------------------------------------------------
// Radio

export const RADIO_EXCLUDE_LIMIT = 300;

export function startRadioStation(
  body: { seedType: C.RadioSeedType; seedId: string; tune?: C.StationTune },
  opts: CallOptions = {},
) {
  return request({ path: "/api/v1/radio", method: "POST", body, schema: C.RadioStationResponse, ...opts });
}

export function fetchRadioNext(id: string, limit: number, exclude: readonly string[] = [], opts: CallOptions = {}) {
  const excluded = exclude.length > 0 ? exclude.slice(0, RADIO_EXCLUDE_LIMIT).join(",") : undefined;
  return request({
    path: `/api/v1/radio/${seg(id)}/next`,
    query: { limit, exclude: excluded },
    schema: C.RadioStationResponse,
    ...opts,
  });
}

export function retuneRadioStation(id: string, tune: C.StationTune, opts: CallOptions = {}) {
  return request({ path: `/api/v1/radio/${seg(id)}`, method: "PATCH", body: tune, schema: C.RadioRetuned, ...opts });
}

export function fetchRadioStations(opts: CallOptions = {}) {
  return request({ path: "/api/v1/radio", schema: C.RadioStations, ...opts });
}

export function deleteRadioStation(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/radio/${seg(id)}`, method: "DELETE", schema: C.RadioDeleted, ...opts });
}

// ---------------------------------------------------------------------------
// Social

export function fetchFriendsActivity(limit = 40, opts: CallOptions = {}) {
  return request({ path: "/api/v1/friends/activity", query: { limit }, schema: A.FriendsActivity, ...opts });
}

export function fetchFriendsListening(opts: CallOptions = {}) {
  return request({ path: "/api/v1/friends/listening", schema: A.FriendsListening, ...opts });
}

export function fetchProfile(handle: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/profiles/${seg(handle)}`, schema: A.Profile, ...opts });
}

export function toggleFollow(targetUserId: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/social/follow",
    method: "POST",
    body: { targetUserId },
    schema: A.FollowToggled,
    ...opts,
  });
}

export function fetchBlockedUsers(opts: CallOptions = {}) {
  return request({ path: "/api/v1/social/block", schema: A.BlockedUsers, ...opts });
}

export function setUserBlocked(targetUserId: string, blocked: boolean, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/social/block",
    method: blocked ? "POST" : "DELETE",
    body: { targetUserId },
    schema: A.BlockState,
    ...opts,
  });
}

// ---------------------------------------------------------------------------
// Jam and Connect

export function createJam(name?: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/jam",
    method: "POST",
    body: name === undefined ? {} : { name },
    schema: A.JamCreated,
    ...opts,
  });
}

export function joinJam(joinCode: string, playbackMode: "local" | "remote", opts: CallOptions = {}) {
  return request({
    path: "/api/v1/jam/join",
    method: "POST",
    body: { joinCode, playbackMode },
    schema: A.JamJoined,
    ...opts,
  });
}

export function fetchJamInvite(code: string, opts: CallOptions = {}) {
  return request({ path: "/api/v1/jam/invite", query: { code }, schema: A.JamInvite, ...opts });
}

export function fetchActiveJam(opts: CallOptions = {}) {
  return request({ path: "/api/v1/jam/active", schema: A.ActiveJam, ...opts });
}

export function fetchJamRoom(opts: CallOptions = {}) {
  return request({ path: "/api/v1/jam/room", schema: A.JamRoom, ...opts });
}

export function updateJamPermissions(
  patch: { guestsCanControlPlayback?: boolean; guestsCanAddToQueue?: boolean },
  opts: CallOptions = {},
) {
  return request({
    path: "/api/v1/jam/permissions",
    method: "PATCH",
    body: patch,
    schema: A.JamPermissions,
    ...opts,
  });
}

export function kickJamParticipant(userId: string, opts: CallOptions = {}) {
  return request({ path: "/api/v1/jam/kick", method: "POST", body: { userId }, schema: C.OkAck, ...opts });
}

export function leaveJam(opts: CallOptions = {}) {
  return request({ path: "/api/v1/jam/leave", method: "POST", schema: C.OkAck, ...opts });
}

export function endJam(opts: CallOptions = {}) {
  return request({ path: "/api/v1/jam/end", method: "POST", schema: C.OkAck, ...opts });
}

export function requestJamTicket(opts: CallOptions = {}) {
  return request({ path: "/api/v1/jam/ticket", method: "POST", schema: A.JamTicket, ...opts });
}

export function forgetConnectDevice(id: string, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/connect/devices/${seg(id)}`,
    method: "DELETE",
    schema: A.DeviceForgotten,
    ...opts,
  });
}

// ---------------------------------------------------------------------------
// Blend

export function fetchBlends(opts: CallOptions = {}) {
  return request({ path: "/api/v1/blend", schema: A.BlendList, ...opts });
}

export function createBlend(opts: CallOptions = {}) {
  return request({ path: "/api/v1/blend", method: "POST", schema: A.BlendCreated, ...opts });
}

export function joinBlend(inviteCode: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/blend/join",
    method: "POST",
    body: { inviteCode },
    schema: A.BlendJoined,
    ...opts,
  });
}

export function fetchBlendInvite(code: string, opts: CallOptions = {}) {
  return request({ path: "/api/v1/blend/invite", query: { code }, schema: A.BlendInvite, ...opts });
}

export function resolveBlendPlaylist(id: string, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/blend/${seg(id)}/playlist`,
    method: "POST",
    schema: A.BlendPlaylistResolved,
    ...opts,
  });
}

export function removeBlend(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/blend/${seg(id)}`, method: "DELETE", schema: C.OkAck, ...opts });
}

// ---------------------------------------------------------------------------
// Import from another service

export function fetchImportOverview(opts: CallOptions = {}) {
  return request({ path: "/api/v1/import", schema: A.ImportOverview, ...opts });
}

export function fetchSpotifyPlaylists(offset: number, query: string, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/import/playlists?offset=${offset}&query=${encodeURIComponent(query)}`,
    schema: A.SpotifyPlaylistsPage,
    ...opts,
  });
}

export function startSpotifyImport(spotifyPlaylistId: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/import/start",
    method: "POST",
    body: { spotifyPlaylistId },
    schema: A.ImportJobResponse,
    ...opts,
  });
}

export function startSpotifyLinkImport(spotifyUrl: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/import/start",
    method: "POST",
    body: { spotifyUrl },
    schema: A.ImportJobResponse,
    ...opts,
  });
}

export function linkSpotifyProfile(profile: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/import/spotify/profile",
    method: "POST",
    body: { profile },
    schema: A.SpotifyProfileLinked,
    ...opts,
  });
}

export function fetchImportJob(id: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/import/jobs/${seg(id)}`, schema: A.ImportJobResponse, ...opts });
}

export function disconnectSpotify(opts: CallOptions = {}) {
  return request({
    path: "/api/v1/import/disconnect",
    method: "POST",
    body: {},
    schema: A.SpotifyDisconnected,
    ...opts,
  });
}

/** First half of the Spotify account connection (proof-key challenge optional). */
export function startSpotifyConnect(codeChallenge?: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/import/spotify/authorize",
    method: "POST",
    body: codeChallenge === undefined ? {} : { codeChallenge },
    schema: A.SpotifyConnectStart,
    ...opts,
  });
}

export function completeSpotifyConnect(handoff: string, codeVerifier: string, opts: CallOptions = {}) {
  return request({
    path: "/api/v1/import/spotify/complete",
    method: "POST",
    body: { handoff, codeVerifier },
    schema: A.ConnectionCompleted,
    ...opts,
  });
}

// ---------------------------------------------------------------------------
// Insights

export function fetchStats(period: A.StatsPeriod, opts: CallOptions = {}) {
  return request({
    path: `/api/v1/stats?period=${encodeURIComponent(period)}`,
    schema: A.StatsResponse,
    ...opts,
  });
}

export function fetchCapsule(periodKey: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/capsule/${seg(periodKey)}`, schema: A.CapsuleResponse, ...opts });
}

export function fetchCapsuleMonths(opts: CallOptions = {}) {
  return request({ path: "/api/v1/capsule/months", schema: A.CapsuleMonths, ...opts });
}

export function fetchArchiveMonth(month: string | null, opts: CallOptions = {}) {
  const monthQuery = month === null ? "" : `?month=${encodeURIComponent(month)}`;
  return request({ path: `/api/v1/archive${monthQuery}`, schema: A.ArchiveMonth, ...opts });
}

export function fetchArchiveDay(date: string, opts: CallOptions = {}) {
  return request({ path: `/api/v1/archive/day?date=${encodeURIComponent(date)}`, schema: A.ArchiveDay, ...opts });
}

export function fetchDnaEvolution(opts: CallOptions = {}) {
  return request({ path: "/api/v1/dna/evolution", schema: A.DnaEvolution, ...opts });
}

export type TimeMachineGranularity = "day" | "week" | "month" | "year";

export function fetchTimeMachine(
  granularity: TimeMachineGranularity,
  date: string | null,
  today: string,
  opts: CallOptions = {},
) {
  const dateQuery = date === null ? "" : `&date=${encodeURIComponent(date)}`;
  return request({
    path: `/api/v1/time-machine?granularity=${granularity}${dateQuery}&today=${encodeURIComponent(today)}`,
    schema: A.TimeMachine,
    ...opts,
  });
}

// ---------------------------------------------------------------------------
// The legacy road (fetch-compatible, no refresh-and-retry): answers are read
// and validated here so that callers get the same result record.

async function legacyJson<T>(
  input: string,
  init: RequestInit | undefined,
  schema: z.ZodType<T> | undefined,
): Promise<Result<T | undefined>> {
  let response: Response;
  try {
    response = await apiFetch(input, init);
  } catch (error) {
    if (init?.signal?.aborted) return { ok: false, failure: failure("aborted", MESSAGES.aborted) };
    if (error instanceof InvalidPathError || (error instanceof Error && error.message.startsWith("quorvane-desktop: no bearer route"))) {
      return { ok: false, failure: failure("invalid_input", MESSAGES.invalidInput) };
    }
    return { ok: false, failure: failure("network", MESSAGES.connectionLost) };
  }
  if (response.status < 200 || response.status > 299) {
    return { ok: false, failure: await failureFromAnswer(response) };
  }
  if (!schema) return { ok: true, value: undefined };
  let body: string;
  try {
    body = await response.text();
  } catch {
    if (init?.signal?.aborted) return { ok: false, failure: failure("aborted", MESSAGES.aborted) };
    return { ok: false, failure: failure("invalid_response", MESSAGES.malformed) };
  }
  return validatedAnswer(body, schema);
}

/** The player's stream-URL lookup. */
export function fetchStreamSources(trackId: string, opts: CallOptions = {}) {
  return legacyJson(`/api/songs?ids=${encodeURIComponent(shortId(trackId))}`, opts, C.SongsResponse) as Promise<
    Result<C.SongsResponse>
  >;
}

const LyricLinesAnswer = z.union([
  z.object({ ok: z.literal(true), synced: z.boolean(), lines: z.array(C.LyricLine) }),
  z.object({ ok: z.literal(false), reason: z.string() }),
]);

/** Timed lyric lines of the lyrics view. */
export function fetchLyricLines(trackId: string, opts: CallOptions & { cache?: RequestCache } = {}) {
  return legacyJson(`/api/lyrics?track=${encodeURIComponent(trackId)}`, opts, LyricLinesAnswer) as Promise<
    Result<z.infer<typeof LyricLinesAnswer>>
  >;
}

/** Search suggestions while typing (never from the web view's cache). */
export function fetchSearchSuggestions(q: string, opts: CallOptions = {}) {
  return legacyJson(`/api/search?q=${encodeURIComponent(q)}`, { ...opts, cache: "no-store" }, C.SearchResponse) as Promise<
    Result<C.SearchResponse>
  >;
}

/** Artist search of onboarding (never from the web view's cache). */
export function searchOnboardingArtists(q: string, opts: CallOptions = {}) {
  return legacyJson(`/api/onboarding/artists?q=${encodeURIComponent(q)}`, { ...opts, cache: "no-store" }, A.OnboardingArtistSearch) as Promise<
    Result<z.infer<typeof A.OnboardingArtistSearch>>
  >;
}

/** The service's now-playing report. */
export function reportNowPlaying(report: C.NowPlayingReport, opts: CallOptions & { keepalive?: boolean } = {}) {
  return legacyJson(
    "/api/now-playing",
    {
      method: "POST",
      headers: { "content-type": "application/json", accept: "application/json" },
      body: JSON.stringify(report),
      ...opts,
    },
    undefined,
  ) as Promise<Result<undefined>>;
}

/** Forgotten-password request (no token). */
export function requestPasswordReset(email: string, opts: CallOptions = {}) {
  return legacyJson(
    "/api/v1/auth/password/forgot",
    {
      method: "POST",
      headers: { "content-type": "application/json", accept: "application/json" },
      body: JSON.stringify({ email: email.trim() }),
      ...opts,
    },
    undefined,
  ) as Promise<Result<undefined>>;
}

/** Sets a new password with a reset token (no token). */
export function resetPassword(token: string, password: string, opts: CallOptions = {}) {
  return legacyJson(
    "/api/v1/auth/password/reset",
    {
      method: "POST",
      headers: { "content-type": "application/json", accept: "application/json" },
      body: JSON.stringify({ token, password }),
      ...opts,
    },
    undefined,
  ) as Promise<Result<undefined>>;
}
