import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Result } from "../../api/client";
import type { LibrarySnapshot } from "../../api/contracts";
import * as api from "../../api/endpoints";
import { ensureLikeState, isTrackLiked, likedStateQuery, likeTrack, resetLikesForTests, setLiked, toggleTrackLike } from "./likes";
import { nextPlaylistName } from "./naming";
import { SIDEBAR_SIZES, sidebarSizes } from "./sidebar-store";
import {
  createPlaylistAction,
  renamePlaylistAction,
  toggleSavedPlaylist,
  updatePlaylistVisibility,
} from "./playlist-actions";
import { toggleLikedTrack, updateSidebarOrderAction } from "./library-actions";
import {
  applyLibrarySnapshot,
  dedupedRead,
  loadLibrarySnapshot,
  MAX_CACHED_VALUES,
  loadSyncedLyrics,
  loadTrackRecommendations,
  readCacheTesting,
  refreshLibrarySnapshot,
} from "./read-cache";
import { emptyLibraryData, INITIAL_VIEW, useLibraryStore } from "./store";
import {
  flipPlaylistVisibility,
  isAlbumSaved,
  removeSavedPlaylist,
  savePlaylistCopy,
  setFolderPinned,
  setPlaylistPinned,
  setPlaylistTasteExcluded,
  toggleAlbumSaved,
} from "./menu-actions";
import { queryClient } from "../../query/client";
import { useUIStore } from "../../components/ui-store";
import { onlineManager, QueryObserver } from "@tanstack/react-query";
import { runChange } from "../../query/change";
import { libraryQuery, playlistQuery } from "../../query/queries";
import { addSongsChange, playlistDetailsChange, sidebarOrderChange } from "./changes";
import { deletePlaylistChange } from "./dialogs";
import { createNamedPlaylist } from "./playlist-flows";
import { setApiClient, type ApiClient } from "../../api/client";
import { installFakeBridge } from "../../test/fake-bridge";
import { downloadManager } from "../offline";

vi.mock("../../api/endpoints", async (importOriginal) => {
  const actual = await importOriginal<typeof import("../../api/endpoints")>();
  return {
    ...actual,
    fetchLibrary: vi.fn(),
    fetchLikedMap: vi.fn(),
    toggleLike: vi.fn(),
    createPlaylist: vi.fn(),
    updatePlaylist: vi.fn(),
    updateFolder: vi.fn(),
    togglePlaylistSave: vi.fn(),
    saveSidebarOrder: vi.fn(),
    toggleAlbumSave: vi.fn(),
    fetchLyricLines: vi.fn(),
    fetchRecommendations: vi.fn(),
    addPlaylistTrack: vi.fn(),
    copyPlaylist: vi.fn(),
    deletePlaylist: vi.fn(),
  };
});

const mocked = vi.mocked(api);

const ok = <T>(value: T): Result<T> => ({ ok: true, value });
const fail = (code: string): Result<never> => ({
  ok: false,
  failure: { code, message: code, httpStatus: 400, retryAfterSeconds: null },
});

function snapshot(name: string): LibrarySnapshot {
  return { ...emptyLibraryData(), playlists: [playlist(name)] };
}

function playlist(name: string) {
  return {
    id: name,
    name,
    description: null,
    artworkUrl: null,
    trackCount: 0,
    isCollaborative: false,
    isOwned: true,
    isPinned: false,
    excludeFromTaste: false,
    visibility: "public" as const,
  };
}

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

