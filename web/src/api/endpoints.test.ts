import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createApiClient, setApiClient, type Failure } from "./client";
import { setLegacyFetch } from "./legacy-routes";
import * as api from "./endpoints";
import { fakeTokens, hangingFetch, json, scriptedFetch, type Handler, type Sent } from "../test/fakes";

const BASE = "https://svc.example";
let calls: Sent[];
let handler: Handler;

beforeEach(() => {
  handler = () => json({});
  const scripted = scriptedFetch((sent) => handler(sent));
  calls = scripted.calls;
  setApiClient(createApiClient({ baseUrl: BASE, fetchImpl: scripted.fetch, tokens: fakeTokens() }));
});

afterEach(() => {
  setApiClient(null);
  vi.useRealTimers();
});

function last(): Sent {
  const sent = calls.at(-1);
  if (!sent) throw new Error("nothing was sent");
  return sent;
}

function target(sent: Sent): string {
  return sent.url.slice(BASE.length);
}

describe("endpoint requests", () => {
  it.each<[string, () => Promise<unknown>, string, string, unknown]>([
    ["recommendations without exclusions", () => api.fetchRecommendations({ seeds: ["a", "b"], limit: 10, exclude: [] }), "GET", "/api/v1/recommendations?seeds=a%2Cb&limit=10", undefined],
    ["recommendations with options", () => api.fetchRecommendations({ seeds: ["a"], limit: 5, station: "s", mode: "m", exclude: ["x", "y"] }), "GET", "/api/v1/recommendations?seeds=a&limit=5&station=s&mode=m&exclude=x%2Cy", undefined],
    ["unblocking", () => api.setUserBlocked("u-1", false), "DELETE", "/api/v1/social/block", '{"targetUserId":"u-1"}'],
    ["blocking", () => api.setUserBlocked("u-1", true), "POST", "/api/v1/social/block", '{"targetUserId":"u-1"}'],
    ["follow state without a name", () => api.fetchArtistFollowState("ar1"), "GET", "/api/v1/library/artists/ar1", undefined],
    ["follow state with a name holding a slash", () => api.fetchArtistFollowState("ar 1", "AC/DC"), "GET", "/api/v1/library/artists/ar%201?name=AC%2FDC", undefined],
    ["the current archive month", () => api.fetchArchiveMonth(null), "GET", "/api/v1/archive", undefined],
    ["an archive month", () => api.fetchArchiveMonth("2024-05"), "GET", "/api/v1/archive?month=2024-05", undefined],
    ["the offline source of a prefixed id", () => api.fetchOfflineSource("jiosaavn:track:Ab1"), "GET", "/api/v1/songs?ids=Ab1&purpose=offline", undefined],
    ["playlist activity without a cursor", () => api.fetchPlaylistActivity("p1", null), "GET", "/api/v1/playlists/p1/activity", undefined],
    ["playlist activity with a cursor", () => api.fetchPlaylistActivity("p1", "c&1"), "GET", "/api/v1/playlists/p1/activity?cursor=c%261", undefined],
    ["the time machine without a date", () => api.fetchTimeMachine("week", null, "2024-05-01"), "GET", "/api/v1/time-machine?granularity=week&today=2024-05-01", undefined],
    ["the time machine with a date", () => api.fetchTimeMachine("day", "2024-04-01", "2024-05-01"), "GET", "/api/v1/time-machine?granularity=day&date=2024-04-01&today=2024-05-01", undefined],
    ["recents", () => api.fetchRecents(30, 30), "GET", "/api/v1/library/recents?offset=30&limit=30", undefined],
    ["import playlists", () => api.fetchSpotifyPlaylists(0, "road trip"), "GET", "/api/v1/import/playlists?offset=0&query=road%20trip", undefined],
    ["a media removal without a playlist", () => api.deleteMedia("avatar"), "DELETE", "/api/v1/media/avatar", undefined],
    ["a cover removal", () => api.deleteMedia("cover", "p1"), "DELETE", "/api/v1/media/cover?playlistId=p1", undefined],
    ["a Jam without a name", () => api.createJam(), "POST", "/api/v1/jam", "{}"],
    ["a Jam with a name", () => api.createJam("Friday"), "POST", "/api/v1/jam", '{"name":"Friday"}'],
    ["leaving a Jam", () => api.leaveJam(), "POST", "/api/v1/jam/leave", undefined],
    ["a reset-token check", () => api.fetchResetTokenStatus("a+b"), "GET", "/api/v1/auth/password/reset?token=a%2Bb", undefined],
    ["a track id with unsafe characters", () => api.fetchTrackDetail("quorvane:track:a/b?c"), "GET", "/api/v1/tracks/quorvane%3Atrack%3Aa%2Fb%3Fc", undefined],
    ["the genre feed", () => api.fetchGenreFeed("hip-hop", 2), "GET", "/api/v1/genres/hip-hop?page=2", undefined],
    ["the friends activity", () => api.fetchFriendsActivity(), "GET", "/api/v1/friends/activity?limit=40", undefined],
  ])("%s", async (_name, call, method, path, body) => {
    await call();
    expect(last().method).toBe(method);
    expect(target(last())).toBe(path);
    expect(last().body).toBe(body);
  });

  it("sends only the first 300 excluded ids to the radio", async () => {
    const ids = Array.from({ length: 350 }, (_, i) => `t${i}`);
    await api.fetchRadioNext("st", 20, ids);
    const sent = new URL(last().url);
    expect(sent.searchParams.get("limit")).toBe("20");
    expect(sent.searchParams.get("exclude")?.split(",")).toEqual(ids.slice(0, 300));
    await api.fetchRadioNext("st", 20, []);
    expect(new URL(last().url).searchParams.has("exclude")).toBe(false);
  });

  it("refuses ids that would change the path", async () => {
    for (const id of ["", ".", ".."]) {
      const result = await api.fetchPlaylistDetail(id);
      expect(result).toEqual({
        ok: false,
        failure: { code: "invalid_input", message: "That request was not valid.", httpStatus: null, retryAfterSeconds: null },
      });
    }
    expect(calls).toHaveLength(0);
  });

  it("sends the sign-in providers and reset-token checks without a token", async () => {
    handler = () => json({ providers: ["google"] });
    await api.fetchOAuthProviders();
    expect(last().headers.has("authorization")).toBe(false);
    await api.fetchMe();
    expect(last().headers.get("authorization")).toBe("Bearer t1");
  });

  it("trims the account profile fields", async () => {
    await api.updateAccountProfile({ displayName: "  Ana ", handle: " ana ", bio: " hi " });
    expect(JSON.parse(last().body as string)).toEqual({ displayName: "Ana", handle: "ana", bio: "hi" });
  });

  it("uploads media as a form with a 60 s time-out", async () => {
    vi.useFakeTimers();
    handler = hangingFetch();
    const file = new Blob([new Uint8Array([1])], { type: "image/png" });
    let settled = false;
    const pending = api
      .uploadMedia("cover", { file, crop: { x: 1, y: 2, width: 3, height: 4 }, playlistId: "p1" })
      .finally(() => {
        settled = true;
      });
    await vi.advanceTimersByTimeAsync(59_999);
    expect(settled).toBe(false);
    const form = last().body as FormData;
    expect(form).toBeInstanceOf(FormData);
    expect((form.get("file") as File).name).toBe("upload");
    expect(form.get("crop")).toBe('{"x":1,"y":2,"width":3,"height":4}');
    expect(form.get("playlistId")).toBe("p1");
    expect(last().headers.has("content-type")).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(await pending).toMatchObject({ ok: false, failure: { code: "network", message: "Request timed out." } });
  });

  it("gives every other function the 20 s time-out, and fetchMe its own when asked", async () => {
    vi.useFakeTimers();
    handler = hangingFetch();
    const detail = api.fetchAlbumDetail("al1");
    const me = api.fetchMe({ timeoutMs: 5_000 });
    await vi.advanceTimersByTimeAsync(5_000);
    expect(await me).toMatchObject({ ok: false, failure: { message: "Request timed out." } });
    await vi.advanceTimersByTimeAsync(15_000);
    expect(await detail).toMatchObject({ ok: false, failure: { message: "Request timed out." } });
  });
});

