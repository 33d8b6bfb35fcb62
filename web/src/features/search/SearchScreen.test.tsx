import { screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Route, Routes } from "react-router";
import type { SearchResponse, SearchResult } from "../../api/contracts";
import * as api from "../../api/endpoints";
import { createTestQueryClient, GoTo, renderWithProviders } from "../../test/render";
import { resetSearchCache } from "./cache";
import { GENRES_UNREAD, SearchScreen } from "./SearchScreen";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  fetchTrackDetail: vi.fn(),
  fetchGenres: vi.fn(),
}));

function song(query: string, n: number): SearchResult {
  const id = `${query}-${n}`;
  return {
    entityType: "track",
    id,
    providerId: id,
    provider: "quorvane",
    title: `${query} song ${n}`,
    subtitle: "",
    artworkUrl: null,
    durationMs: 1000,
    isExplicit: false,
    isPlayable: true,
    href: `/track/${id}`,
    dedupeKey: id,
    score: 0,
    artists: [],
    albumId: null,
    albumTitle: null,
  };
}

const answer = (query: string, songs: number): SearchResponse => ({
  query,
  topResult: { ...song(query, 0), title: `${query} top` },
  tracks: Array.from({ length: songs }, (_, i) => song(query, i + 1)),
  artists: [],
  albums: [],
  playlists: [],
  degradedProviders: [],
  cached: false,
});

describe("SearchScreen", () => {
  const client = createTestQueryClient();
  beforeEach(() => {
    resetSearchCache(() => Date.now(), client);
    // Both answers already stored: the page shows them without asking.
    for (const query of ["rock", "jazz"]) client.setQueryData(["search", query], { answer: answer(query, 12), storedAt: Date.now() });
  });
  afterEach(() => resetSearchCache());

  const renderAt = (route: string) =>
    renderWithProviders(
      <>
        {/* Stands for the title bar's search box. */}
        <GoTo to="/search?q=jazz" label="Search jazz" />
        <Routes>
          <Route path="/search" element={<SearchScreen />} />
        </Routes>
      </>,
      { queryClient: client, route },
    );

  it("shows the first 10 songs of a new query even after all songs of the previous one were shown", async () => {
    const { user } = renderAt("/search?q=rock");
    const songs = () => within(screen.getByRole("grid", { name: "Songs" })).getAllByRole("row");
    expect(songs()).toHaveLength(10);
    await user.click(screen.getByRole("button", { name: "See more" }));
    expect(songs()).toHaveLength(12);

    await user.click(screen.getByRole("button", { name: "Search jazz" }));
    expect(screen.getByText("jazz song 1")).toBeTruthy();
    expect(songs()).toHaveLength(10);
    expect(screen.getByRole("button", { name: "See more" })).toBeTruthy();
  });

  it.each(["Play rock top", "Play rock song 1"])("a failed play (%s) is not told under the next query's results", async (button) => {
    vi.mocked(api.fetchTrackDetail).mockResolvedValue({
      ok: false,
      failure: { code: "not_found", message: "Not found.", httpStatus: 404, retryAfterSeconds: null },
    });
    const { user } = renderAt("/search?q=rock");
    await user.click(screen.getByRole("button", { name: button }));
    await screen.findByText("That track is no longer available from the provider.");

    await user.click(screen.getByRole("button", { name: "Search jazz" }));
    expect(screen.getByText("jazz top")).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});

describe("SearchScreen without a query", () => {
  it("tells a failed read of the genres to browse as a failure, not as none, and reads them again on \"Try again\"", async () => {
    const genres = vi.mocked(api.fetchGenres);
    genres.mockResolvedValueOnce({ ok: false, failure: { code: "network", message: "Connection lost.", httpStatus: null, retryAfterSeconds: null } });
    genres.mockResolvedValue({ ok: true, value: { genres: [{ slug: "rock", name: "Rock", artworkUrl: null }] } } as never);
    const { user } = renderWithProviders(<SearchScreen />, { route: "/search" });
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain(GENRES_UNREAD);
    await user.click(within(alert).getByRole("button", { name: "Try again" }));
    expect(await screen.findByRole("link", { name: "Rock" })).toBeTruthy();
    expect(screen.queryByRole("alert")).toBeNull();
  });
});
