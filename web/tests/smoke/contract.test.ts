// Contract smoke run: calls every endpoint function against the running fake
// service, ordered so that each one reaches at least one validated success
// (a second account joins the Jam and the Blend, the artist is followed before
// it is pinned, the reset token is a valid one, ...). It fails on any answer
// that does not fit its contract, on any refusal that the call did not name as
// expected (a refusal of the request itself, "invalid_input" or
// "invalid_json", is never expected), on any operation the service does not
// know, and on any endpoint function that never succeeded.

import { afterAll, beforeAll, describe, expect, inject, it } from "vitest";
import { createApiClient, setApiClient, type Result } from "../../src/api/client";
import * as endpoints from "../../src/api/endpoints";
import { createLegacyFetch, setLegacyFetch } from "../../src/api/legacy-routes";
import type { Track } from "../../src/api/contracts";
import { control, FIXTURE_PASSWORD, signIn } from "../support/fake-service";

type Problem = { name: string; detail: string };

const problems: Problem[] = [];
const refusals: string[] = [];
const called = new Set<string>();
const succeeded = new Set<string>();
const lastBodies: { url: string; status: number; body: string }[] = [];
let currentCall = "";
/** Rewrites JSON request bodies on their way out (the check that the run can fail). */
let rewriteBody: ((body: Record<string, unknown>) => Record<string, unknown>) | null = null;

/** Refusals of the request itself: never an expected outcome. */
const REQUEST_FAULTS = ["invalid_input", "invalid_json", "unsupported_media_type"];

const api = new Proxy(endpoints, {
  get(target, property, receiver) {
    const value = Reflect.get(target, property, receiver) as unknown;
    if (typeof value === "function" && typeof property === "string") {
      return (...args: unknown[]) => {
        called.add(property);
        return (value as (...a: unknown[]) => unknown)(...args);
      };
    }
    return value;
  },
}) as typeof endpoints;

const CHALLENGE = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
const VERIFIER = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
const HANDOFF = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQ";

/** Passes a connection's consent page (the fake's stand-in) and answers the hand-off it sends back. */
async function consentHandoff(authorizeUrl: string | undefined): Promise<string> {
  if (authorizeUrl === undefined) return HANDOFF;
  const response = await fetch(authorizeUrl, { redirect: "manual" });
  return new URL(response.headers.get("location") ?? "quorvane://none").searchParams.get("handoff") ?? HANDOFF;
}
const SOME_UUID = "00000000-0000-4000-8000-000000000000";
const DEMO = "demo@quorvane.test";
const FRIEND = "alex@quorvane.test";
const NEWCOMER = "new@quorvane.test";
const STAFF = "admin@quorvane.test";
const OTHER_PASSWORD = "Another1Password";
// Awkward fixtures of the fake service (markup in texts, ids that need encoding).
const MARKUP_TRACK = "quorvane:track:qtmarkupheads";
const ENCODED_TRACK = "jiosaavn:track:Zq a/b?c#d%e&f+g";
const AWKWARD_PLAYLIST = "zq-odd playlist/id?#%&+";
const MARKUP_ALBUM = "quorvane:album:qlmarkuplive";
const LONG_ARTIST = "quorvane:artist:qalongnamed";

/**
 * Runs one endpoint call and sorts its outcome: a success counts for the
 * endpoint; a refusal passes only when its code is one the call expects.
 */
async function call<T>(name: string, run: () => Promise<Result<T>>, expected: readonly string[] = []): Promise<T | undefined> {
  currentCall = name;
  const result = await run();
  if (result.ok) {
    succeeded.add(name);
    return result.value;
  }
  const { code, message, httpStatus } = result.failure;
  const missing =
    (httpStatus === 404 && message === "That address does not exist.") || httpStatus === 405 || httpStatus === 501;
  if (!missing && expected.includes(code) && !REQUEST_FAULTS.includes(code)) {
    refusals.push(`${name}: ${code} (${httpStatus}) ${message}`);
    return undefined;
  }
  const recent = lastBodies.at(-1);
  const sample = recent ? ` [${recent.status} ${recent.url}] ${recent.body.slice(0, 600)}` : "";
  problems.push({ name, detail: `${missing ? "MISSING ENDPOINT " : ""}${code}: ${message} (${httpStatus})${sample}` });
  return undefined;
}

