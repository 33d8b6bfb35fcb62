// Query keys, query functions and cache options of every kind of service data
// that screens read. A query function calls its endpoint function and unwraps
// the result (a failure becomes an error carrying the failure's message);
// a few screen queries map a failure to a neutral value instead.

import { queryOptions, type QueryClient } from "@tanstack/react-query";
import * as A from "../api/account-contracts";
import { toTrack, type Genre, type HomeResponse, type LyricLine, type Track } from "../api/contracts";
import { unwrapResult } from "../api/client";
import * as api from "../api/endpoints";
import { shortId } from "../api/ids";
import { queryClient as pageQueryClient } from "./client";

export const ME_STALE_TIME_MS = 300_000;
export const LONG_STALE_TIME_MS = 3_600_000;

// ---------------------------------------------------------------------------
// Shared queries

export const meQuery = () =>
  queryOptions({
    queryKey: ["me"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchMe({ signal })),
    staleTime: ME_STALE_TIME_MS,
  });

/** The home answer with its track lists normalised. */
export function normaliseHome(home: HomeResponse): HomeResponse {
  return {
    ...home,
    recentlyPlayed: home.recentlyPlayed.map(toTrack),
    suggested: home.suggested.map(toTrack),
  };
}

export const homeQuery = () =>
  queryOptions({
    queryKey: ["home"] as const,
    queryFn: async ({ signal }) => normaliseHome(unwrapResult(await api.fetchHome({ signal }))),
  });

export const discoverQuery = () =>
  queryOptions({
    queryKey: ["discover"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchDiscover({ signal })),
  });

export const libraryQuery = () =>
  queryOptions({
    queryKey: ["library"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchLibrary({ signal })),
  });

export const likedTracksQuery = () =>
  queryOptions({
    queryKey: ["library", "liked"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchLikedTracks({ signal })),
  });

export const playlistQuery = (id: string) =>
  queryOptions({
    queryKey: ["playlist", id] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchPlaylistWithBlend(id, { signal })),
    enabled: id !== "",
  });

export const albumQuery = (id: string) =>
  queryOptions({
    queryKey: ["album", id] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchAlbumDetail(id, { signal })),
    enabled: id !== "",
  });

export const genreQuery = (slug: string) =>
  queryOptions({
    queryKey: ["genre", slug] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchGenreFeed(slug, 1, { signal })),
    enabled: slug !== "",
  });

export const artistQuery = (id: string) =>
  queryOptions({
    queryKey: ["artist", id] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchArtistDetail(id, { signal })),
    enabled: id !== "",
  });

export const trackQuery = (id: string) =>
  queryOptions({
    queryKey: ["track", id] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchTrackDetail(id, { signal })),
    enabled: id !== "",
  });

export const statsQuery = (period: A.StatsPeriod) =>
  queryOptions({
    queryKey: ["stats", period] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchStats(period, { signal })),
  });

export const capsuleQuery = (periodKey: string) =>
  queryOptions({
    queryKey: ["capsule", periodKey] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchCapsule(periodKey, { signal })),
  });

export const capsuleMonthsQuery = () =>
  queryOptions({
    queryKey: ["capsule-months"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchCapsuleMonths({ signal })),
  });

export const importQuery = () =>
  queryOptions({
    queryKey: ["import"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchImportOverview({ signal })),
  });

export const activeJamQuery = () =>
  queryOptions({
    queryKey: ["jam", "active"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchActiveJam({ signal })),
  });

export interface JamSummary {
  sessionId: string;
  publicId: string;
  name: string | null;
  joinCode: string;
  status: A.JamRoom["status"];
  role: A.JamRoom["viewerRole"];
  participantCount: number;
  isPlaying: boolean;
  guestsCanControlPlayback: boolean;
  guestsCanAddToQueue: boolean;
  hostUserId: string;
  viewerId: string | null;
  members: Pick<A.JamMember, "userId" | "handle" | "displayName" | "avatarUrl" | "role" | "isConnected">[];
}

