import { describe, expect, it } from "vitest";
import * as A from "./account-contracts";
import * as C from "./contracts";
import { readContract } from "./contract-reader";
import type { z } from "./notation";
import { ownerPlaylistAccess } from "../test/fakes";

const track = {
  id: "quorvane:track:t1",
  title: "Song",
  artists: [{ id: "a1", name: "Artist", extra: 1 }],
  albumId: null,
  albumTitle: "Album",
  artworkUrl: null,
  durationMs: 1000,
  isExplicit: false,
};

const tune = { variety: "low", selection: "blend", filters: ["chill"] };
const station = {
  id: "123e4567-e89b-12d3-a456-426614174000",
  seedType: "track",
  seedId: "s",
  title: "T",
  subtitle: "S",
  artworkUrls: ["a"],
  tune,
  lastPlayedAt: null,
};
const freshness = {
  lastAddedAt: null,
  daysSinceLastAdd: null,
  addedLast30Days: 0,
  playedRecentlyRatio: 0.5,
  label: "fresh",
};
const prefs = {
  discovery: "blend",
  artistVariety: "low",
  repetition: "high",
  languages: [" Hindi "],
  genres: [" Rock "],
  artists: [],
  blockedArtists: [],
  allowExplicit: true,
  updatedAt: "2025-01-01T00:00:00Z",
};

// The quick read must give exactly the schema library's verdict and value: an answer it lets through
// that the library would refuse (or a value shaped differently) is a contract no longer kept.
const cases: [string, z.ZodType<unknown, unknown>, unknown][] = [
  ["a track, unknown keys dropped at every level", C.Track, { ...track, popularity: 3 }],
  ["a track with encodedTrack null", C.Track, { ...track, encodedTrack: null }],
  ["a track without encodedTrack keeps no such key", C.Track, track],
  ["an empty track id", C.Track, { ...track, id: "" }],
  ["a negative duration", C.Track, { ...track, durationMs: -1 }],
  ["a fractional duration", C.Track, { ...track, durationMs: 1.5 }],
  ["a duration past the safe integers", C.Track, { ...track, durationMs: 2 ** 53 }],
  ["a duration as text", C.Track, { ...track, durationMs: "1000" }],
  ["a null where null is not allowed", C.Track, { ...track, title: null }],
  ["a missing required key", C.Track, { ...track, isExplicit: undefined }],
  ["an array in place of a record", C.Track, [track]],
  ["null in place of a record", C.Track, null],
  ["an artist list that is a record", C.Track, { ...track, artists: { 0: track.artists[0] } }],
  ["a song entry keeps its own keys", C.SongsResponse, { success: true, data: [{ id: "s", language: "hi" }] }],
  ["a song entry with a bad source", C.SongsResponse, { success: true, data: [{ id: "s", downloadUrl: [{ url: 1 }] }] }],
  ["a station", C.RadioStation, station],
  ["a station id that is no UUID", C.RadioStation, { ...station, id: "not-a-uuid" }],
  ["a filter outside the list", C.RadioStation, { ...station, tune: { ...tune, filters: ["loud"] } }],
  ["eight filters, one past the bound", C.StationTune, { ...tune, filters: Array(8).fill("chill") }],
  ["four artworks, one past the bound", C.RadioStation, { ...station, artworkUrls: ["a", "b", "c", "d"] }],
  ["a ratio of 1", C.Freshness, { ...freshness, playedRecentlyRatio: 1 }],
  ["a ratio past 1", C.Freshness, { ...freshness, playedRecentlyRatio: 1.01 }],
  ["an acknowledgement", C.OkAck, { ok: true }],
  ["an acknowledgement that is false", C.OkAck, { ok: false }],
  ["texts stored trimmed and lower-cased", A.RecommendationPrefs, prefs],
  ["a blank genre", A.RecommendationPrefs, { ...prefs, genres: ["  "] }],
  ["a date that is not ISO 8601", A.RecommendationPrefs, { ...prefs, updatedAt: "yesterday" }],
];

describe("the quick contract read", () => {
  it.each(cases)("%s: the same verdict and value as the schema", (_, schema, value) => {
    const expected = schema.safeParse(value);
    const quick = readContract(schema, value);
    expect(quick).toStrictEqual(expected.success ? { success: true, data: expected.data } : { success: false });
  });

  it("a single bad entry among thousands refuses the whole playlist", () => {
    const entry = (position: number) => ({
      playlistTrackId: `pt${position}`,
      position,
      addedAt: "2025-01-01T00:00:00Z",
      track: { ...track, id: `quorvane:track:t${position}` },
      albumTitle: null,
      albumId: null,
    });
    const entries = Array.from({ length: 5000 }, (_, i) => entry(i));
    const access = ownerPlaylistAccess;
    const answer = {
      access,
      isSaved: false,
      detail: {
        id: "p",
        publicId: "p",
        name: "P",
        description: null,
        artworkUrl: null,
        visibility: "public",
        isCollaborative: false,
        version: 1,
        trackCount: 5000,
        totalDurationMs: 5_000_000,
        followerCount: 0,
        ownerHandle: null,
        ownerDisplayName: null,
        entries,
        access,
      },
    };
    const good = readContract(C.PlaylistDetailWithBlend, answer);
    expect(good.success && good.data.detail?.entries).toHaveLength(5000);
    entries[4999] = { ...entry(4999), track: { ...track, durationMs: -5 } };
    expect(readContract(C.PlaylistDetailWithBlend, answer)).toStrictEqual({ success: false });
  });
});
