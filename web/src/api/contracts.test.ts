import { describe, expect, it } from "vitest";
import * as A from "./account-contracts";
import * as C from "./contracts";
import { chars, z } from "./notation";

const track = {
  id: "jiosaavn:track:abc",
  title: "Song",
  artists: [{ id: "a1", name: "Artist" }],
  albumId: null,
  albumTitle: null,
  artworkUrl: null,
  durationMs: 1000,
  isExplicit: false,
};

const catalogItem = {
  provider: "quorvane",
  providerTrackId: "p1",
  entityType: "track",
  title: "T",
  subtitle: "S",
  artistNames: ["A"],
  albumTitle: null,
  artworkUrl: null,
  durationMs: null,
  releaseYear: null,
  language: null,
  permaUrl: null,
};

const home = { recentlyPlayed: [track], madeForYou: [], shelves: [{ title: "Shelf", items: [catalogItem] }], suggested: [] };

const meUser = {
  id: "u1",
  email: "a@example.com",
  displayName: null,
  handle: null,
  avatarUrl: null,
  role: "user",
  tier: "free",
};

const jamRoom = {
  sessionId: "s",
  publicId: "p",
  joinCode: "ABC123",
  name: null,
  hostUserId: "u1",
  status: "active",
  viewerRole: "host",
  guestsCanControlPlayback: true,
  guestsCanAddToQueue: true,
  skipVoteRatio: 50,
  maxParticipants: 10,
  inviteUrl: "https://x.example/j",
  members: [],
};

const prefs = {
  discovery: "blend",
  artistVariety: "medium",
  repetition: "low",
  languages: ["en"],
  genres: ["pop"],
  artists: [],
  blockedArtists: [],
  allowExplicit: true,
  updatedAt: null,
};

function ok(schema: z.ZodType, value: unknown) {
  return schema.safeParse(value).success;
}