let serviceUrl = "";
let email = DEMO;
let token = "";

/** Runs `steps` signed in as another fixture account, then signs the demo account back in. */
async function as<T>(account: string, steps: () => Promise<T>): Promise<T> {
  email = account;
  token = await signIn(serviceUrl, account);
  try {
    return await steps();
  } finally {
    email = DEMO;
    token = await signIn(serviceUrl, DEMO);
  }
}

beforeAll(async () => {
  serviceUrl = inject("fakeServiceUrl");
  token = await signIn(serviceUrl);
  const recordingFetch: typeof fetch = async (input, init) => {
    let sent = init;
    if (rewriteBody && typeof init?.body === "string") {
      sent = { ...init, body: JSON.stringify(rewriteBody(JSON.parse(init.body) as Record<string, unknown>)) };
    }
    const response = await fetch(input, sent);
    const copy = response.clone();
    const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    lastBodies.push({ url: url.replace(serviceUrl, ""), status: response.status, body: await copy.text() });
    if (lastBodies.length > 5) lastBodies.shift();
    return response;
  };
  setApiClient(
    createApiClient({
      baseUrl: serviceUrl,
      fetchImpl: recordingFetch,
      clientVersion: "quorvane-desktop/1.13.1",
      tokens: {
        getAccessToken: async () => token,
        refresh: async () => {
          try {
            token = await signIn(serviceUrl, email);
            return { kind: "ok", accessToken: token };
          } catch {
            return { kind: "unavailable" };
          }
        },
        onAuthLost: () => {},
      },
    }),
  );
  setLegacyFetch(
    createLegacyFetch({
      serviceOrigin: serviceUrl,
      fetchImpl: recordingFetch,
      readToken: async () => token,
      clientVersion: "quorvane-desktop/1.13.1",
    }),
  );
});

afterAll(async () => {
  setApiClient(null);
  setLegacyFetch(null);
  // The run changes fixture accounts (a password, a deleted account): leave a shared service as it was.
  const controlUrl = inject("fakeControlUrl");
  if (controlUrl) await control(controlUrl, "/reset", {});
});

function today(): string {
  return new Date().toISOString().slice(0, 10);
}

function pngBlob(): Blob {
  const bytes = Buffer.from(
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==",
    "base64",
  );
  return new Blob([bytes], { type: "image/png" });
}

