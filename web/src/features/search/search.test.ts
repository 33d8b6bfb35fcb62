import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { SearchResponse, SearchResult } from "../../api/contracts";
import type { Result } from "../../api/client";

const fetchSearchSuggestions = vi.fn<(q: string) => Promise<Result<SearchResponse>>>();
vi.mock("../../api/endpoints", () => ({ fetchSearchSuggestions: (q: string) => fetchSearchSuggestions(q) }));

const { getCachedSearch, normaliseQuery, resetSearchCache, SearchRequestError, searchWithCache } = await import("./cache");
const { buildSuggestions, describeResult, highlightParts } = await import("./suggestions");
const { withRecent } = await import("./history");

function result(over: Partial<SearchResult> & Pick<SearchResult, "entityType" | "id" | "title">): SearchResult {
  return {
    providerId: over.id,
    provider: "quorvane",
    subtitle: "",
    artworkUrl: null,
    durationMs: null,
    isExplicit: false,
    isPlayable: true,
    href: `/${over.entityType}/${over.id}`,
    dedupeKey: over.id,
    score: 0,
    artists: [],
    albumId: null,
    albumTitle: null,
    ...over,
  };
}

function answer(over: Partial<SearchResponse> = {}): SearchResponse {
  return { query: "", topResult: null, tracks: [], artists: [], albums: [], playlists: [], degradedProviders: [], cached: false, ...over };
}

const ok = (value: SearchResponse): Result<SearchResponse> => ({ ok: true, value });
const failed = (code: string, httpStatus: number | null, retryAfterSeconds: number | null = null): Result<SearchResponse> => ({
  ok: false,
  failure: { code, message: "x", httpStatus, retryAfterSeconds },
});

describe("the search cache", () => {
  let clock = 0;
  beforeEach(() => {
    clock = 1_000;
    resetSearchCache(() => clock);
    fetchSearchSuggestions.mockReset();
    fetchSearchSuggestions.mockImplementation(async (q) => ok(answer({ query: q })));
  });
  afterEach(() => resetSearchCache());

  it.each([
    ["  Daft   PUNK ", "daft punk"],
    ["c++ (live", "c++ (live"],
    ["\ttab\nnew line ", "tab new line"],
  ])("normalises %j to %j", (input, expected) => {
    expect(normaliseQuery(input)).toBe(expected);
  });

  it("queries differing in case and spacing share one request and one entry; the text goes trimmed", async () => {
    const [a, b] = await Promise.all([searchWithCache("  Daft Punk "), searchWithCache("daft   punk")]);
    expect(a).toBe(b);
    expect(fetchSearchSuggestions).toHaveBeenCalledTimes(1);
    expect(fetchSearchSuggestions).toHaveBeenCalledWith("Daft Punk");
    await searchWithCache("DAFT PUNK");
    expect(fetchSearchSuggestions).toHaveBeenCalledTimes(1);
  });

  it("an answer lives 60 s; after that the query is asked again", async () => {
    await searchWithCache("tone");
    clock += 59_999;
    expect(getCachedSearch("tone")).not.toBeNull();
    clock += 1;
    expect(getCachedSearch("tone")).toBeNull();
    await searchWithCache("tone");
    expect(fetchSearchSuggestions).toHaveBeenCalledTimes(2);
  });

  it("the 51st distinct query drops the oldest stored answer; a cache hit keeps its place", async () => {
    for (let i = 0; i < 50; i += 1) await searchWithCache(`query ${i}`);
    await searchWithCache("query 0"); // answered from the cache
    expect(fetchSearchSuggestions).toHaveBeenCalledTimes(50);
    await searchWithCache("query 50");
    expect(getCachedSearch("query 0")).toBeNull();
    expect(getCachedSearch("query 1")).not.toBeNull();
    expect(getCachedSearch("query 50")).not.toBeNull();
  });

  it.each([
    ["a 429 with its wait", failed("rate_limited", 429, 7), 429, 7],
    ["a server failure", failed("http_error", 503), 503, null],
    ["a malformed answer", failed("contract_mismatch", null), 502, null],
    ["a body that is not JSON", failed("invalid_response", null), 502, null],
    ["no answer at all", failed("network", null), 0, null],
  ])("%s throws its status and wait, and stores nothing", async (_name, outcome, status, wait) => {
    fetchSearchSuggestions.mockResolvedValueOnce(outcome);
    const error = await searchWithCache("fails").catch((e: unknown) => e);
    expect(error).toBeInstanceOf(SearchRequestError);
    expect(error).toMatchObject({ status, retryAfterSeconds: wait, message: `search_failed_${status}` });
    expect(getCachedSearch("fails")).toBeNull();
  });

  it("a caller that stops waiting leaves the shared request to the others", async () => {
    let release!: (value: Result<SearchResponse>) => void;
    fetchSearchSuggestions.mockReturnValueOnce(new Promise((resolve) => (release = resolve)));
    const abort = new AbortController();
    const first = searchWithCache("shared", abort.signal);
    const second = searchWithCache("shared");
    abort.abort(new Error("gone"));
    await expect(first).rejects.toThrow("gone");
    release(ok(answer({ query: "shared" })));
    await expect(second).resolves.toMatchObject({ query: "shared" });
    expect(getCachedSearch("shared")).not.toBeNull();
  });
});