/** Builds the Jam summary from the active-Jam answer and the room. */
export function buildJamSummary(active: A.ActiveJam, room: A.JamRoom, viewerId: string | null): JamSummary {
  return {
    sessionId: room.sessionId,
    publicId: room.publicId,
    name: room.name,
    joinCode: room.joinCode,
    status: room.status,
    role: room.viewerRole,
    participantCount: room.members.length,
    isPlaying: active.snapshot?.isPlaying ?? false,
    guestsCanControlPlayback: room.guestsCanControlPlayback,
    guestsCanAddToQueue: room.guestsCanAddToQueue,
    hostUserId: room.hostUserId,
    viewerId,
    members: room.members.map((member) => ({
      userId: member.userId,
      handle: member.handle,
      displayName: member.displayName,
      avatarUrl: member.avatarUrl,
      role: member.role,
      isConnected: member.isConnected,
    })),
  };
}

const JAM_SUMMARY_KEY = ["jam", "active", "summary"] as const;

export const jamSummaryQuery = (viewerId: string | null, client: QueryClient = pageQueryClient) =>
  queryOptions({
    queryKey: [...JAM_SUMMARY_KEY, viewerId] as const,
    queryFn: async ({ signal }): Promise<JamSummary | null> => {
      const active = await client.fetchQuery(activeJamQuery());
      if (active.jam === null) return null;
      const room = unwrapResult(await api.fetchJamRoom({ signal }));
      return buildJamSummary(active, room, viewerId);
    },
  });

export const blendsQuery = () =>
  queryOptions({
    queryKey: ["blends"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchBlends({ signal })),
  });

export const friendsActivityQuery = () =>
  queryOptions({
    queryKey: ["friends", "activity"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchFriendsActivity(30, { signal })),
  });

export const profileQuery = (handle: string) =>
  queryOptions({
    queryKey: ["profile", handle] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchProfile(handle, { signal })),
    enabled: handle !== "",
  });

export const accountSecurityQuery = () =>
  queryOptions({
    queryKey: ["account", "security"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchAccountSecurity({ signal })),
  });

export const discordSettingsQuery = () =>
  queryOptions({
    queryKey: ["account", "discord"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchDiscordSettings({ signal })),
  });

export const onboardingOptionsQuery = () =>
  queryOptions({
    queryKey: ["onboarding", "options"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchOnboardingOptions({ signal })),
  });

// ---------------------------------------------------------------------------
// Screen queries

/**
 * The empty list that stands for a failed read of a long-kept list. It is not the service's answer, so it
 * is not kept as long as an answer is: it counts as stale at once and is read again at the next use.
 */
function unreadList<T>(): T[] {
  return Object.freeze([]) as unknown as T[];
}

/** Cache options keeping answers `staleTime` and the `unread` list of a failed read not at all. */
function keptUnlessUnread(unread: unknown, staleTime: number) {
  return {
    staleTime: (query: { state: { data: unknown } }) => (query.state.data === unread ? 0 : staleTime),
    // The unread list must stay that very list to be told apart from an answer.
    structuralSharing: false,
  } as const;
}

export const UNREAD_OAUTH_PROVIDERS = unreadList<A.OAuthProviders["providers"][number]>();

export const oauthProvidersQuery = () =>
  queryOptions({
    queryKey: ["auth", "oauth-providers"] as const,
    queryFn: async ({ signal }) => {
      const result = await api.fetchOAuthProviders({ signal });
      return result.ok ? result.value.providers : UNREAD_OAUTH_PROVIDERS;
    },
    ...keptUnlessUnread(UNREAD_OAUTH_PROVIDERS, LONG_STALE_TIME_MS),
  });

export const resetTokenQuery = (token: string) =>
  queryOptions({
    queryKey: ["auth", "reset-token", token] as const,
    queryFn: async ({ signal }): Promise<A.ResetTokenStatus["status"]> => {
      const result = await api.fetchResetTokenStatus(token, { signal });
      return result.ok ? result.value.status : "invalid";
    },
    enabled: token !== "",
  });