beforeEach(() => {
  vi.clearAllMocks();
  readCacheTesting.clear();
  resetLikesForTests();
  useLibraryStore.setState({ ...INITIAL_VIEW, ...emptyLibraryData() });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("dedupedRead", () => {
  it("shares a running load, answers from the cache until expiry, and a forced read always loads", async () => {
    let now = 1_000;
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(now);
    mocked.fetchLibrary.mockResolvedValue(ok(snapshot("a")));
    const [first, second] = await Promise.all([loadLibrarySnapshot(), loadLibrarySnapshot()]);
    expect(first).toBe(second);
    expect(mocked.fetchLibrary).toHaveBeenCalledTimes(1);
    now += 10_000;
    vi.setSystemTime(now);
    await loadLibrarySnapshot();
    expect(mocked.fetchLibrary).toHaveBeenCalledTimes(1);
    await loadLibrarySnapshot({ force: true });
    expect(mocked.fetchLibrary).toHaveBeenCalledTimes(2);
    now += 30_001;
    vi.setSystemTime(now);
    await loadLibrarySnapshot();
    expect(mocked.fetchLibrary).toHaveBeenCalledTimes(3);
  });

  it("caches a failed snapshot read as null for 30 s; a rejected load stores nothing", async () => {
    let now = 0;
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(now);
    mocked.fetchLibrary.mockResolvedValue(fail("internal_error"));
    expect(await loadLibrarySnapshot()).toBeNull();
    now = 29_000;
    vi.setSystemTime(now);
    expect(await loadLibrarySnapshot()).toBeNull();
    expect(mocked.fetchLibrary).toHaveBeenCalledTimes(1);

    const loader = vi.fn().mockRejectedValueOnce(new Error("x")).mockResolvedValueOnce(7);
    await expect(dedupedRead("k", loader)).rejects.toThrow("x");
    expect(await dedupedRead("k", loader)).toBe(7);
    expect(loader).toHaveBeenCalledTimes(2);
  });

  it("a forced read racing a slow older load: the older value neither lands nor clears the newer slot", async () => {
    const slow = deferred<string>();
    const fresh = deferred<string>();
    const older = dedupedRead("k", () => slow.promise);
    const newer = dedupedRead("k", () => fresh.promise, { force: true });
    const loader = vi.fn(async () => "third");
    slow.resolve("old");
    expect(await older).toBe("old");
    // The newer load still runs: a read joins it instead of starting a third.
    const joined = dedupedRead("k", loader);
    fresh.resolve("new");
    expect(await newer).toBe("new");
    expect(await joined).toBe("new");
    expect(await dedupedRead("k", loader)).toBe("new");
    expect(loader).not.toHaveBeenCalled();
  });

  it("with more than 200 values drops the expired ones first, then the oldest", async () => {
    let now = 0;
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(now);
    await dedupedRead("short", async () => 0, { ttlMs: 5 });
    for (let i = 0; i < MAX_CACHED_VALUES - 1; i += 1) await dedupedRead(`k${i}`, async () => i);
    now = 10;
    vi.setSystemTime(now);
    // 201 values: the expired one goes, nothing else.
    await dedupedRead("new", async () => 1);
    expect(readCacheTesting.size()).toBe(MAX_CACHED_VALUES);
    expect(await dedupedRead("k0", async () => -2)).toBe(0);
    // Nothing expired now: the oldest (k0) goes.
    await dedupedRead("newer", async () => 2);
    expect(readCacheTesting.size()).toBe(MAX_CACHED_VALUES);
    const loader = vi.fn(async () => -1);
    expect(await dedupedRead("k0", loader)).toBe(-1);
    expect(await dedupedRead("k2", loader)).toBe(2);
  });
});

describe("refreshLibrarySnapshot", () => {
  it("applies only the latest refresh's snapshot, to the store and the library query", async () => {
    const first = deferred<Result<LibrarySnapshot>>();
    const second = deferred<Result<LibrarySnapshot>>();
    mocked.fetchLibrary.mockReturnValueOnce(first.promise).mockReturnValueOnce(second.promise);
    const a = refreshLibrarySnapshot();
    const b = refreshLibrarySnapshot();
    second.resolve(ok(snapshot("newer")));
    await b;
    first.resolve(ok(snapshot("older")));
    await a;
    expect(useLibraryStore.getState().playlists.map((p) => p.name)).toEqual(["newer"]);
    const { queryClient } = await import("../../query/client");
    expect(queryClient.getQueryData<LibrarySnapshot>(["library"])?.playlists[0]?.name).toBe("newer");
  });
});

describe("loadSyncedLyrics", () => {
  it.each([
    ["a catalogue id", "quorvane:track:t1"],
    ["an outside provider's id", "jiosaavn:track:t1"],
    ["a short id", " t1 "],
  ])("asks for %s by its short id, under one cache entry", async (_, id) => {
    mocked.fetchLyricLines.mockResolvedValue(ok({ ok: true as const, synced: true, lines: [{ timeMs: 0, text: "la" }] }));
    expect(await loadSyncedLyrics(id)).toEqual({ synced: true, lines: [{ timeMs: 0, text: "la" }] });
    expect(await loadSyncedLyrics("quorvane:track:t1")).not.toBeNull();
    expect(mocked.fetchLyricLines.mock.calls.map(([trackId]) => trackId)).toEqual(["t1"]);
  });
});

describe("loadTrackRecommendations", () => {
  it("answers the songs, or no songs for a failure, which it does not ask again for at once", async () => {
    const song = { id: "quorvane:track:s", title: "S", artists: [], albumId: null, albumTitle: null, artworkUrl: null, durationMs: 1, isExplicit: false };
    mocked.fetchRecommendations.mockResolvedValueOnce(ok({ seeds: ["t1"], limit: 10, tracks: [song] }));
    expect(await loadTrackRecommendations("quorvane:track:t1", 10)).toEqual([song]);
    mocked.fetchRecommendations.mockResolvedValue(fail("internal_error"));
    expect(await loadTrackRecommendations("quorvane:track:t2", 10)).toEqual([]);
    expect(await loadTrackRecommendations("quorvane:track:t2", 10)).toEqual([]);
    expect(mocked.fetchRecommendations.mock.calls.map(([query]) => query.seeds)).toEqual([["t1"], ["t2"]]);
  });
});

describe("ensureLikeState", () => {
  beforeEach(() => vi.useFakeTimers());

  it("batches ids asked within 50 ms into one look-up and asks nothing for known ids", async () => {
    mocked.fetchLikedMap.mockImplementation(async (ids) => ok({ liked: { [ids[0]!]: true } }));
    const ids = Array.from({ length: 50 }, (_, i) => `t${i}`);
    const settled = Promise.all(ids.map((id) => ensureLikeState(id)));
    await vi.advanceTimersByTimeAsync(50);
    await settled;
    expect(mocked.fetchLikedMap).toHaveBeenCalledTimes(1);
    expect(mocked.fetchLikedMap.mock.calls[0]![0]).toEqual(ids);
    expect(["t0", "t1", "t49"].map((id) => isTrackLiked(id))).toEqual([true, false, false]);
    await ensureLikeState("t1");
    await vi.advanceTimersByTimeAsync(100);
    expect(mocked.fetchLikedMap).toHaveBeenCalledTimes(1);
  });

  it("sends 450 pending ids as three consecutive look-ups of at most 200", async () => {
    const sizes: number[] = [];
    let inFlight = 0;
    mocked.fetchLikedMap.mockImplementation(async (ids) => {
      inFlight += 1;
      expect(inFlight).toBe(1);
      sizes.push(ids.length);
      await Promise.resolve();
      inFlight -= 1;
      return ok({ liked: {} });
    });
    const settled = Promise.all(Array.from({ length: 450 }, (_, i) => ensureLikeState(`t${i}`)));
    await vi.advanceTimersByTimeAsync(50);
    await settled;
    expect(sizes).toEqual([200, 200, 50]);
    expect(Array.from({ length: 450 }, (_, i) => isTrackLiked(`t${i}`)).every((liked) => liked === false)).toBe(true);
  });

  it.each([
    ["an error answer", () => Promise.resolve(fail("internal_error"))],
    ["an exception", () => Promise.reject(new Error("boom"))],
  ])("leaves ids unknown after %s, and asks again later", async (_name, answer) => {
    mocked.fetchLikedMap.mockImplementationOnce(answer as never);
    const first = ensureLikeState("a");
    await vi.advanceTimersByTimeAsync(50);
    await first;
    expect(isTrackLiked("a")).toBeUndefined();
    mocked.fetchLikedMap.mockResolvedValueOnce(ok({ liked: { a: true } }));
    const second = ensureLikeState("a");
    await vi.advanceTimersByTimeAsync(50);
    await second;
    expect(isTrackLiked("a")).toBe(true);
  });
});

describe("toggleTrackLike", () => {
  it("shows the new state at once, keeps the answer's, restores the old on failure, one run per id", async () => {
    setLiked("a", false);
    const answer = deferred<Result<{ isLiked: boolean }>>();
    mocked.toggleLike.mockReturnValueOnce(answer.promise);
    const run = toggleTrackLike("a");
    await vi.waitFor(() => expect(isTrackLiked("a")).toBe(true));
    expect(toggleTrackLike("a")).toBeNull();
    answer.resolve(ok({ isLiked: true }));
    expect(run).not.toBeNull();
    await run;
    expect(isTrackLiked("a")).toBe(true);

    mocked.toggleLike.mockResolvedValueOnce(fail("rate_limited"));
    await toggleTrackLike("a");
    expect(isTrackLiked("a")).toBe(true);
    expect(mocked.toggleLike).toHaveBeenCalledTimes(2);
  });

  it("ignores a press on a state not known yet and asks for it instead; a failed look-up is asked again", async () => {
    vi.useFakeTimers();
    const lookups = [deferred<Result<{ liked: Record<string, boolean> }>>(), deferred<Result<{ liked: Record<string, boolean> }>>()];
    let call = 0;
    mocked.fetchLikedMap.mockImplementation(() => lookups[call++]!.promise as never);
    // While the look-up of a shown row runs: the press shares it.
    const looking = ensureLikeState("a");
    expect(toggleTrackLike("a")).toBeNull();
    await vi.advanceTimersByTimeAsync(50);
    expect(mocked.fetchLikedMap).toHaveBeenCalledTimes(1);
    lookups[0]!.resolve(fail("internal_error"));
    await looking;
    expect(isTrackLiked("a")).toBeUndefined();
    // After a failed look-up: the press asks again, and still flips nothing.
    expect(toggleTrackLike("a")).toBeNull();
    await vi.advanceTimersByTimeAsync(50);
    expect(mocked.fetchLikedMap).toHaveBeenCalledTimes(2);
    lookups[1]!.resolve(ok({ liked: { a: true } }));
    await vi.waitFor(() => expect(isTrackLiked("a")).toBe(true));
    expect(mocked.toggleLike).not.toHaveBeenCalled();
    // Known now: the next press un-likes the liked song, as the button shows.
    mocked.toggleLike.mockResolvedValueOnce(ok({ isLiked: false }));
    await toggleTrackLike("a");
    expect(mocked.toggleLike).toHaveBeenCalledTimes(1);
    expect(isTrackLiked("a")).toBe(false);
  });

  it("the shortcut's like of a track whose look-up runs waits for it and flips the state it answers", async () => {
    const lookup = deferred<Result<{ liked: Record<string, boolean> }>>();
    mocked.fetchLikedMap.mockReturnValueOnce(lookup.promise as never);
    mocked.toggleLike.mockResolvedValueOnce(ok({ isLiked: false }));
    const looking = queryClient.fetchQuery(likedStateQuery("a")).catch(() => undefined);
    await vi.waitFor(() => expect(mocked.fetchLikedMap).toHaveBeenCalled());
    const run = likeTrack("a");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(mocked.toggleLike).not.toHaveBeenCalled();
    expect(isTrackLiked("a")).toBeUndefined();
    lookup.resolve(ok({ liked: { a: true } }));
    await looking;
    expect(await run).toEqual({ ok: true, isLiked: false });
    expect(mocked.fetchLikedMap).toHaveBeenCalledTimes(1);
    expect(mocked.toggleLike).toHaveBeenCalledTimes(1);
    expect(isTrackLiked("a")).toBe(false);
  });

  it.each([
    ["answered", ok({ isLiked: true })],
    ["refused", fail("rate_limited")],
  ])("two quick likes of one track (the shortcut's): the first %s, the second's mark stays shown", async (_, firstAnswer) => {
    setLiked("a", false);
    const answers = [deferred<Result<{ isLiked: boolean }>>(), deferred<Result<{ isLiked: boolean }>>()];
    let call = 0;
    mocked.toggleLike.mockImplementation(() => answers[call++]!.promise);
    const first = likeTrack("a");
    await vi.waitFor(() => expect(isTrackLiked("a")).toBe(true));
    const second = likeTrack("a");
    await vi.waitFor(() => expect(isTrackLiked("a")).toBe(false));
    const marks: unknown[] = [];
    const unwatch = queryClient.getQueryCache().subscribe(() => marks.push(isTrackLiked("a")));
    answers[0]!.resolve(firstAnswer);
    expect(await first).toMatchObject({ ok: firstAnswer.ok });
    answers[1]!.resolve(ok({ isLiked: false }));
    expect(await second).toEqual({ ok: true, isLiked: false });
    unwatch();
    expect(marks.filter((mark) => mark !== false)).toEqual([]);
    expect(isTrackLiked("a")).toBe(false);
  });

  it("the liked states go with the cache (a sign-out or another user)", () => {
    setLiked("a", true);
    queryClient.clear();
    expect(isTrackLiked("a")).toBeUndefined();
  });
});

describe("reasons", () => {
  it.each([
    ["unauthenticated", "unauthenticated"],
    ["invalid_input", "invalid_input"],
    ["not_found", "not_found"],
    ["rate_limited", "rate_limited"],
    ["forbidden", "internal_error"],
    ["network", "internal_error"],
  ])("toggleLikedTrack passes %s as %s", async (code, reason) => {
    mocked.toggleLike.mockResolvedValueOnce(fail(code));
    expect(await toggleLikedTrack("t")).toEqual({ ok: false, reason });
  });

  it("toggleLikedTrack refuses an empty id without a request", async () => {
    expect(await toggleLikedTrack({ trackId: "  " })).toEqual({ ok: false, reason: "invalid_input" });
    expect(mocked.toggleLike).not.toHaveBeenCalled();
  });

  it.each([
    // code, playlist actions, toggleSavedPlaylist, updatePlaylistVisibility
    ["conflict", "duplicate_name", "internal_error", "internal_error"],
    ["unauthenticated", "unauthenticated", "unauthenticated", "unauthenticated"],
    ["invalid_input", "invalid_input", "invalid_input", "invalid_input"],
    ["not_found", "not_found", "not_found", "not_found"],
    ["forbidden", "forbidden", "internal_error", "internal_error"],
    ["owner", "internal_error", "owner", "internal_error"],
    ["rate_limited", "rate_limited", "rate_limited", "rate_limited"],
    ["network", "internal_error", "internal_error", "internal_error"],
  ])("failure code %s", async (code, playlist, save, visibility) => {
    mocked.createPlaylist.mockResolvedValue(fail(code));
    mocked.togglePlaylistSave.mockResolvedValue(fail(code));
    mocked.updatePlaylist.mockResolvedValue(fail(code));
    expect(await createPlaylistAction({ name: "x" })).toEqual({ ok: false, reason: playlist });
    expect(await toggleSavedPlaylist({ playlistId: "p" })).toEqual({ ok: false, reason: save });
    expect(await updatePlaylistVisibility({ playlistId: "p", visibility: "private" })).toEqual({
      ok: false,
      reason: visibility,
    });
  });

  it.each([
    ["a name of spaces", () => createPlaylistAction({ name: "   " })],
    ["a missing name", () => createPlaylistAction({} as { name: string })],
    ["an unknown visibility", () => updatePlaylistVisibility({ playlistId: "p", visibility: "secret" as "public" })],
    ["a missing playlist id", () => toggleSavedPlaylist({ playlistId: 3 as unknown as string })],
  ])("%s is invalid_input without a request", async (_name, call) => {
    expect(await call()).toEqual({ ok: false, reason: "invalid_input" });
    expect(mocked.createPlaylist).not.toHaveBeenCalled();
    expect(mocked.updatePlaylist).not.toHaveBeenCalled();
    expect(mocked.togglePlaylistSave).not.toHaveBeenCalled();
  });

  it("rename sends a description only when it is text; visibility falls back to the requested one", async () => {
    mocked.updatePlaylist.mockResolvedValue(ok({ version: null, visibility: null }));
    expect(await renamePlaylistAction({ playlistId: "p", name: "N", description: null })).toEqual({
      ok: true,
      version: 0,
      trackCount: 0,
    });
    expect(mocked.updatePlaylist).toHaveBeenLastCalledWith("p", { name: "N" });
    await renamePlaylistAction({ playlistId: "p", name: "N", description: "d" });
    expect(mocked.updatePlaylist).toHaveBeenLastCalledWith("p", { name: "N", description: "d" });
    expect(await updatePlaylistVisibility({ playlistId: "p", visibility: "unlisted" })).toEqual({
      ok: true,
      visibility: "unlisted",
      version: 0,
    });
  });

  it("the saved sidebar order sends at most its first 500 ids", async () => {
    mocked.saveSidebarOrder.mockResolvedValue(ok({ ok: true as const }));
    const order = Array.from({ length: 620 }, (_, i) => `p${i}`);
    await updateSidebarOrderAction(order);
    expect(mocked.saveSidebarOrder.mock.calls[0]![0]).toEqual(order.slice(0, 500));
  });
});

describe("playlist names", () => {
  it.each([
    [[], "My Playlist #1"],
    [["My Playlist #1", "My Playlist #3"], "My Playlist #4"],
    [["My Playlist #3", "Road"], "My Playlist #4"],
    [["my playlist #2"], "My Playlist #2"],
    [["My Playlist #2", "My Playlist #3"], "My Playlist #4"],
  ])("%j gives %s", (names, expected) => {
    expect(nextPlaylistName(names.map((name) => ({ name })))).toBe(expected);
  });
});

describe("new playlists created in quick succession", () => {
  it("each takes its own first free name, the one still being created counting as taken", async () => {
    useLibraryStore.setState({ playlists: [playlist("My Playlist #1"), playlist("Mix")] });
    const answers = [deferred<Result<{ id: string }>>(), deferred<Result<{ id: string }>>()];
    let call = 0;
    mocked.createPlaylist.mockImplementation((() => answers[call++]!.promise) as never);
    mocked.fetchLibrary.mockResolvedValue(fail("timeout"));
    const first = createNamedPlaylist();
    const second = createNamedPlaylist();
    await vi.waitFor(() => expect(mocked.createPlaylist).toHaveBeenCalledTimes(2));
    answers[0]!.resolve(ok({ id: "a" }));
    answers[1]!.resolve(ok({ id: "b" }));
    await Promise.all([first, second]);
    expect(mocked.createPlaylist.mock.calls.map((args) => args[0])).toEqual(["My Playlist #3", "My Playlist #4"]);
  });
});

describe("useLibraryStore size states", () => {
  it.each([
    [{ isCollapsed: false, isExpanded: true }, "setCollapsed", true, { isCollapsed: true, isExpanded: false }],
    [{ isCollapsed: true, isExpanded: false }, "setExpanded", true, { isCollapsed: false, isExpanded: true }],
    [{ isCollapsed: false, isExpanded: true }, "setCollapsed", false, { isCollapsed: false, isExpanded: true }],
    [{ isCollapsed: true, isExpanded: false }, "setExpanded", false, { isCollapsed: true, isExpanded: false }],
  ] as const)("from %j, %s(%s) gives %j", (start, operation, flag, expected) => {
    useLibraryStore.setState(start);
    useLibraryStore.getState()[operation](flag);
    const { isCollapsed, isExpanded } = useLibraryStore.getState();
    expect({ isCollapsed, isExpanded }).toEqual(expected);
  });
});

describe("optimistic library changes", () => {
  it("a failed unpin puts the pin back with its error; success shows its toast", async () => {
    useLibraryStore.setState({ playlists: [{ ...playlist("p"), isPinned: true }] });
    mocked.updatePlaylist.mockResolvedValueOnce(fail("internal_error"));
    mocked.fetchLibrary.mockResolvedValue(fail("internal_error"));
    const marks: unknown[] = [];
    const unwatch = useLibraryStore.subscribe((state) => marks.push(state.playlists[0]?.isPinned));
    const run = setPlaylistPinned("p", false);
    expect(await run).toBe(false);
    unwatch();
    expect(marks[0]).toBe(false);
    expect(useLibraryStore.getState().playlists[0]?.isPinned).toBe(true);
    expect(useUIStore.getState().toast).toMatchObject({ message: "Couldn't update the pin. Try again.", variant: "error" });
    mocked.updatePlaylist.mockResolvedValueOnce(ok({ version: 2, visibility: null }));
    await setPlaylistPinned("p", false);
    expect(useUIStore.getState().toast).toMatchObject({ message: "Unpinned from Library", variant: "success" });
  });

  it("two quick album toggles send two requests; the first one's failure does not undo the second", async () => {
    const first = deferred<Result<{ isSaved: boolean }>>();
    mocked.toggleAlbumSave.mockReturnValueOnce(first.promise).mockResolvedValueOnce(ok({ isSaved: false }));
    const album = { id: "quorvane:album:al1", title: "Blue", artworkUrl: null };
    const save = toggleAlbumSaved(album);
    await vi.waitFor(() => expect(isAlbumSaved("al1")).toBe(true));
    const unsave = toggleAlbumSaved(album);
    await vi.waitFor(() => expect(isAlbumSaved("al1")).toBe(false));
    await unsave;
    first.resolve(fail("internal_error"));
    await save;
    expect(mocked.toggleAlbumSave.mock.calls.map((call) => call[0].isSaved)).toEqual([false, true]);
    expect(isAlbumSaved("al1")).toBe(false);
    expect(useUIStore.getState().toast?.message).toBe("Couldn't update Your Library. Try again.");
  });
});

describe("playlist details change", () => {
  it.each([
    ["an emptied description is not sent, so the old one stays shown", null, "Old words"],
    ["a typed description shows at once", "New words", "New words"],
  ])("%s", async (_name, description, shown) => {
    applyLibrarySnapshot({ ...emptyLibraryData(), playlists: [{ ...playlist("p"), description: "Old words" }] });
    queryClient.setQueryData(playlistQuery("p").queryKey, { detail: { id: "p", name: "p", description: "Old words", entries: [] } } as never);
    const answer = deferred<Result<{ version: number; visibility: null }>>();
    mocked.updatePlaylist.mockReturnValueOnce(answer.promise as never);
    const running = runChange(playlistDetailsChange(() => {}), { playlistId: "p", name: "New", description });
    await vi.waitFor(() => expect(useLibraryStore.getState().playlists[0]?.name).toBe("New"));
    const page = () => queryClient.getQueryData<{ detail: { name: string; description: string | null } }>(playlistQuery("p").queryKey)?.detail;
    expect(useLibraryStore.getState().playlists[0]?.description).toBe(shown);
    expect(page()).toMatchObject({ name: "New", description: shown });
    answer.resolve(ok({ version: 2, visibility: null }));
    await running;
  });
});

describe("a change while the browser reports no network", () => {
  afterEach(() => onlineManager.setOnline(true));

  it("is sent at once: its failure puts the old state back and is told, instead of the change waiting for a connection", async () => {
    onlineManager.setOnline(false);
    useLibraryStore.setState({ playlists: [{ ...playlist("p"), isPinned: false }] });
    mocked.updatePlaylist.mockResolvedValue(fail("network"));
    const run = setPlaylistPinned("p", true);
    for (let tick = 0; tick < 5; tick += 1) await new Promise((resolve) => setTimeout(resolve, 0));
    expect(mocked.updatePlaylist).toHaveBeenCalledTimes(1);
    expect(await run).toBe(false);
    expect(useLibraryStore.getState().playlists[0]?.isPinned).toBe(false);
    expect(useUIStore.getState().toast?.message).toBe("Couldn't update the pin. Try again.");
  });
});

describe("sidebar order change", () => {
  it.each([
    ["a saved order stays", ok({}), null, ["b", "a"], 0],
    ["a refused order goes back to the old one with its error", fail("internal_error"), null, ["a", "b"], 1],
    ["a refused order leaves an order that arrived meanwhile", fail("internal_error"), ["c"], ["c"], 1],
  ])("%s", async (_name, answer, arrived, expected, errors) => {
    useLibraryStore.setState({ sidebarOrder: ["a", "b"] });
    let respond!: (value: Result<unknown>) => void;
    mocked.saveSidebarOrder.mockReturnValue(new Promise((resolve) => (respond = resolve)) as never);
    const failures: string[] = [];
    const running = runChange(sidebarOrderChange((reason) => failures.push(reason)), ["b", "a"]);
    await vi.waitFor(() => expect(useLibraryStore.getState().sidebarOrder).toEqual(["b", "a"]));
    if (arrived) useLibraryStore.setState({ sidebarOrder: arrived });
    respond(answer);
    await running;
    expect(useLibraryStore.getState().sidebarOrder).toEqual(expected);
    expect(failures).toHaveLength(errors);
  });
});

describe("overlapping changes of one resource", () => {
  it("two quick sidebar moves: the first one's settling draws no old order over the second", async () => {
    let server = ["a", "b", "c"];
    mocked.fetchLibrary.mockImplementation(async () => ok({ ...emptyLibraryData(), sidebarOrder: [...server] }));
    const saves = [deferred<Result<unknown>>(), deferred<Result<unknown>>()];
    let call = 0;
    mocked.saveSidebarOrder.mockImplementation(((order: string[]) => {
      const answer = saves[call++]!;
      return answer.promise.then((result) => {
        if (result.ok) server = order;
        return result;
      });
    }) as never);
    applyLibrarySnapshot({ ...emptyLibraryData(), sidebarOrder: ["a", "b", "c"] });
    // The sidebar keeps the library answer observed, so a settled change refetches it.
    const observer = new QueryObserver(queryClient, { ...libraryQuery(), staleTime: 30_000 });
    const stop = observer.subscribe(() => {});
    const shown: string[][] = [];
    const unwatch = useLibraryStore.subscribe((state, before) => {
      if (state.sidebarOrder !== before.sidebarOrder) shown.push([...(state.sidebarOrder ?? [])]);
    });
    const move = sidebarOrderChange(() => {});
    const first = runChange(move, ["b", "a", "c"]);
    const second = runChange(move, ["b", "c", "a"]);
    await vi.waitFor(() => expect(mocked.saveSidebarOrder).toHaveBeenCalledTimes(2));
    saves[0]!.resolve(ok({}));
    await first;
    expect(mocked.fetchLibrary).not.toHaveBeenCalled();
    saves[1]!.resolve(ok({}));
    await second;
    expect(mocked.fetchLibrary).toHaveBeenCalledTimes(1);
    expect(shown.at(-1)).toEqual(["b", "c", "a"]);
    expect(shown.slice(shown.findIndex((order) => order.join() === "b,c,a"))).not.toContainEqual(["b", "a", "c"]);
    unwatch();
    stop();
  });
});

describe("the library store", () => {
  it("follows the library entry: a write, a cut-off refetch's rollback and the cache's clearing", async () => {
    applyLibrarySnapshot(snapshot("mine"));
    expect(useLibraryStore.getState().playlists.map((p) => p.name)).toEqual(["mine"]);
    // A refetch cut off by a change rolls the entry back to what it held; the store follows.
    const late = deferred<Result<LibrarySnapshot>>();
    mocked.fetchLibrary.mockReturnValueOnce(late.promise);
    const refetch = queryClient.fetchQuery({ ...libraryQuery(), staleTime: 0 }).catch(() => undefined);
    queryClient.setQueryData(libraryQuery().queryKey, snapshot("shown"));
    await queryClient.cancelQueries({ queryKey: libraryQuery().queryKey });
    await refetch;
    expect(useLibraryStore.getState().playlists.map((p) => p.name)).toEqual(
      queryClient.getQueryData<LibrarySnapshot>(libraryQuery().queryKey)!.playlists.map((p) => p.name),
    );
    // Signing out (or another user) clears the cache: no playlist of the last user stays.
    queryClient.clear();
    expect(useLibraryStore.getState().playlists).toEqual([]);
  });
});

describe("the profile pages", () => {
  const track = { id: "quorvane:track:t1", title: "Song", artists: [{ id: "a1", name: "Singer" }], durationMs: 1000, artworkUrl: null };
  it.each([
    ["a rename", () => runChange(playlistDetailsChange(() => {}), { playlistId: "p", name: "New", description: null })],
    ["a visibility change", () => flipPlaylistVisibility("p", "public")],
    ["an added song", () => runChange(addSongsChange, { playlistId: "p", tracks: [track as never] })],
    ["a new playlist", () => createNamedPlaylist()],
    ["a saved copy", () => savePlaylistCopy("p")],
    ["a deletion", () => runChange(deletePlaylistChange, { playlistId: "p" })],
  ])("%s settles the profile pages that list the playlist", async (_name, run) => {
    mocked.updatePlaylist.mockResolvedValue(ok({ version: 2, visibility: "private" }) as never);
    mocked.addPlaylistTrack.mockResolvedValue(ok({ version: 2, trackCount: 1 }) as never);
    mocked.createPlaylist.mockResolvedValue(ok({ id: "new" }) as never);
    mocked.copyPlaylist.mockResolvedValue(ok({ id: "copy", trackCount: 0 }) as never);
    mocked.deletePlaylist.mockResolvedValue(ok({ ok: true }) as never);
    queryClient.setQueryData(["profile", "me"], {});
    await run();
    expect(queryClient.getQueryState(["profile", "me"])?.isInvalidated).toBe(true);
  });
});

describe("deleting a downloaded playlist", () => {
  it("takes its download along: the songs only it kept go, a song downloaded by itself stays", async () => {
    const bridge = installFakeBridge();
    // The songs' sources are still being looked up when the playlist goes.
    setApiClient({ request: () => new Promise(() => {}) } as unknown as ApiClient);
    const manager = downloadManager();
    await manager.start();
    const song = (id: string) => ({ id, title: id, artists: [], albumId: null, albumTitle: null, artworkUrl: null, durationMs: 1000, isExplicit: false });
    await manager.downloadCollection({ key: "playlist:p", kind: "playlist", title: "P", artworkUrl: null }, [song("s1"), song("s2")]);
    await manager.downloadTracks([song("s2")]);
    mocked.deletePlaylist.mockResolvedValue(ok({ ok: true }) as never);
    await runChange(deletePlaylistChange, { playlistId: "p" });
    await vi.waitFor(() => expect(manager.store.getState().index.collections).toEqual({}));
    expect(Object.keys(manager.store.getState().index.tracks)).toEqual(["s2"]);
    expect(manager.store.getState().index.tracks.s2?.pins).toEqual(["track"]);
    await manager.removeAll();
    setApiClient(null);
    bridge.uninstall();
  });
});

describe("song counts", () => {
  it("the library shows the count a slow add answered, also when the library's refetch after it fails", async () => {
    applyLibrarySnapshot({ ...emptyLibraryData(), playlists: [{ ...playlist("p"), trackCount: 17 }] });
    const observer = new QueryObserver(queryClient, { ...libraryQuery(), staleTime: 30_000, retry: false });
    const stop = observer.subscribe(() => {});
    const added = deferred<Result<{ version: number; trackCount: number }>>();
    mocked.addPlaylistTrack.mockReturnValue(added.promise as never);
    mocked.fetchLibrary.mockResolvedValue(fail("timeout"));
    const track = { id: "quorvane:track:t1", title: "Song", artists: [{ id: "a1", name: "Singer" }], durationMs: 1000, artworkUrl: null };
    const running = runChange(addSongsChange, { playlistId: "p", tracks: [track as never] });
    added.resolve(ok({ version: 4, trackCount: 18 }));
    expect(await running).toMatchObject({ ok: true, added: 1 });
    expect(mocked.fetchLibrary).toHaveBeenCalled();
    expect(useLibraryStore.getState().playlists[0]?.trackCount).toBe(18);
    expect(queryClient.getQueryData<LibrarySnapshot>(libraryQuery().queryKey)?.playlists[0]?.trackCount).toBe(18);
    stop();
  });
});

describe("song counts of two quick additions", () => {
  it("an earlier addition answered last does not put its older count over the later one's", async () => {
    applyLibrarySnapshot({ ...emptyLibraryData(), playlists: [{ ...playlist("p"), trackCount: 17 }] });
    const observer = new QueryObserver(queryClient, { ...libraryQuery(), staleTime: 30_000, retry: false });
    const stop = observer.subscribe(() => {});
    const answers = [deferred<Result<{ version: number; trackCount: number }>>(), deferred<Result<{ version: number; trackCount: number }>>()];
    let call = 0;
    mocked.addPlaylistTrack.mockImplementation((() => answers[call++]!.promise) as never);
    mocked.fetchLibrary.mockResolvedValue(fail("timeout"));
    const song = (id: string) => ({ id: `quorvane:track:${id}`, title: id, artists: [], durationMs: 1000, artworkUrl: null }) as never;
    const first = runChange(addSongsChange, { playlistId: "p", tracks: [song("t1")] });
    const second = runChange(addSongsChange, { playlistId: "p", tracks: [song("t2")] });
    await vi.waitFor(() => expect(mocked.addPlaylistTrack).toHaveBeenCalledTimes(2));
    answers[1]!.resolve(ok({ version: 6, trackCount: 19 }));
    await second;
    answers[0]!.resolve(ok({ version: 5, trackCount: 18 }));
    await first;
    expect(useLibraryStore.getState().playlists[0]?.trackCount).toBe(19);
    expect(queryClient.getQueryData<LibrarySnapshot>(libraryQuery().queryKey)?.playlists[0]?.trackCount).toBe(19);
    stop();
  });
});

describe("library menu changes", () => {
  const folder = { id: "f", name: "F", isPinned: false, playlistIds: [], createdAt: "2026-01-01T00:00:00Z" };
  const start = (): LibrarySnapshot => ({ ...emptyLibraryData(), playlists: [playlist("p")], folders: [folder] });
  const view = (data: Pick<LibrarySnapshot, "playlists" | "folders" | "albums"> | undefined) => ({
    pinned: data?.playlists[0]?.isPinned,
    excluded: data?.playlists[0]?.excludeFromTaste,
    visibility: data?.playlists[0]?.visibility,
    folderPinned: data?.folders[0]?.isPinned,
    albums: data?.albums.length,
  });
  const cached = [["library"], ["playlist", "p"], ["home"]] as const;

  function seed(): void {
    queryClient.setQueryData(["library"], start());
    queryClient.setQueryData(["playlist", "p"], { cached: true });
    queryClient.setQueryData(["home"], { cached: true });
    useLibraryStore.getState().setSnapshot(start());
  }

  const cases = [
    ["pin", () => setPlaylistPinned("p", true), { pinned: true }, "Couldn't update the pin. Try again.", ["library"]],
    ["taste flag", () => setPlaylistTasteExcluded("p", true), { excluded: true }, "Couldn't update your taste profile. Try again.", ["library"]],
    ["visibility", () => flipPlaylistVisibility("p", "public"), { visibility: "private" }, "Couldn't change who can see this playlist. Try again.", ["library", "playlist/p"]],
    ["folder pin", () => setFolderPinned("f", true), { folderPinned: true }, "Couldn't update the pin. Try again.", ["library"]],
    ["album save", () => toggleAlbumSaved({ id: "quorvane:album:a", title: "A", artworkUrl: null }), { albums: 1 }, "Couldn't update Your Library. Try again.", ["library"]],
  ] as const;

  /** Every write answers `result`, once `gate` (when given) has resolved. */
  function answerAll(result: Result<never> | "ok", gate: Promise<void> = Promise.resolve()): void {
    const answer = (value: unknown) => () => gate.then(() => (result === "ok" ? ok(value) : result));
    mocked.updatePlaylist.mockImplementation(answer({ version: 2, visibility: "private" }) as never);
    mocked.updateFolder.mockImplementation(answer({}) as never);
    mocked.toggleAlbumSave.mockImplementation(answer({ isSaved: true }) as never);
  }

  it.each(cases)("a %s shows at once in the store and the library answer; a failure takes both back with its text", async (_, run, shown, text) => {
    seed();
    const gate = deferred<void>();
    answerAll(fail("internal_error"), gate.promise);
    const before = view(start());
    const running = run();
    await vi.waitFor(() => expect(view(useLibraryStore.getState())).toEqual({ ...before, ...shown }));
    expect(view(queryClient.getQueryData<LibrarySnapshot>(["library"]))).toEqual({ ...before, ...shown });
    gate.resolve();
    expect(await running).toBe(false);
    expect(view(useLibraryStore.getState())).toEqual(before);
    expect(view(queryClient.getQueryData<LibrarySnapshot>(["library"]))).toEqual(before);
    expect(useUIStore.getState().toast).toMatchObject({ message: text, variant: "error" });
  });

  it.each(cases)("a %s settles exactly the answers it changes", async (_, run, _shown, _text, settled) => {
    seed();
    answerAll("ok");
    expect(await run()).toBe(true);
    const stale = cached.filter((key) => queryClient.getQueryState(key)?.isInvalidated).map((key) => key.join("/"));
    expect(stale).toEqual(settled);
  });

  it.each(cases)("a %s made while the library is being read again keeps its mark", async (_, run, shown) => {
    seed();
    const gate = deferred<void>();
    answerAll("ok", gate.promise);
    // The read started before the change answers the old library; the change cuts it off.
    const read = deferred<Result<LibrarySnapshot>>();
    mocked.fetchLibrary.mockReturnValueOnce(read.promise).mockResolvedValue(ok({ ...start(), albums: [] }));
    const reading = queryClient.fetchQuery({ ...libraryQuery(), staleTime: 0 }).catch(() => undefined);
    await vi.waitFor(() => expect(mocked.fetchLibrary).toHaveBeenCalledTimes(1));
    const running = run();
    await vi.waitFor(() => expect(view(useLibraryStore.getState())).toEqual({ ...view(start()), ...shown }));
    read.resolve(ok(start()));
    await reading;
    expect(view(useLibraryStore.getState())).toEqual({ ...view(start()), ...shown });
    expect(view(queryClient.getQueryData<LibrarySnapshot>(["library"]))).toEqual({ ...view(start()), ...shown });
    gate.resolve();
    await running;
  });
});

describe("removing a saved playlist", () => {
  // The save request flips the saved state: a library that no longer held it (removed elsewhere) saves it again.
  it.each([
    ["removed", false, true, "Removed from Your Library"],
    ["saved again", true, false, "Couldn't update Your Library. Try again."],
  ])("answered as %s is told as such", async (_, isSaved, done, text) => {
    mocked.togglePlaylistSave.mockResolvedValue(ok({ isSaved, followerCount: 1 }) as never);
    expect(await removeSavedPlaylist("p")).toBe(done);
    expect(useUIStore.getState().toast?.message).toBe(text);
  });
});

describe("two quick opposite library menu changes", () => {
  const album = { id: "quorvane:album:a", title: "A", artworkUrl: null };
  const pinned = () => useLibraryStore.getState().playlists[0]?.isPinned;
  const cases = [
    ["pin", () => setPlaylistPinned("p", true), () => setPlaylistPinned("p", false), pinned, mocked.updatePlaylist],
    ["album save", () => toggleAlbumSaved(album), () => toggleAlbumSaved(album), () => isAlbumSaved("a"), mocked.toggleAlbumSave],
  ] as const;

  it.each(cases.flatMap(([name, ...rest]) => [
    [`${name}, the first answered`, "ok", ...rest] as const,
    [`${name}, the first refused`, "refused", ...rest] as const,
  ]))("%s: the second one's state stays shown, and the library is read once, after the last", async (_, outcome, first, second, shown, endpoint) => {
    applyLibrarySnapshot({ ...emptyLibraryData(), playlists: [playlist("p")] });
    const observer = new QueryObserver(queryClient, { ...libraryQuery(), staleTime: 30_000, retry: false });
    const stop = observer.subscribe(() => {});
    const answers = [deferred<Result<never>>(), deferred<Result<never>>()];
    let call = 0;
    endpoint.mockImplementation((() => answers[call++]!.promise) as never);
    mocked.fetchLibrary.mockResolvedValue(ok({ ...emptyLibraryData(), playlists: [playlist("p")] }));
    const before = shown();
    const one = first();
    await vi.waitFor(() => expect(shown()).toBe(!before));
    const two = second();
    await vi.waitFor(() => expect(shown()).toBe(before));
    const seen: unknown[] = [];
    const unwatch = useLibraryStore.subscribe(() => seen.push(shown()));
    answers[0]!.resolve((outcome === "ok" ? ok({ version: 2, visibility: null, isSaved: true }) : fail("internal_error")) as never);
    await one;
    expect(shown()).toBe(before);
    expect(mocked.fetchLibrary).not.toHaveBeenCalled();
    answers[1]!.resolve(ok({ version: 3, visibility: null, isSaved: false }) as never);
    await two;
    await vi.waitFor(() => expect(mocked.fetchLibrary).toHaveBeenCalledTimes(1));
    expect(seen.every((value) => value === before)).toBe(true);
    unwatch();
    stop();
  });
});

describe("sidebarSizes", () => {
  // The group is 924 px wide in the smallest window with no side panel, about 590 px with one.
  it.each([
    ["open, wide group: the maximum share", "open", 1264, "30%"],
    ["open, share exactly the minimum", "open", 280 / 0.3, "30%"],
    ["open, smallest window: the share is narrower than the minimum", "open", 924, 280],
    ["open, a side panel beside the smallest window", "open", 590, 280],
    ["expanded keeps its shares", "expanded", 590, "75%"],
    ["collapsed keeps its pixels", "collapsed", 590, 72],
  ] as const)("%s", (_, mode, width, maxSize) => {
    const sizes = sidebarSizes(mode, width);
    expect(sizes.maxSize).toBe(maxSize);
    expect({ ...sizes, maxSize: undefined }).toEqual({ ...SIDEBAR_SIZES[mode], maxSize: undefined });
  });

  it("gives the same object for equal sizes, so a width that changes no limit is not a change", () => {
    expect(sidebarSizes("open", 590)).toBe(sidebarSizes("open", 700));
    expect(sidebarSizes("open", 1000)).toBe(sidebarSizes("open", 1500));
    expect(sidebarSizes("open", 590)).not.toBe(sidebarSizes("open", 1000));
  });
});