describe("the legacy road's failures", () => {
  afterEach(() => setLegacyFetch(null));

  it.each<[string, () => Response, Partial<Failure> & { details?: unknown }]>([
    [
      "a service error body with details and retry-after",
      () =>
        json({ error: { code: "rate_limited", message: "Slow down.", retryAfterSeconds: 30, details: { scope: "search", n: 2 } } }, 429),
      { code: "rate_limited", message: "Slow down.", httpStatus: 429, retryAfterSeconds: 30, details: { scope: "search", n: 2 } },
    ],
    [
      "the retry-after header when the body has none",
      () => json({ error: { code: "rate_limited", message: "Slow down." } }, 429, { "retry-after": "120" }),
      { code: "rate_limited", message: "Slow down.", httpStatus: 429, retryAfterSeconds: 120 },
    ],
    [
      "an answer without a service error body",
      () => new Response("<html>busy</html>", { status: 503, headers: { "retry-after": "7" } }),
      { code: "http_error", message: "Request failed (503)", httpStatus: 503, retryAfterSeconds: 7 },
    ],
  ])("reads %s as the request core does", async (_name, answer, expected) => {
    setLegacyFetch(async () => answer());
    const result = await api.fetchSearchSuggestions("ab");
    expect(result.ok).toBe(false);
    if (!result.ok) expect(result.failure).toEqual({ retryAfterSeconds: null, ...expected });
  });
});