const KNOWN_NOTIFICATION_TYPES: ReadonlySet<string> = new Set(A.NOTIFICATION_TYPES);

export interface NotificationChoice {
  type: A.NotificationType;
  enabled: boolean;
}

/** The notification preferences of types this client knows, in the service's order. */
export function knownNotificationChoices(entries: readonly { type: string; enabled: boolean }[]): NotificationChoice[] {
  return entries.filter((entry): entry is NotificationChoice => KNOWN_NOTIFICATION_TYPES.has(entry.type));
}

export const notificationPreferencesQuery = () =>
  queryOptions({
    queryKey: ["account", "notifications"] as const,
    // A failed read is a failure: an empty list would read as no choices to make.
    queryFn: async ({ signal }): Promise<NotificationChoice[]> =>
      knownNotificationChoices(unwrapResult(await api.fetchNotificationPreferences({ signal })).preferences),
  });

export const blockedUsersQuery = () =>
  queryOptions({
    queryKey: ["account", "blocked"] as const,
    // A failed read is a failure: an empty list would read as "nobody blocked".
    queryFn: async ({ signal }) => unwrapResult(await api.fetchBlockedUsers({ signal })).users,
  });

export const accountTasteQuery = () =>
  queryOptions({
    queryKey: ["account", "taste"] as const,
    // A failed read is a failure: an empty taste would read as nothing chosen, and be saved as such.
    queryFn: async ({ signal }): Promise<A.AccountTaste> => unwrapResult(await api.fetchAccountTaste({ signal })),
  });

/** The genres of a read that failed: told apart from an answer by identity. */
export const UNREAD_GENRES = unreadList<Genre>();

export const genresQuery = () =>
  queryOptions({
    queryKey: ["genres"] as const,
    queryFn: async ({ signal }) => {
      const result = await api.fetchGenres({ signal });
      return result.ok ? result.value.genres : UNREAD_GENRES;
    },
    ...keptUnlessUnread(UNREAD_GENRES, LONG_STALE_TIME_MS),
  });

export const recentsFirstPageQuery = () =>
  queryOptions({
    queryKey: ["library", "recents", "first-page"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchRecents(0, 30, { signal })),
  });

export const artistFollowQuery = (id: string, name: string | null, artistLoaded: boolean) =>
  queryOptions({
    queryKey: ["artist", id, "follow", name] as const,
    queryFn: async ({ signal }) => {
      const result = await api.fetchArtistFollowState(id, name, { signal });
      return result.ok ? result.value : { isFollowing: false, isPinned: false };
    },
    enabled: id !== "" && artistLoaded,
  });

export const trackLyricsQuery = (id: string) =>
  queryOptions({
    queryKey: ["track", id, "lyrics"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchTrackLyrics(id, { signal })),
    staleTime: LONG_STALE_TIME_MS,
  });

export const SYNCED_LYRICS_STALE_TIME_MS = 300_000;
export const SIMILAR_TRACKS_STALE_TIME_MS = 600_000;

export interface SyncedLyrics {
  synced: boolean;
  lines: LyricLine[];
}

/** Timed lyric lines of a track (the lyrics route, never cached by the web view); null when it has none. */
export const syncedLyricsQuery = (trackId: string) => {
  const id = shortId(trackId.trim()).trim();
  return queryOptions({
    queryKey: ["track", id, "lyrics", "synced"] as const,
    queryFn: async ({ signal }): Promise<SyncedLyrics | null> => {
      // The lyrics lines are the service's by the short id, like every track path.
      const result = await api.fetchLyricLines(id, { cache: "no-store", signal });
      if (!result.ok && result.failure.code === "not_found") return null;
      // The request's own failure, so that a shown view asks again once the service can answer.
      const answer = unwrapResult(result);
      if (answer.ok) return { synced: answer.synced, lines: answer.lines };
      if (answer.reason === "not_found") return null;
      throw new Error(answer.reason);
    },
    staleTime: SYNCED_LYRICS_STALE_TIME_MS,
  });
};

