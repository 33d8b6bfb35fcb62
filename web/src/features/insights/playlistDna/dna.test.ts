import { describe, expect, it } from "vitest";
import type { DnaTrack, PlaylistDna } from "../../../api/account-contracts";
import {
  NO_FILTERS,
  coverStack,
  filteredPlay,
  songLine,
  summaryLine,
  toggleFilter,
  visibleSongs,
} from "./dna";

const track = (id: string, extra: Partial<DnaTrack> = {}): DnaTrack => ({
  id: `jiosaavn:track:${id}`,
  title: `Song ${id}`,
  artistNames: ["Ana"],
  artworkUrl: null,
  durationMs: 180_000,
  genres: ["pop"],
  primaryGenre: "pop",
  mood: "happy",
  energy: 0.5,
  valence: 0.5,
  popularity: 0.5,
  listeners: 2,
  plays: 0,
  language: null,
  releaseYear: null,
  isExplicit: false,
  estimated: false,
  similar: [],
  ...extra,
});

const dna = (tracks: DnaTrack[], artistCount = 1): PlaylistDna => ({
  playlist: { id: "p1", title: "Road Trip", trackCount: tracks.length, artworkUrl: null },
  tracks,
  genres: [{ slug: "pop", name: "Pop", share: 1, count: tracks.length }],
  artists: Array.from({ length: artistCount }, (_, i) => ({ name: `A${i}`, count: 1, share: 0.1, imageUrl: null })),
  moods: [],
  averages: { energy: 0.5, valence: 0.5, popularity: 0.5 },
  diversity: 0.5,
  cohesion: 0.5,
  insights: [],
});

const songs = [
  track("1", { mood: "calm", genres: ["jazz", "pop"], artistNames: ["Ana", "Bo"] }),
  track("2", { mood: "calm", genres: ["pop"] }),
  track("3", { mood: "happy", genres: ["jazz"], artistNames: ["Bo"] }),
  track("4", { mood: "calm", genres: ["jazz"], artistNames: ["Bo"] }),
];

describe("visibleSongs", () => {
  it.each([
    ["no filter", NO_FILTERS, [0, 1, 2, 3]],
    ["calm and jazz", { genre: "jazz", mood: "calm", artist: null }, [0, 3]],
    ["an artist among several", { genre: null, mood: null, artist: "Bo" }, [0, 2, 3]],
    ["nothing matching", { genre: "metal", mood: null, artist: null }, []],
  ] as const)("%s", (_, filters, expected) => {
    expect(visibleSongs(songs, filters)).toEqual(expected);
  });

  it("toggles a chip off when pressed again", () => {
    const on = toggleFilter(NO_FILTERS, "mood", "calm");
    expect(on.mood).toBe("calm");
    expect(toggleFilter(on, "mood", "calm").mood).toBeNull();
    expect(toggleFilter(on, "mood", "happy").mood).toBe("happy");
  });
});

describe("texts", () => {
  it.each([
    [11, "4 songs · 1 genres · 11 artists"],
    [12, "4 songs · 1 genres · 12+ artists"],
  ])("counts %i artists", (count, line) => {
    expect(summaryLine(dna(songs, count))).toBe(line);
  });

  it.each([
    [1, false, "Happy · energy 50 · mood 50 · 1 listener · you played it 3×"],
    [0, true, "Happy · energy 50 · mood 50 · 0 listeners · you played it 3× · estimated"],
  ])("describes a song with %i listeners", (listeners, estimated, line) => {
    expect(songLine(track("x", { listeners, estimated, plays: 3 }))).toBe(line);
  });
});

describe("coverStack", () => {
  it("takes up to four covers, most played first, then most popular", () => {
    const art = (id: string, plays: number, popularity: number) =>
      track(id, { artworkUrl: `https://img/${id}`, plays, popularity });
    const stack = coverStack([art("a", 1, 0.1), track("bare", { plays: 99 }), art("b", 5, 0.1), art("c", 1, 0.9), art("d", 0, 0), art("e", 0, 1)]);
    expect(stack.map((t) => t.title)).toEqual(["Song b", "Song c", "Song a", "Song e"]);
  });
});

describe("filteredPlay", () => {
  it("plays the picked song with the visible songs as its context", () => {
    const d = dna(songs);
    const visible = visibleSongs(songs, { genre: null, mood: null, artist: "Bo" });
    const play = filteredPlay(d, "p1", 2, visible)!;
    expect(play.track.id).toBe("quorvane:track:3");
    expect(play.track.artists).toEqual([{ id: "quorvane:artist:Bo", name: "Bo" }]);
    expect(play.options.context).toEqual({ type: "playlist", id: "p1", label: "Road Trip · DNA" });
    expect(play.options.contextTracks.map((t) => t.id)).toEqual([
      "quorvane:track:1",
      "quorvane:track:3",
      "quorvane:track:4",
    ]);
  });

  it("plays just the picked song when nothing is visible", () => {
    const play = filteredPlay(dna(songs), "p1", 1, [])!;
    expect(play.options.contextTracks.map((t) => t.id)).toEqual(["quorvane:track:2"]);
  });
});
