import type { ComponentType } from "react";
import type { QueryKey } from "@tanstack/react-query";
import { act, fireEvent, screen, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { Route, Routes } from "react-router";
import type { AlbumDetail, ArtistDetail, Track } from "../../api/contracts";
import * as api from "../../api/endpoints";
import { resetLikesForTests } from "../library/likes";
import { playerStore } from "../player";
import { initialPlayerFields } from "../player/store";
import { track } from "../player/testing";
import { createTestQueryClient, GoTo, renderHookWithProviders, renderWithProviders } from "../../test/render";
import { emptyLibraryData, useLibraryStore } from "../library";
import { useUIStore } from "../../components/ui-store";
import { AlbumScreen } from "./AlbumPage";
import { ArtistContextMenu, PIN_FAILED } from "./ArtistContextMenu";
import { ArtistScreen } from "./ArtistPage";
import { EntityTrackList } from "./EntityTrackList";
import { FOLLOW_FAILED, FollowArtistButton } from "./FollowArtistButton";
import { PlayEntityButton, ShuffleEntityButton } from "./PlayButtons";
import { usePlayById, usePlayEntity } from "./play";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  fetchAlbumDetail: vi.fn(),
  fetchTrackDetail: vi.fn(),
  toggleArtistFollow: vi.fn(),
  setArtistPin: vi.fn(),
  fetchLikedMap: vi.fn(async (ids: readonly string[]) => ({ ok: true, value: { liked: {} } })),
}));
const mocked = vi.mocked(api);

const album = (count: number) => Array.from({ length: count }, (_, i) => track(`a${i + 1}`));

beforeEach(() => {
  vi.clearAllMocks();
  resetLikesForTests();
  playerStore.setState(initialPlayerFields());
});

describe("usePlayEntity", () => {
  it("loads, plays, then pauses and resumes the current collection without loading again", async () => {
    const tracks = album(3);
    mocked.fetchAlbumDetail.mockResolvedValue({ ok: true, value: { title: "Blue", tracks } } as never);
    const { result } = renderHookWithProviders(() => usePlayEntity("album", "al1"));
    await act(async () => result.current.toggle());
    await vi.waitFor(() => expect(playerStore.getState().nowPlaying?.id).toBe(tracks[0]!.id));
    expect(playerStore.getState().context).toEqual({ type: "album", id: "al1", label: "Blue" });
    expect(result.current.isCurrentContext).toBe(true);
    act(() => result.current.toggle());
    expect(playerStore.getState().isPlaying).toBe(false);
    act(() => result.current.toggle());
    expect(playerStore.getState().isPlaying).toBe(true);
    expect(mocked.fetchAlbumDetail).toHaveBeenCalledTimes(1);
  });

  it("does nothing for a Jam guest without control", () => {
    playerStore.setState({ jam: { canControlPlayback: false } as never });
    const { result } = renderHookWithProviders(() => usePlayEntity("album", "al1", album(2)));
    act(() => result.current.toggle());
    expect(playerStore.getState().nowPlaying).toBeNull();
    expect(mocked.fetchAlbumDetail).not.toHaveBeenCalled();
  });

  it("says there is nothing to play for empty liked songs, and the reason's text for a failed load", async () => {
    const liked = renderHookWithProviders(() => usePlayEntity("liked", "", []));
    act(() => liked.result.current.toggle());
    expect(liked.result.current.errorMessage).toBe("There is nothing to play here yet.");

    mocked.fetchAlbumDetail.mockResolvedValue({
      ok: false,
      failure: { code: "network", message: "x", httpStatus: null, retryAfterSeconds: null },
    });
    const failing = renderHookWithProviders(() => usePlayEntity("album", "al2"));
    await act(async () => failing.result.current.toggle());
    await vi.waitFor(() => expect(failing.result.current.errorMessage).toBe("Playback is unavailable right now."));
  });
});

describe("the play buttons", () => {
  it.each([
    ["Play Blue", PlayEntityButton],
    ["Shuffle play Blue", ShuffleEntityButton],
  ] as const)("%s shows the text of a start that failed", async (name, Button) => {
    mocked.fetchAlbumDetail.mockResolvedValue({
      ok: false,
      failure: { code: "network", message: "x", httpStatus: null, retryAfterSeconds: null },
    });
    const { user } = renderWithProviders(<Button kind="album" entityId="al1" entityName="Blue" />);
    await user.click(screen.getByRole("button", { name }));
    expect((await screen.findByRole("alert")).textContent).toBe("Playback is unavailable right now.");
  });
});