/** Songs like one track, through the batch recommendations request (seed: its short id); a failure throws. */
async function readSimilarTracks(trackId: string, count: number, signal?: AbortSignal): Promise<Track[]> {
  const id = shortId(trackId.trim());
  if (id === "") return [];
  return unwrapResult(await api.fetchRecommendations({ seeds: [id], limit: count }, { signal })).tracks;
}

/** Songs like one track, through the batch recommendations request (seed: its short id); [] on failure. */
export function fetchSimilarTracks(trackId: string, count: number, signal?: AbortSignal): Promise<Track[]> {
  return readSimilarTracks(trackId, count, signal).catch(() => []);
}

/**
 * Songs like one track. A failed read fails the query (not an empty list), so that songs already shown stay
 * through a later read the service did not answer.
 */
export const similarTracksQuery = (trackId: string, count: number) =>
  queryOptions({
    queryKey: ["track", shortId(trackId.trim()), "recommendations", count] as const,
    queryFn: ({ signal }) => readSimilarTracks(trackId, count, signal),
    staleTime: SIMILAR_TRACKS_STALE_TIME_MS,
  });

export const trackRecommendationsQuery = (id: string) =>
  queryOptions({
    queryKey: ["track", id, "recommendations"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchTrackRecommendations(id, 5, { signal })),
  });

/** An invite screen's look-up of its route code: the invite, or null when there is none (never an error). */
export type InviteLookup<T> = (code: string, signal: AbortSignal) => Promise<T | null>;

export const jamInviteQuery = (code: string, lookup: InviteLookup<A.JamInvite>) =>
  queryOptions({
    queryKey: ["jam", "invite", code] as const,
    queryFn: ({ signal }) => lookup(code, signal),
    enabled: code !== "",
  });

export const blendInviteQuery = (code: string, lookup: InviteLookup<A.BlendInvite>) =>
  queryOptions({
    queryKey: ["blend", "invite", code] as const,
    queryFn: ({ signal }) => lookup(code, signal),
    enabled: code !== "",
  });

// ---------------------------------------------------------------------------
// Clearing and invalidation

/** Drops every cached query (sign-out, another user, lost session). */
export function clearQueryCache(client: QueryClient = pageQueryClient): void {
  client.clear();
}

/** Marks one playlist stale (a track was removed on its page). */
export function invalidatePlaylist(id: string, client: QueryClient = pageQueryClient): Promise<void> {
  return client.invalidateQueries({ queryKey: ["playlist", id] });
}

/** Marks the Jam summary stale, whoever views it (the room was left without a change of this client). */
export function invalidateJamSummary(client: QueryClient = pageQueryClient): Promise<void> {
  return client.invalidateQueries({ queryKey: JAM_SUMMARY_KEY });
}

/** Marks the import overview stale. */
export function invalidateImport(client: QueryClient = pageQueryClient): Promise<void> {
  return client.invalidateQueries({ queryKey: ["import"] });
}

/** Stores a raw "/api/v1/me" answer as the data of ["me"] when it validates. */
export function storeMeAnswer(raw: unknown, client: QueryClient = pageQueryClient): boolean {
  if (raw === null || raw === undefined) return false;
  const parsed = A.MeResponse.safeParse(raw);
  if (!parsed.success) return false;
  client.setQueryData(meQuery().queryKey, parsed.data);
  return true;
}

/** What a signed-in status prefetches (the library snapshot is loaded by the library store). */
export function prefetchAfterSignIn(currentPath: string, client: QueryClient = pageQueryClient): void {
  void client.prefetchQuery(activeJamQuery());
  if (currentPath === "/" || currentPath === "/home") {
    void client.prefetchQuery(homeQuery());
    void client.prefetchQuery(discoverQuery());
  }
}