describe("contract smoke run against the fake service", () => {
  // First, while the demo account still signs in as usual.
  it("fails when a request's body key was renamed", async () => {
    const before = problems.length;
    rewriteBody = (body) => Object.fromEntries(Object.entries(body).map(([key, value], i) => [i === 0 ? `${key}Renamed` : key, value]));
    try {
      await call("createFolder", () => api.createFolder("Renamed key"));
    } finally {
      rewriteBody = null;
    }
    const found = problems.splice(before);
    expect(found.map((p) => p.name)).toEqual(["createFolder"]);
    expect(found[0]?.detail).toMatch(/^invalid_input/);
  });

  it("calls every endpoint and every answer fits its contract", async () => {
    // Session and account
    await call("fetchOAuthProviders", () => api.fetchOAuthProviders());
    await call("fetchResetTokenStatus", () => api.fetchResetTokenStatus("not-a-real-token"));
    await call("fetchResetTokenStatus", () => api.fetchResetTokenStatus("reset-valid-token"));
    const me = await call("fetchMe", () => api.fetchMe());
    await call("updateUserPreferences", () => api.updateUserPreferences({ autoplay: me?.preferences?.autoplay ?? true }));
    await call("fetchAccountSecurity", () => api.fetchAccountSecurity());
    await call(
      "changePassword",
      () => api.changePassword({ currentPassword: "wrong password", newPassword: OTHER_PASSWORD, confirmPassword: OTHER_PASSWORD }),
      ["invalid_password"],
    );
    // On another account: the fixture password is not one the service would take as a new password.
    await as(STAFF, () =>
      call("changePassword", () =>
        api.changePassword({ currentPassword: FIXTURE_PASSWORD, newPassword: OTHER_PASSWORD, confirmPassword: OTHER_PASSWORD }),
      ),
    );
    if (me?.user.handle && me.user.displayName) {
      await call("updateAccountProfile", () =>
        api.updateAccountProfile({ displayName: me.user.displayName ?? "Demo", handle: me.user.handle ?? "demo", bio: "Smoke run" }),
      );
    } else {
      await call("updateAccountProfile", () => api.updateAccountProfile({ displayName: "Demo Listener", handle: "demo", bio: null }));
    }
    await call("checkHandleAvailability", () => api.checkHandleAvailability(me?.user.handle ?? "demo"));
    const taste = await call("fetchAccountTaste", () => api.fetchAccountTaste());
    await call("updateTaste", () =>
      api.updateTaste({ genres: taste?.genres ?? [], artists: (taste?.artists ?? []).map((name) => ({ name })) }),
    );
    await call("fetchNotificationPreferences", () => api.fetchNotificationPreferences());
    await call("updateNotificationPreference", () => api.updateNotificationPreference({ type: "jam_invite", enabled: true }));
    const privacy = await call("fetchListeningPrivacy", () => api.fetchListeningPrivacy());
    await call("updateListeningPrivacy", () =>
      api.updateListeningPrivacy({ listeningActivity: privacy?.listeningActivity ?? "friends" }),
    );
    const prefs = await call("fetchRecommendationPrefs", () => api.fetchRecommendationPrefs());
    await call("updateRecommendationPrefs", () => api.updateRecommendationPrefs({ allowExplicit: prefs?.allowExplicit ?? true }));
    await call("fetchPersonalization", () => api.fetchPersonalization());
    await call("savePersonalization", () => api.savePersonalization({ appearance: { theme: "dark" } }));
    await call("uploadMedia", () => api.uploadMedia("avatar", { file: pngBlob(), crop: { x: 0, y: 0, width: 1, height: 1 } }));
    await call("deleteMedia", () => api.deleteMedia("avatar"));
    await call("fetchDiscordSettings", () => api.fetchDiscordSettings());
    await call("updateDiscordSharing", () => api.updateDiscordSharing(false));
    const discord = await call("startDiscordConnect", () => api.startDiscordConnect(CHALLENGE));
    const discordHandoff = await consentHandoff(discord?.authorizeUrl);
    await call("completeDiscordConnect", () => api.completeDiscordConnect(discordHandoff, VERIFIER));
    await call("disconnectDiscord", () => api.disconnectDiscord());

    // Onboarding
    const options = await call("fetchOnboardingOptions", () => api.fetchOnboardingOptions());
    await call("saveTaste", () =>
      api.saveTaste({
        genres: (options?.genres ?? ["pop"]).slice(0, Math.max(1, options?.minGenres ?? 1)),
        languages: (options?.languages ?? ["english"]).slice(0, Math.max(1, options?.minLanguages ?? 1)),
        artists: (options?.artists ?? [])
          .slice(0, Math.max(1, options?.minArtists ?? 1))
          .map((artist) => ({ id: artist.id, name: artist.name })),
      }),
    );

    // Catalogue and playback
    const home = await call("fetchHome", () => api.fetchHome());
    await call("fetchRecentlyPlayed", () => api.fetchRecentlyPlayed());
    await call("fetchDiscover", () => api.fetchDiscover());
    const genres = await call("fetchGenres", () => api.fetchGenres());
    await call("fetchGenreFeed", () => api.fetchGenreFeed(genres?.genres[0]?.slug ?? "pop", 1));
    const found = await call("search", () => api.search("a"));
    const tracks: Track[] = [...(home?.recentlyPlayed ?? []), ...(home?.suggested ?? [])];
    const foundTrack = found?.tracks[0];
    const track: Track | undefined = tracks[0];
    const trackId = track?.id ?? foundTrack?.id ?? "quorvane:track:missing";
    await call("fetchSongs", () => api.fetchSongs([endpoints.shortId(trackId)]));
    await call("fetchOfflineSource", () => api.fetchOfflineSource(trackId));
    const detail = await call("fetchTrackDetail", () => api.fetchTrackDetail(trackId));
    await call("fetchTrackLyrics", () => api.fetchTrackLyrics(trackId));
    await call("fetchTrackRecommendations", () => api.fetchTrackRecommendations(trackId, 5));
    await call("fetchRecommendations", () =>
      api.fetchRecommendations({ seeds: [trackId], limit: 5, exclude: tracks.slice(1, 3).map((t) => t.id) }),
    );
    const albumId = detail?.album?.id ?? detail?.track.albumId ?? "missing-album";
    const album = await call("fetchAlbumDetail", () => api.fetchAlbumDetail(albumId));
    const artistId = detail?.artists[0]?.id ?? detail?.track.artists[0]?.id ?? "missing-artist";
    const artist = await call("fetchArtistDetail", () => api.fetchArtistDetail(artistId));
    await call("fetchArtistTracksPage", () => api.fetchArtistTracksPage(artistId, 0));
    await call("logPlay", () =>
      api.logPlay({
        trackId,
        trackTitle: detail?.track.title ?? null,
        artistNames: detail?.track.artists.map((a) => a.name).join(", ") ?? null,
        startedAtMs: Date.now() - 60_000,
        msPlayed: 30_000,
        trackDurationMs: detail?.track.durationMs ?? 180_000,
        wasSkipped: false,
        contextType: "search",
        contextId: null,
        listenerTimeZone: "UTC",
        repeatMode: "off",
        shuffleEnabled: false,
        isInitialLog: true,
      }),
    );

    // Library
    const library = await call("fetchLibrary", () => api.fetchLibrary());
    await call("fetchLikedTracks", () => api.fetchLikedTracks());
    await call("toggleLike", () => api.toggleLike(trackId));
    await call("toggleLike", () => api.toggleLike(trackId));
    await call("fetchLikedMap", () => api.fetchLikedMap([trackId]));
    const follow = await call("fetchArtistFollowState", () => api.fetchArtistFollowState(artistId, artist?.name ?? null));
    await call("toggleArtistFollow", () =>
      api.toggleArtistFollow({
        artistId,
        artistName: artist?.name ?? "Artist",
        imageUrl: artist?.imageUrl ?? null,
        isFollowing: follow?.isFollowing ?? false,
      }),
    );
    // Only a followed artist can be pinned.
    const followed = await call("fetchArtistFollowState", () => api.fetchArtistFollowState(artistId, artist?.name ?? null));
    if (followed && !followed.isFollowing) {
      await call("toggleArtistFollow", () =>
        api.toggleArtistFollow({ artistId, artistName: artist?.name ?? "Artist", imageUrl: artist?.imageUrl ?? null, isFollowing: false }),
      );
    }
    await call("setArtistPin", () => api.setArtistPin(artistId, true));
    await call("toggleAlbumSave", () =>
      api.toggleAlbumSave({ albumId, albumTitle: album?.title ?? "Album", artworkUrl: album?.artworkUrl ?? null, isSaved: false }),
    );
    await call("fetchRecents", () => api.fetchRecents(0, 30));
    const folder = await call("createFolder", () => api.createFolder("Smoke folder"));
    const folderId = folder?.id ?? SOME_UUID;
    await call("updateFolder", () => api.updateFolder(folderId, { name: "Smoke folder 2", isPinned: true }));
    const ownPlaylist = library?.playlists.find((p) => p.isOwned) ?? library?.playlists[0];
    const created = await call("createPlaylist", () => api.createPlaylist("Smoke playlist"));
    const playlistId = created?.id ?? ownPlaylist?.id ?? SOME_UUID;
    await call("addPlaylistToFolder", () => api.addPlaylistToFolder(folderId, playlistId));
    await call("removePlaylistFromFolder", () => api.removePlaylistFromFolder(folderId, playlistId));
    await call("saveSidebarOrder", () => api.saveSidebarOrder(library?.sidebarOrder ?? []));
    await call("fetchSmartFolders", () => api.fetchSmartFolders());
    await call("autoOrganizeLibrary", () => api.autoOrganizeLibrary("genre"));
    await call("deleteFolder", () => api.deleteFolder(folderId));

    // Playlists
    await call("fetchPlaylistDetail", () => api.fetchPlaylistDetail(playlistId));
    await call("fetchPlaylistWithBlend", () => api.fetchPlaylistWithBlend(playlistId));
    await call("updatePlaylist", () => api.updatePlaylist(playlistId, { description: "Made by the smoke run" }));
    await call("addPlaylistTrack", () =>
      api.addPlaylistTrack(playlistId, {
        providerTrackId: endpoints.shortId(trackId),
        title: detail?.track.title || "Song",
        artistNames: detail?.track.artists.map((a) => a.name).join(", ") ?? "",
        durationMs: detail?.track.durationMs ?? 1000,
        artworkUrl: detail?.track.artworkUrl ?? null,
      }),
    );
    const withTrack = await call("fetchPlaylistDetail", () => api.fetchPlaylistDetail(playlistId));
    await call("fetchPlaylistHealth", () => api.fetchPlaylistHealth(playlistId));
    await call("fixPlaylistHealth", () => api.fixPlaylistHealth(playlistId, { removeDuplicates: true, removeUnavailable: false }));
    const snapshots = await call("savePlaylistSnapshot", () => api.savePlaylistSnapshot(playlistId, "Smoke"));
    await call("fetchPlaylistSnapshots", () => api.fetchPlaylistSnapshots(playlistId));
    const snapshotId = snapshots?.snapshots[0]?.id ?? "missing-snapshot";
    await call("restorePlaylistSnapshot", () => api.restorePlaylistSnapshot(playlistId, snapshotId));
    const entryId = withTrack?.detail?.entries[0]?.playlistTrackId ?? "missing-entry";
    await call("removePlaylistTrack", () => api.removePlaylistTrack(playlistId, entryId));
    await call("fetchPlaylistActivity", () => api.fetchPlaylistActivity(playlistId, null));
    await call("fetchPlaylistDna", () => api.fetchPlaylistDna(ownPlaylist?.id ?? playlistId));
    const othersPlaylist = library?.playlists.find((p) => !p.isOwned);
    await call("togglePlaylistSave", () => api.togglePlaylistSave(othersPlaylist?.id ?? playlistId));
    const copy = await call("copyPlaylist", () => api.copyPlaylist(playlistId));
    if (copy) await call("deletePlaylist", () => api.deletePlaylist(copy.id));
    await call("deletePlaylist", () => api.deletePlaylist(playlistId));

    // Radio
    const radio = await call("startRadioStation", () => api.startRadioStation({ seedType: "track", seedId: trackId }));
    const stationId = radio?.station.id ?? SOME_UUID;
    await call("fetchRadioNext", () => api.fetchRadioNext(stationId, 5, radio?.tracks.map((t) => t.id) ?? []));
    await call("retuneRadioStation", () =>
      api.retuneRadioStation(stationId, { variety: "high", selection: "discover", filters: ["chill"] }),
    );
    await call("fetchRadioStations", () => api.fetchRadioStations());
    await call("deleteRadioStation", () => api.deleteRadioStation(stationId));

    // Social
    await call("fetchFriendsActivity", () => api.fetchFriendsActivity());
    const listening = await call("fetchFriendsListening", () => api.fetchFriendsListening());
    await call("fetchProfile", () => api.fetchProfile(me?.user.handle ?? "demo"));
    const friend = listening?.friends[0];
    const friendId = friend?.userId ?? SOME_UUID;
    if (friend) await call("fetchProfile", () => api.fetchProfile(friend.handle));
    await call("toggleFollow", () => api.toggleFollow(friendId));
    await call("toggleFollow", () => api.toggleFollow(friendId));
    await call("fetchBlockedUsers", () => api.fetchBlockedUsers());
    await call("setUserBlocked", () => api.setUserBlocked(friendId, true));
    await call("setUserBlocked", () => api.setUserBlocked(friendId, false));

    // Jam and Connect: the friend joins the demo's Jam and is removed from it; then the demo joins the friend's.
    const friendMe = await as(FRIEND, () => call("fetchMe", () => api.fetchMe()));
    const jam = await call("createJam", () => api.createJam("Smoke Jam"));
    await call("fetchActiveJam", () => api.fetchActiveJam());
    await call("fetchJamInvite", () => api.fetchJamInvite(jam?.joinCode ?? "ABCDEF"));
    await as(FRIEND, () => call("joinJam", () => api.joinJam(jam?.joinCode ?? "ABCDEF", "local")));
    await call("fetchJamRoom", () => api.fetchJamRoom());
    await call("updateJamPermissions", () => api.updateJamPermissions({ guestsCanAddToQueue: true }));
    await call("requestJamTicket", () => api.requestJamTicket());
    await call("kickJamParticipant", () => api.kickJamParticipant(friendMe?.user.id ?? SOME_UUID));
    await call("endJam", () => api.endJam());
    const friendJam = await as(FRIEND, () => call("createJam", () => api.createJam("Friend Jam")));
    await call("joinJam", () => api.joinJam(friendJam?.joinCode ?? "ABCDEF", "local"));
    await call("leaveJam", () => api.leaveJam());
    await as(FRIEND, () => call("endJam", () => api.endJam()));
    await call("forgetConnectDevice", () => api.forgetConnectDevice(SOME_UUID));

    // Blend: the friend joins the demo's new Blend, whose playlist then exists.
    await call("fetchBlends", () => api.fetchBlends());
    const blend = await call("createBlend", () => api.createBlend());
    const inviteCode = blend?.inviteCode ?? "abcdefghijklmnop";
    await call("fetchBlendInvite", () => api.fetchBlendInvite(inviteCode));
    await as(FRIEND, () => call("joinBlend", () => api.joinBlend(inviteCode)));
    const blends = await call("fetchBlends", () => api.fetchBlends());
    const blendId = blends?.blends.find((b) => b.inviteCode === inviteCode)?.publicId ?? "missing-blend";
    await call("resolveBlendPlaylist", () => api.resolveBlendPlaylist(blendId));
    await call("removeBlend", () => api.removeBlend(blendId));

    // Import from another service
    await call("fetchImportOverview", () => api.fetchImportOverview());
    const spotifyStart = await call("startSpotifyConnect", () => api.startSpotifyConnect(CHALLENGE));
    const spotifyHandoff = await consentHandoff(spotifyStart?.authorizeUrl);
    await call("completeSpotifyConnect", () => api.completeSpotifyConnect(spotifyHandoff, VERIFIER));
    await call("linkSpotifyProfile", () => api.linkSpotifyProfile("https://open.spotify.com/user/smoke"));
    const spotify = await call("fetchSpotifyPlaylists", () => api.fetchSpotifyPlaylists(0, ""));
    const job = await call("startSpotifyImport", () => api.startSpotifyImport(spotify?.items[0]?.id ?? "smokeplaylist"));
    await call("startSpotifyLinkImport", () =>
      api.startSpotifyLinkImport(`https://open.spotify.com/playlist/${spotify?.items[1]?.id ?? "37i9dQZF1DXcBWIGoYBM5M"}`),
    );
    await call("fetchImportJob", () => api.fetchImportJob(job?.job.id ?? "missing-job"));
    await call("disconnectSpotify", () => api.disconnectSpotify());

    // Insights
    await call("fetchStats", () => api.fetchStats("30d"));
    const months = await call("fetchCapsuleMonths", () => api.fetchCapsuleMonths());
    await call("fetchCapsule", () => api.fetchCapsule(months?.currentPeriodKey ?? today().slice(0, 7)));
    const archive = await call("fetchArchiveMonth", () => api.fetchArchiveMonth(null));
    await call("fetchArchiveMonth", () => api.fetchArchiveMonth(archive?.periodKey ?? today().slice(0, 7)));
    await call("fetchArchiveDay", () => api.fetchArchiveDay(archive?.days[0]?.date ?? today()));
    await call("fetchDnaEvolution", () => api.fetchDnaEvolution());
    await call("fetchTimeMachine", () => api.fetchTimeMachine("month", null, today()));

    // The legacy road
    await call("fetchStreamSources", () => api.fetchStreamSources(trackId));
    await call("fetchLyricLines", () => api.fetchLyricLines(endpoints.shortId(trackId)), ["not_found"]);
    await call("fetchLyricLines", () => api.fetchLyricLines(endpoints.shortId(MARKUP_TRACK)));
    await call("fetchSearchSuggestions", () => api.fetchSearchSuggestions("a"));
    await call("searchOnboardingArtists", () => api.searchOnboardingArtists("a"));
    await call("reportNowPlaying", () =>
      api.reportNowPlaying({
        trackId: endpoints.shortId(trackId),
        positionMs: 1000,
        durationMs: 180_000,
        isPlaying: true,
        deviceId: SOME_UUID,
        contextType: "search",
        contextId: null,
      }),
    );
    await call("requestPasswordReset", () => api.requestPasswordReset("demo@quorvane.test"));
    await call("resetPassword", () => api.resetPassword("not-a-real-token", OTHER_PASSWORD), ["invalid_token"]);

    // Awkward data: markup in texts, ids that need encoding, long names, odd artwork hosts.
    await call("fetchTrackDetail", () => api.fetchTrackDetail(ENCODED_TRACK));
    await call("fetchStreamSources", () => api.fetchStreamSources(ENCODED_TRACK));
    await call("fetchPlaylistDetail", () => api.fetchPlaylistDetail(AWKWARD_PLAYLIST));
    await call("fetchAlbumDetail", () => api.fetchAlbumDetail(MARKUP_ALBUM));
    await call("fetchArtistDetail", () => api.fetchArtistDetail(LONG_ARTIST));
    await call("search", () => api.search("Zq"));

    // Last: the calls that end a session, an account or a password.
    await as(FRIEND, () => call("logoutEverywhere", () => api.logoutEverywhere()));
    await as(NEWCOMER, () =>
      call("deleteAccount", () => api.deleteAccount({ confirmText: "DELETE", currentPassword: FIXTURE_PASSWORD })),
    );
    // The valid reset token sets a new password for the demo account: nothing after this signs in as it.
    await call("resetPassword", () => api.resetPassword("reset-valid-token", OTHER_PASSWORD));

    if (refusals.length > 0) {
      console.info(`Service refusals (accepted, not contract faults):\n  ${refusals.join("\n  ")}`);
    }
    const expected = Object.entries(endpoints)
      .filter(([name, value]) => typeof value === "function" && name !== "shortId")
      .map(([name]) => name);
    const uncalled = expected.filter((name) => !called.has(name));
    expect(uncalled, "endpoint functions the smoke run did not call").toEqual([]);
    const neverSucceeded = expected.filter((name) => called.has(name) && !succeeded.has(name));
    expect(neverSucceeded, "endpoint functions without one validated success").toEqual([]);
    expect(problems.map((p) => `${p.name}: ${p.detail}`), `last call: ${currentCall}`).toEqual([]);
  });
});
