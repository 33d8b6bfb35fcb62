import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Result } from "../../api/client";
import type { Track } from "../../api/contracts";
import * as api from "../../api/endpoints";
import { playerStore } from "../player";
import { initialPlayerFields } from "../player/store";
import { seededRandom, track } from "../player/testing";
import { averageTint, entityTint, FALLBACK_TINT, tintTriple, TINTS } from "../../components/collection/entity-tint";
import { formatDuration } from "../../lib/format";
import { arrangeTracks, loadContextTracks, playArranged, REST_DELAY_MS } from "./play";
import { buildTrackMenu, TRACK_MENU_ENTRIES } from "./track-menu";
import { emptyLibraryData } from "../library";
import { queryClient } from "../../query/client";
import { libraryQuery } from "../../query/queries";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  fetchAlbumDetail: vi.fn(),
  fetchPlaylistDetail: vi.fn(),
  fetchGenreFeed: vi.fn(),
}));
const mocked = vi.mocked(api);

const fail = (code: string, httpStatus: number | null): Result<never> => ({
  ok: false,
  failure: { code, message: code, httpStatus, retryAfterSeconds: null },
});

describe("entityTint", () => {
  it.each([
    ["", FALLBACK_TINT],
    // FNV-1a of "a" is 0xe40c292c = 3826002220; mod 10 = 0.
    ["a", TINTS[0]],
    // FNV-1a of "liked_songs" computed by hand-rolled reference below.
  ])("%j gives %s", (text, tint) => {
    expect(entityTint(text)).toBe(tint);
  });

  it("matches a reference FNV-1a over UTF-16 code units for varied texts", () => {
    const reference = (text: string) => {
      let h = 0x811c9dc5n;
      for (const unit of Array.from({ length: text.length }, (_, i) => text.charCodeAt(i))) {
        h ^= BigInt(unit);
        h = (h * 16777619n) & 0xffffffffn;
      }
      return TINTS[Number(h % 10n)];
    };
    for (const text of ["liked_songs", "rnb", "3f2b6c1e-8a4d-4c2e-9b1a-0d5e6f7a8b9c", "🎵 émoji", "x".repeat(300)]) {
      expect(entityTint(text)).toBe(reference(text));
    }
  });
});

describe("tintTriple", () => {
  it.each([
    ["#5b3f8f", "91 63 143"],
    ["#000000", "0 0 0"],
    ["#ffffff", "255 255 255"],
    [FALLBACK_TINT, "63 63 70"],
  ])("draws %s as %s", (tint, triple) => {
    expect(tintTriple(tint)).toBe(triple);
  });
});