describe("a collection page shown for another entity", () => {
  const album = (id: string, title: string): AlbumDetail => ({
    id,
    title,
    type: "Album",
    artworkUrl: null,
    releaseYear: null,
    isExplicit: false,
    label: null,
    artists: [],
    tracks: [],
    totalDurationMs: 0,
    similarAlbums: [],
  });
  /** `Screen` at `from`, with an "Open Green" button to `to`; both pages are in the cache (seen earlier), so none loads. */
  const renderPage = (pattern: string, Screen: ComponentType, from: string, to: string, seeded: [QueryKey, unknown][]) => {
    const queryClient = createTestQueryClient();
    for (const [key, data] of seeded) queryClient.setQueryData(key, data);
    return renderWithProviders(
      <>
        <GoTo to={to} label="Open Green" />
        <Routes>
          <Route path={pattern} element={<Screen />} />
        </Routes>
      </>,
      { route: from, queryClient },
    );
  };

  it("does not show the failed start of the album shown before", async () => {
    mocked.fetchAlbumDetail.mockResolvedValue({
      ok: false,
      failure: { code: "network", message: "x", httpStatus: null, retryAfterSeconds: null },
    });
    const { user } = renderPage("/album/:id", AlbumScreen, "/album/al1", "/album/al2", [
      [["album", "al1"], album("al1", "Blue")],
      [["album", "al2"], album("al2", "Green")],
    ]);
    await user.click(screen.getByRole("button", { name: "Play Blue" }));
    expect((await screen.findByRole("alert")).textContent).toBe("Playback is unavailable right now.");

    await user.click(screen.getByRole("button", { name: "Open Green" }));
    expect(screen.getByRole("button", { name: "Play Green" })).toBeInTheDocument();
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("does not show the follow of the artist shown before while it is sent", async () => {
    const artist = (id: string, name: string): ArtistDetail => ({
      id,
      name,
      imageUrl: null,
      bio: null,
      monthlyListeners: 0,
      isVerified: false,
      topTracks: [],
      albums: [],
      similarArtists: [],
    });
    useLibraryStore.setState(emptyLibraryData());
    mocked.toggleArtistFollow.mockReturnValue(new Promise(() => {}) as never);
    const seeded = (
      [
        ["ar1", "Blue"],
        ["ar2", "Green"],
      ] as const
    ).flatMap(([id, name]): [QueryKey, unknown][] => [
      [["artist", id], artist(id, name)],
      [["artist", id, "follow", name], { isFollowing: false, isPinned: false }],
    ]);
    const { user } = renderPage("/artist/:id", ArtistScreen, "/artist/ar1", "/artist/ar2", seeded);
    await user.click(screen.getByRole("button", { name: "Follow" }));
    expect(screen.getByRole("button", { name: "Following" })).toBeInTheDocument();

    await user.click(screen.getByRole("button", { name: "Open Green" }));
    expect(screen.getByRole("heading", { name: "Green" })).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Follow" })).toHaveAttribute("aria-pressed", "false");
  });
});

describe("usePlayById", () => {
  it.each([
    ["a 129-character id", "x".repeat(129), "track", "That track is no longer available from the provider."],
    ["an empty id", "  ", "track", "That track is no longer available from the provider."],
    ["an artist", "quorvane:artist:a", "artist", "Only songs can be played directly."],
  ])("%s gives its text without a request", async (_name, id, kind, text) => {
    const { result } = renderHookWithProviders(() => usePlayById());
    await act(async () => result.current.play(id, null, kind));
    expect(result.current.errorMessage).toBe(text);
    expect(mocked.fetchTrackDetail).not.toHaveBeenCalled();
  });
});

describe("EntityTrackList", () => {
  function songs(count: number): Track[] {
    return Array.from({ length: count }, (_, i) => ({
      ...track(`s${i + 1}`),
      title: i % 2 === 0 ? `Morning ${i + 1}` : `Evening ${i + 1}`,
      albumTitle: i === 3 ? "Late MORNING Light" : null,
    }));
  }

  it("filters by title, artist or album in any case; numbers stay those of the whole list", async () => {
    renderWithProviders(<EntityTrackList tracks={songs(6)} contextLabel="Mix" variant="playlist" />);
    fireEvent.change(screen.getByPlaceholderText("Find in playlist"), { target: { value: "MORNING" } });
    const rows = screen.getAllByRole("row").slice(1);
    expect(rows.map((row) => within(row).getAllByRole("gridcell")[0]!.textContent)).toEqual(["1", "3", "4", "5"]);
    expect(rows.map((row) => within(row).getByRole("link", { name: /ing/ }).textContent)).toEqual([
      "Morning 1",
      "Morning 3",
      "Evening 4",
      "Morning 5",
    ]);
    expect(screen.getByRole("grid")).toHaveAttribute("aria-rowcount", "5");
    expect(rows[1]).toHaveAttribute("aria-rowindex", "3");
  });

  it("mounts only rows in view plus overscan, and only those ask for their liked state", async () => {
    vi.useFakeTimers();
    try {
      renderWithProviders(<EntityTrackList tracks={songs(5000)} contextLabel="Big" variant="playlist" />);
      const rows = screen.getAllByRole("row").length - 1;
      expect(rows).toBeGreaterThan(10);
      expect(rows).toBeLessThan(60);
      await act(async () => vi.advanceTimersByTimeAsync(60));
      const asked = mocked.fetchLikedMap.mock.calls.flatMap((call) => call[0]);
      expect(asked).toHaveLength(rows);
    } finally {
      vi.useRealTimers();
    }
  });

  it("shows the empty state", () => {
    renderWithProviders(<EntityTrackList tracks={[]} contextLabel="X" variant="album" />);
    expect(screen.getByText("No songs here yet")).toBeInTheDocument();
    expect(screen.getByText("Tracks appear here once this release has been ingested.")).toBeInTheDocument();
  });
});

describe("FollowArtistButton", () => {
  const artist = (id: string) => ({ id, name: id.toUpperCase(), imageUrl: "", isPinned: false });

  it.each([
    ["a follow", [artist("a")], ["artist:a"], "b", false, ["a", "c"], ["artist:c", "artist:a"]],
    ["an unfollow", [artist("a"), artist("b")], ["artist:b", "artist:a"], "b", true, ["b", "a", "c"], ["artist:b", "artist:c", "artist:a"]],
  ])("%s that fails undoes only itself: a snapshot that arrived meanwhile stays", async (_name, artists, order, target, following, expectedArtists, expectedOrder) => {
    useLibraryStore.setState({ ...emptyLibraryData(), artists, sidebarOrder: order });
    let answer!: (value: unknown) => void;
    mocked.toggleArtistFollow.mockReturnValue(new Promise((resolve) => (answer = resolve)) as never);
    const { user } = renderWithProviders(
      <FollowArtistButton artistId={`quorvane:artist:${target}`} artistName={target.toUpperCase()} initialIsFollowing={following} />,
    );
    await user.click(screen.getByRole("button"));
    expect(screen.getByRole("button")).toHaveTextContent(following ? "Follow" : "Following");
    // A refresh lands while the request runs: it knows of a new artist "c".
    act(() => {
      const now = useLibraryStore.getState();
      useLibraryStore.setState({
        artists: [...now.artists, artist("c")],
        sidebarOrder: ["artist:c", ...(now.sidebarOrder ?? [])],
      });
    });
    await act(async () => answer({ ok: false, failure: { code: "x", message: "x", httpStatus: 500, retryAfterSeconds: null } }));
    await vi.waitFor(() => expect(screen.getByRole("button")).toHaveTextContent(following ? "Following" : "Follow"));
    expect(useLibraryStore.getState().artists.map((a) => a.id)).toEqual(expectedArtists);
    expect(useLibraryStore.getState().sidebarOrder).toEqual(expectedOrder);
    expect(JSON.stringify(useUIStore.getState())).toContain(FOLLOW_FAILED);
  });
});

describe("ArtistContextMenu", () => {
  const artist = (id: string, isPinned = false) => ({ id, name: id.toUpperCase(), imageUrl: "", isPinned });
  const followKey = ["artist", "a", "follow", "A"];

  it.each([
    ["an unfollow", "Unfollow", [artist("a"), artist("b")], true, ["b"], false],
    ["a follow", "Follow", [artist("b")], true, ["a", "b"], false],
    ["a pin", "Pin artist", [artist("a"), artist("b")], true, ["a", "b"], true],
    ["a refused pin", "Pin artist", [artist("a"), artist("b")], false, ["a", "b"], false],
  ])("%s shows in the library answer too, and the artist's follow state is read anew", async (_name, entry, artists, saved, shownIds, pinned) => {
    const reply = saved ? { ok: true, value: { ok: true } } : { ok: false, failure: { code: "x", message: "x", httpStatus: 500, retryAfterSeconds: null } };
    mocked.toggleArtistFollow.mockResolvedValue(reply as never);
    mocked.setArtistPin.mockResolvedValue(reply as never);
    useUIStore.setState({ toast: null } as never);
    useLibraryStore.setState({ ...emptyLibraryData(), artists });
    const { queryClient, user } = renderWithProviders(
      <ArtistContextMenu artistId="quorvane:artist:a" artistName="A" imageUrl={null} trigger="click">
        <button type="button">A</button>
      </ArtistContextMenu>,
    );
    queryClient.setQueryData(["library"], { ...emptyLibraryData(), artists });
    queryClient.setQueryData(followKey, { isFollowing: true, isPinned: false });
    await user.click(screen.getByRole("button", { name: "A" }));
    await user.click(await screen.findByRole("menuitem", { name: entry }));
    await vi.waitFor(() => expect(queryClient.getQueryState(followKey)?.isInvalidated).toBe(true));
    const answer = queryClient.getQueryData<ReturnType<typeof emptyLibraryData>>(["library"]);
    expect(answer?.artists.map((a) => a.id)).toEqual(shownIds);
    expect(answer?.artists.find((a) => a.id === "a")?.isPinned ?? false).toBe(pinned);
    expect(useLibraryStore.getState().artists.map((a) => a.id)).toEqual(shownIds);
    expect(useUIStore.getState().toast?.message === PIN_FAILED).toBe(!saved);
  });
});