describe("contracts: accept and reject per rule", () => {
  it.each<[string, z.ZodType, unknown, boolean]>([
    // required keys, null versus absent
    ["a track", C.Track, track, true],
    ["a track without encodedTrack", C.Track, track, true],
    ["a track with encodedTrack null", C.Track, { ...track, encodedTrack: null }, true],
    ["a track without albumId (text or null must be present)", C.Track, { ...track, albumId: undefined }, false],
    ["a track with a null title", C.Track, { ...track, title: null }, false],
    ["a track with an empty id", C.Track, { ...track, id: "" }, false],
    ["a track with a negative duration", C.Track, { ...track, durationMs: -1 }, false],
    ["a track with a fractional duration", C.Track, { ...track, durationMs: 1.5 }, false],
    ["a home answer with one bad track", C.HomeResponse, { ...home, recentlyPlayed: [track, { ...track, durationMs: -5 }] }, false],
    ["a home answer", C.HomeResponse, home, true],
    ["a home shelf with an unknown provider", C.HomeResponse, { ...home, shelves: [{ title: "S", items: [{ ...catalogItem, provider: "other" }] }] }, false],
    ["an artist without its optional keys", C.ArtistDetail, { id: "a", name: "n", imageUrl: null, bio: null, monthlyListeners: 0, isVerified: false, topTracks: [], albums: [], similarArtists: [] }, true],
    ["an artist with worldRank 0", C.ArtistDetail, { id: "a", name: "n", imageUrl: null, bio: null, monthlyListeners: 0, isVerified: false, topTracks: [], albums: [], similarArtists: [], worldRank: 0 }, false],
    ["an optional key sent as null", C.MixCard, { id: "m", title: "t", subtitle: "s", artworkUrl: null, href: "/", first4Artworks: null }, false],
    // enumerations and literals
    ["an ok acknowledgement", C.OkAck, { ok: true }, true],
    ["a false acknowledgement", C.OkAck, { ok: false }, false],
    ["a search result of an unknown kind", C.SearchResult.shape.entityType, "podcast", false],
    // bounds
    ["a JamRoom with skipVoteRatio 0", A.JamRoom, { ...jamRoom, skipVoteRatio: 0 }, false],
    ["a JamRoom with skipVoteRatio 101", A.JamRoom, { ...jamRoom, skipVoteRatio: 101 }, false],
    ["a JamRoom with skipVoteRatio 100", A.JamRoom, jamRoom, true],
    ["a station tune with 8 filters", C.StationTune, { variety: "low", selection: "blend", filters: ["popular", "chill", "upbeat", "downbeat", "pump_up", "deep_cuts", "new_releases", "popular"] }, false],
    ["a freshness ratio above 1", C.Freshness, { lastAddedAt: null, daysSinceLastAdd: null, addedLast30Days: 0, playedRecentlyRatio: 1.01, label: "fresh" }, false],
    // identifiers and URLs
    ["a station with a UUID id", C.RadioStation.shape.id, "0F8fad5b-d9cb-469f-a165-70867728950e", true],
    ["a station with a non-UUID id", C.RadioStation.shape.id, "0f8fad5b-d9cb-469f-a165-70867728950", false],
    ["an absolute avatar URL", A.DiscordSettings.shape.avatarUrl, "https://cdn.example/a.png", true],
    ["a relative avatar URL", A.DiscordSettings.shape.avatarUrl, "/a.png", false],
    ["a ticket without url", A.JamTicket, { ticket: "t", expiresAtMs: 1, protocolVersion: 1 }, false],
    ["a ticket with an empty url", A.JamTicket, { ticket: "t", expiresAtMs: 1, url: "", protocolVersion: 1 }, false],
    // account records
    ["a new user's MeResponse", A.MeResponse, { user: meUser, preferences: null, onboardedAt: null }, true],
    ["a MeResponse without onboardedAt", A.MeResponse, { user: meUser, preferences: null }, false],
    ["a MeResponse without preferences", A.MeResponse, { user: meUser, onboardedAt: null }, false],
    ["an import overview without connectionKind", A.ImportOverview, { configured: true, connected: false, connectedAccountLabel: null, history: [] }, true],
    ["personalization without audioEffects", A.Personalization, { appearance: {} }, false],
    ["personalization with null effects", A.Personalization, { audioEffects: null }, true],
    ["recommendation prefs", A.RecommendationPrefs, prefs, true],
    ["recommendation prefs with 13 languages", A.RecommendationPrefs, { ...prefs, languages: Array.from({ length: 13 }, (_, i) => `l${i}`) }, false],
    ["recommendation prefs with a blank genre", A.RecommendationPrefs, { ...prefs, genres: ["   "] }, false],
    ["recommendation prefs with a bad date", A.RecommendationPrefs, { ...prefs, updatedAt: "yesterday" }, false],
    ["recommendation prefs with a date", A.RecommendationPrefs, { ...prefs, updatedAt: "2024-05-01T10:00:00.000Z" }, true],
  ])("%s", (_name, schema, value, expected) => {
    expect(ok(schema, value)).toBe(expected);
  });

  it("trims and lower-cases recommendation lists before checking their bounds", () => {
    const padded = ` ${"x".repeat(40)} `;
    const parsed = A.RecommendationPrefs.parse({ ...prefs, languages: ["  EN "], genres: [padded] });
    expect(parsed.languages).toEqual(["en"]);
    expect(parsed.genres).toEqual(["x".repeat(40)]);
  });

  it("counts lengths in Unicode scalar values", () => {
    const emoji = "\u{1F3B5}";
    expect(chars(1, 2).safeParse(emoji + emoji).success).toBe(true);
    expect(chars(1, 2).safeParse(emoji + emoji + emoji).success).toBe(false);
    expect(A.OnboardingArtist.safeParse({ id: "a", name: emoji.repeat(80), imageUrl: null, subtitle: "" }).success).toBe(true);
  });

  it("accepts a stats answer without the four ratio scores", () => {
    const scores = A.StatsResponse.shape.musicDNA.shape.scores;
    expect(scores.safeParse({ explorationScore: 1, nostalgiaScore: 1, loyaltyScore: 1, diversityIndex: 1 }).success).toBe(true);
    expect(scores.safeParse({ explorationScore: 1, nostalgiaScore: 1, loyaltyScore: 1 }).success).toBe(false);
  });

  it("keeps an archetype key newer than the client's table, and refuses an empty one", () => {
    const dna = A.StatsResponse.shape.musicDNA.pick({ primaryArchetype: true, secondaryArchetype: true });
    expect(dna.parse({ primaryArchetype: "wayfarer", secondaryArchetype: null })).toEqual({ primaryArchetype: "wayfarer", secondaryArchetype: null });
    expect(dna.safeParse({ primaryArchetype: "", secondaryArchetype: null }).success).toBe(false);
  });

  it("keeps unknown keys of song entries only", () => {
    const songs = C.SongsResponse.parse({ success: true, data: [{ id: "s", label: "x", downloadUrl: [] }] });
    expect(songs.data[0]).toEqual({ id: "s", label: "x", downloadUrl: [] });
    const parsed = C.Track.parse({ ...track, extra: 1 });
    expect("extra" in parsed).toBe(false);
  });
});

describe("toTrack", () => {
  it("copies the track fields only and leaves absent optional fields absent", () => {
    const result = C.toTrack({ ...track, artists: [{ id: "a", name: "A", extra: 1 } as never], extra: true } as never);
    expect(result).toEqual({ ...track, artists: [{ id: "a", name: "A" }] });
    expect(Object.keys(result)).not.toContain("encodedTrack");
    expect(Object.keys(result)).not.toContain("isrc");
    expect(Object.keys(result.artists[0]!)).toEqual(["id", "name"]);
  });

  it("keeps encodedTrack and isrc when present, null included", () => {
    const result = C.toTrack({ ...track, encodedTrack: null, isrc: "US123" });
    expect(result.encodedTrack).toBeNull();
    expect(result.isrc).toBe("US123");
  });
});

describe("best source", () => {
  const src = (quality: string, url: string) => ({ quality, url });
  it.each<[string, { downloadUrl?: { quality: string; url: string }[] }, string]>([
    ["the highest bit rate", { downloadUrl: [src("96kbps", "a"), src("320kbps", "b"), src("160kbps", "c")] }, "b"],
    ["the earlier of a tie", { downloadUrl: [src("320kbps", "a"), src("320 kbps", "b")] }, "a"],
    ["a first source without digits", { downloadUrl: [src("high", "a"), src("320kbps", "b")] }, "a"],
    ["no later source without digits", { downloadUrl: [src("96kbps", "a"), src("lossless", "b")] }, "a"],
    ["empty text without a list", {}, ""],
    ["empty text for an empty list", { downloadUrl: [] }, ""],
  ])("picks %s", (_name, entry, url) => {
    expect(C.bestSourceUrl(entry)).toBe(url);
  });
});