describe("averageTint", () => {
  it("averages every fifth pixel from the fifth, darkened to 70 %", () => {
    const pixels = new Uint8ClampedArray(10 * 4);
    // Pixels 4 and 9 (0-based) are read.
    pixels.set([200, 100, 50, 255], 4 * 4);
    pixels.set([101, 0, 255, 255], 9 * 4);
    // Averages 150, 50, 152 (integer parts), times 0.7 rounded down: 105, 35, 106.
    expect(averageTint(pixels)).toBe("#69236a");
  });

  it("gives the fallback when no pixel is read", () => {
    expect(averageTint(new Uint8ClampedArray(4 * 4))).toBe(FALLBACK_TINT);
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "0:00"],
    [59_999, "0:59"],
    [61_000, "1:01"],
    [3_599_000, "59:59"],
    [3_600_000, "1:00:00"],
    [3_661_000, "1:01:01"],
    [-1, "0:00"],
    [Number.NaN, "0:00"],
    [Number.POSITIVE_INFINITY, "0:00"],
  ])("%s ms is %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

describe("loadContextTracks", () => {
  beforeEach(() => vi.clearAllMocks());

  it.each([
    ["a service not_found", fail("not_found", 404), "not_found"],
    ["a 404 without a body", fail("http_error", 404), "not_found"],
    ["unauthenticated", fail("unauthenticated", 401), "unauthenticated"],
    ["a lost connection", fail("network", null), "unavailable"],
    ["a server error", fail("internal_error", 500), "unavailable"],
  ])("%s gives %s", async (_name, answer, reason) => {
    mocked.fetchAlbumDetail.mockResolvedValue(answer);
    expect(await loadContextTracks("album", "x")).toEqual({ ok: false, reason });
  });

  it("a playlist without detail is not_found; no songs is empty; a genre id loses its prefix", async () => {
    mocked.fetchPlaylistDetail.mockResolvedValue({ ok: true, value: { detail: null } } as never);
    expect(await loadContextTracks("playlist", "p")).toEqual({ ok: false, reason: "not_found" });
    mocked.fetchGenreFeed.mockResolvedValue({ ok: true, value: { tracks: [], genre: { name: "Pop" } } } as never);
    expect(await loadContextTracks("genre", "genre:pop")).toEqual({ ok: false, reason: "empty" });
    expect(mocked.fetchGenreFeed).toHaveBeenCalledWith("pop", 1);
  });
});

describe("playing an arranged collection on the player store", () => {
  const tracks = (count: number): Track[] => Array.from({ length: count }, (_, i) => track(`t${i + 1}`));

  beforeEach(() => {
    vi.useFakeTimers();
    playerStore.setState(initialPlayerFields());
  });
  afterEach(() => vi.useRealTimers());

  it("25 songs with shuffle: a random start, ten as context, fifteen more 100 ms later behind them", () => {
    const random = seededRandom(7);
    const list = tracks(25);
    const start = Math.floor(random() * list.length);
    const arranged = arrangeTracks(list, start, true, random);
    expect(arranged[0]).toBe(list[start]);
    expect(new Set(arranged.map((t) => t.id)).size).toBe(25);
    const context = { type: "playlist" as const, id: "p", label: "P" };
    playArranged(arranged, context);
    let state = playerStore.getState();
    expect(state.queue.map((item) => item.track.id)).toEqual(arranged.slice(0, 10).map((t) => t.id));
    vi.advanceTimersByTime(REST_DELAY_MS);
    state = playerStore.getState();
    expect(state.queue.map((item) => item.track.id)).toEqual(arranged.map((t) => t.id));
    expect(state.queue.slice(10).every((item) => item.source === "context")).toBe(true);
    expect(new Set(state.queue.map((item) => item.uid)).size).toBe(25);
  });

  it("an album of 12 without shuffle plays in album order", () => {
    const list = tracks(12);
    playArranged(arrangeTracks(list, 0, false), { type: "album", id: "a", label: "A" });
    vi.advanceTimersByTime(REST_DELAY_MS);
    expect(playerStore.getState().queue.map((item) => item.track.id)).toEqual(list.map((t) => t.id));
  });

  it("the rest is not added when something else started meanwhile", () => {
    playArranged(tracks(15), { type: "album", id: "a", label: "A" });
    playerStore.getState().playTrack(track("other"));
    vi.advanceTimersByTime(REST_DELAY_MS);
    expect(playerStore.getState().queue.map((item) => item.track.id)).toEqual([track("other").id]);
  });
});

describe("track menus", () => {
  const song: Track = {
    ...track("s1"),
    artists: [
      { id: "quorvane:artist:a1", name: "One" },
      { id: "quorvane:artist:a2", name: "Two" },
    ],
    albumId: "quorvane:album:al1",
  };
  const deps = { navigate: vi.fn(), playlists: [{ id: "p1", name: "Road" }] };

  it.each(Object.keys(TRACK_MENU_ENTRIES) as (keyof typeof TRACK_MENU_ENTRIES)[])(
    "%s shows the entries of its row",
    (placement) => {
      const labels = buildTrackMenu(song, { placement }, deps).map((item) => item.label);
      const expected: Record<string, string> = {
        playNow: "Play now",
        addToPlaylist: "Add to playlist",
        addToQueue: "Add to queue",
        radio: "Go to song radio",
        artist: "Go to artist",
        album: "Go to album",
        copyLink: "Copy link to song",
        download: "Download",
      };
      expect(labels).toEqual(TRACK_MENU_ENTRIES[placement].map((e) => expected[e]));
    },
  );

  it("an unavailable row disables play, playlist and queue; several artists make a submenu", () => {
    // The playlists are listed once the library is read.
    queryClient.setQueryData(libraryQuery().queryKey, { ...emptyLibraryData(), playlists: deps.playlists as never });
    const items = buildTrackMenu(song, { placement: "row", unavailable: true }, deps);
    const byId = Object.fromEntries(items.map((item) => [item.id, item]));
    expect([byId["play-now"]?.disabled, byId["add-to-playlist"]?.disabled, byId["add-to-queue"]?.disabled]).toEqual([
      true,
      true,
      true,
    ]);
    expect(byId["go-to-artist"]?.subItems?.map((item) => item.label)).toEqual(["One", "Two"]);
    expect(byId["add-to-playlist"]?.subItems?.map((item) => item.label)).toEqual(["+ New playlist", "Road"]);
    queryClient.removeQueries({ queryKey: libraryQuery().queryKey, exact: true });
  });

  it("shelf items go to the artist by name and disable adding unless they are songs", () => {
    const single = { ...song, artists: [{ id: "", name: "AC/DC" }] };
    const items = buildTrackMenu(single, { placement: "shelf", isTrack: false }, deps);
    expect(items.map((item) => item.disabled ?? false)).toEqual([true, true, false]);
    items[2]?.onSelect?.();
    expect(deps.navigate).toHaveBeenCalledWith("/artist/AC%2FDC");
  });
});