describe("suggestions", () => {
  const song = (id: string, title: string, artist: string, score: number) =>
    result({ entityType: "track", id, title, artists: [{ id: `a-${artist}`, name: artist }], score });

  it("starts with the typed text, adds matching titles up to three, then six results by score", () => {
    const response = answer({
      topResult: song("t1", "Tone One", "Test Signals", 5),
      tracks: [song("t1", "Tone One", "Test Signals", 5), song("t2", "Tone Two", "Test Signals", 9), song("t3", "Other", "X", 1)],
      artists: [result({ entityType: "artist", id: "ar", title: "Tonelab", score: 7 })],
      albums: [result({ entityType: "album", id: "al", title: "Short Tones", score: 3, artists: [{ id: "x", name: "Test Signals" }] })],
    });
    const entries = buildSuggestions("  tone ", response);
    expect(entries.map((e) => (e.kind === "query" ? `q:${e.label}` : e.id))).toEqual([
      "q:tone",
      "q:Tone Two Test Signals",
      "q:Tonelab",
      "track:t2",
      "artist:ar",
      "track:t1",
      "album:al",
      "track:t3",
    ]);
  });

  it.each([
    ["every typed word but the last is a whole word", "tone t", "Tone Two X", true],
    ["a partial earlier word does not match", "ton two", "Tone Two X", false],
    ["the last word may occur inside a word", "tone wo", "Tone Two X", true],
    ["a title equal to the typed text (any case) is not repeated", "tone two x", "TONE TWO X", false],
  ])("%s", (_name, typed, title, listed) => {
    const entries = buildSuggestions(typed, answer({ tracks: [result({ entityType: "track", id: "t", title, score: 1 })] }));
    expect(entries.some((e) => e.kind === "query" && e.label === title)).toBe(listed);
  });

  it("takes at most 4 songs, 3 artists, 2 albums and 2 playlists, each once", () => {
    const many = (type: SearchResult["entityType"], n: number) =>
      Array.from({ length: n }, (_, i) => result({ entityType: type, id: `${type}${i}`, title: `zz ${type} ${i}`, score: 0 }));
    const response = answer({ tracks: many("track", 6), artists: many("artist", 5), albums: many("album", 4), playlists: many("playlist", 4) });
    const results = buildSuggestions("qq", response).filter((e) => e.kind === "result");
    expect(results.map((e) => e.id)).toEqual(["track:track0", "track:track1", "track:track2", "track:track3", "artist:artist0", "artist:artist1"]);
    expect(buildSuggestions("   ", response)).toEqual([]);
  });

  it.each([
    [result({ entityType: "artist", id: "a", title: "A", artists: [{ id: "x", name: "X" }] }), "Artist"],
    [result({ entityType: "playlist", id: "p", title: "P", subtitle: "by demo" }), "Playlist"],
    [result({ entityType: "track", id: "t", title: "T", artists: [{ id: "x", name: "X" }, { id: "y", name: "Y" }] }), "Song · X, Y"],
    [result({ entityType: "album", id: "l", title: "L", subtitle: "Various" }), "Album · Various"],
    [result({ entityType: "track", id: "t", title: "T", subtitle: " " }), "Song"],
  ])("describes %#", (input, expected) => {
    expect(describeResult(input)).toBe(expected);
  });

  it.each([
    ["C++ (Live) at home", "c++ (live", ["C++", " ", "(Live", ") at home"]],
    ["a.b.c", ".", ["a", ".", "b", ".", "c"]],
    ["Tone", "", ["Tone"]],
    ["Tone Two", "two TONE", ["Tone", " ", "Two"]],
  ])("highlights %j for %j literally", (text, query, parts) => {
    expect(highlightParts(text, query).map((p) => p.text)).toEqual(parts);
    expect(highlightParts(text, query).map((p) => p.text).join("")).toBe(text);
  });
});

describe("search history", () => {
  it.each([
    ["a new text goes first, trimmed", ["b"], "  a  ", ["a", "b"]],
    ["an older identical entry moves up", ["b", "a", "c"], "a", ["a", "b", "c"]],
    ["equality is exact: case differs, both stay", ["Tone"], "tone", ["tone", "Tone"]],
    ["the eleventh distinct search drops the oldest", ["9", "8", "7", "6", "5", "4", "3", "2", "1", "0"], "10", ["10", "9", "8", "7", "6", "5", "4", "3", "2", "1"]],
    ["spaces only add nothing", ["a"], "   ", ["a"]],
  ])("%s", (_name, before, text, after) => {
    expect(withRecent(before, text)).toEqual(after);
  });
});
