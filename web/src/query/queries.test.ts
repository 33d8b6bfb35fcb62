import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { QueryClient } from "@tanstack/react-query";
import { createApiClient, setApiClient } from "../api/client";
import { createQueryClient, recoveryInterval, retryRead } from "./client";
import * as q from "./queries";
import { fakeTokens, json, scriptedFetch, type Handler, type Sent } from "../test/fakes";

const track = {
  id: "t1",
  title: "Song",
  artists: [{ id: "a", name: "A" }],
  albumId: null,
  albumTitle: null,
  artworkUrl: null,
  durationMs: 1,
  isExplicit: false,
};

const rock = { slug: "rock", name: "Rock", artworkUrl: null };

const me = {
  user: { id: "u1", email: "a@example.com", displayName: null, handle: null, avatarUrl: null, role: "user", tier: "free" },
  preferences: null,
  onboardedAt: null,
};

let client: QueryClient;
let calls: Sent[];
let routes: Record<string, Handler>;

beforeEach(() => {
  client = createQueryClient();
  client.setDefaultOptions({ queries: { ...client.getDefaultOptions().queries, retry: false } });
  routes = {};
  const scripted = scriptedFetch((sent) => {
    const path = new URL(sent.url).pathname;
    const handler = routes[path];
    return handler ? handler(sent) : new Response("down", { status: 503 });
  });
  calls = scripted.calls;
  setApiClient(createApiClient({ baseUrl: "https://svc.example", fetchImpl: scripted.fetch, tokens: fakeTokens() }));
});

afterEach(() => {
  setApiClient(null);
  client.clear();
});

describe("query cache", () => {
  it("uses the page defaults", () => {
    const defaults = createQueryClient().getDefaultOptions();
    // The retry and the recovery of a failed read are client.test.ts's.
    expect(defaults.queries).toMatchObject({ staleTime: 60_000, gcTime: 600_000, retry: retryRead, refetchOnWindowFocus: false });
    expect(defaults.mutations).toMatchObject({ retry: 0 });
  });

  it("keeps ['me'] fresh for 5 minutes", async () => {
    routes["/api/v1/me"] = () => json(me);
    await client.fetchQuery(q.meQuery());
    await client.fetchQuery(q.meQuery());
    expect(calls).toHaveLength(1);
    expect(q.meQuery().staleTime).toBe(300_000);
  });

  it("turns a failure into an error with the failure's message", async () => {
    await expect(client.fetchQuery(q.homeQuery())).rejects.toThrow("Request failed (503)");
  });

  it("keeps the request's failure on a failed lyrics read, so that a shown lyrics view asks again", async () => {
    const error = await client.fetchQuery(q.syncedLyricsQuery("t1")).catch((e: unknown) => e);
    expect(error).toHaveProperty("failure.code", "network");
    const query = client.getQueryCache().find({ queryKey: q.syncedLyricsQuery("t1").queryKey })!;
    expect(recoveryInterval(query)).toBe(5_000);
  });

  it("normalises the home track lists", async () => {
    routes["/api/v1/home"] = () =>
      json({ recentlyPlayed: [{ ...track, encodedTrack: "e" }], madeForYou: [], shelves: [], suggested: [track] });
    const home = await client.fetchQuery(q.homeQuery());
    expect(home.recentlyPlayed[0]).toEqual({ ...track, encodedTrack: "e" });
    expect(Object.keys(home.suggested[0]!)).not.toContain("encodedTrack");
  });

  it.each<[string, () => unknown, unknown]>([
    ["sign-in providers", () => q.oauthProvidersQuery(), []],
    ["a reset token", () => q.resetTokenQuery("tok"), "invalid"],
    ["genres", () => q.genresQuery(), []],
    ["an artist's follow state", () => q.artistFollowQuery("ar1", null, true), { isFollowing: false, isPinned: false }],
  ])("maps a failure of %s to a neutral value", async (_name, options, neutral) => {
    expect(await client.fetchQuery(options() as Parameters<QueryClient["fetchQuery"]>[0])).toEqual(neutral);
  });

  it.each<[string, () => unknown, string, unknown, unknown]>([
    ["sign-in providers", () => q.oauthProvidersQuery(), "/api/v1/auth/oauth/providers", { providers: ["google"] }, ["google"]],
    ["genres", () => q.genresQuery(), "/api/v1/genres", { genres: [rock] }, [rock]],
  ])("does not keep the neutral value of a failed read of %s as an answer", async (_name, options, path, body, answer) => {
    const read = () => client.fetchQuery(options() as Parameters<QueryClient["fetchQuery"]>[0]);
    await read();
    routes[path] = () => json(body);
    expect(await read()).toEqual(answer);
    const asked = calls.length;
    await read();
    expect(calls).toHaveLength(asked);
  });

  it("lists only notification preferences of known types", async () => {
    routes["/api/v1/account/notifications"] = () =>
      json({ preferences: [{ type: "jam_invite", enabled: true }, { type: "new_kind", enabled: false }] });
    expect(await client.fetchQuery(q.notificationPreferencesQuery())).toEqual([{ type: "jam_invite", enabled: true }]);
  });

  it("disables id-keyed queries for an empty id", () => {
    expect(q.playlistQuery("").enabled).toBe(false);
    expect(q.playlistQuery("p").enabled).toBe(true);
    expect(q.artistFollowQuery("ar", null, false).enabled).toBe(false);
  });

  it("builds the Jam summary only when a Jam is active", async () => {
    routes["/api/v1/jam/active"] = () => json({ jam: null, snapshot: null });
    expect(await client.fetchQuery(q.jamSummaryQuery("u1", client))).toBeNull();
    expect(calls.map((c) => new URL(c.url).pathname)).toEqual(["/api/v1/jam/active"]);
  });

  it("builds the Jam summary from the room", async () => {
    routes["/api/v1/jam/active"] = () =>
      json({
        jam: { sessionId: "s", role: "guest", playbackMode: "local", canControlPlayback: true, canAddToQueue: true },
        snapshot: null,
      });
    routes["/api/v1/jam/room"] = () =>
      json({
        sessionId: "s",
        publicId: "p",
        joinCode: "ABC123",
        name: "Fri",
        hostUserId: "h",
        status: "active",
        viewerRole: "guest",
        guestsCanControlPlayback: false,
        guestsCanAddToQueue: true,
        skipVoteRatio: 50,
        maxParticipants: 8,
        inviteUrl: "https://x.example/j/p",
        members: [
          { userId: "h", handle: "h", displayName: "H", avatarUrl: null, role: "host", isConnected: true, tracksContributed: 3, joinedAtMs: 1 },
          { userId: "u1", handle: "u", displayName: "U", avatarUrl: null, role: "guest", isConnected: false, tracksContributed: 0, joinedAtMs: 2 },
        ],
      });
    const summary = await client.fetchQuery(q.jamSummaryQuery("u1", client));
    expect(summary).toMatchObject({ role: "guest", participantCount: 2, isPlaying: false, viewerId: "u1", hostUserId: "h" });
    expect(summary?.members[0]).toEqual({ userId: "h", handle: "h", displayName: "H", avatarUrl: null, role: "host", isConnected: true });
  });

  it("stores a valid raw 'me' answer and ignores an invalid one", () => {
    expect(q.storeMeAnswer({ user: {} }, client)).toBe(false);
    expect(client.getQueryData(["me"])).toBeUndefined();
    expect(q.storeMeAnswer(me, client)).toBe(true);
    expect(client.getQueryData(["me"])).toEqual(me);
    q.clearQueryCache(client);
    expect(client.getQueryData(["me"])).toBeUndefined();
  });
});
