import { screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { Route, Routes, useNavigate } from "react-router";
import type { SearchResponse, SearchResult } from "../../api/contracts";
import { createTestQueryClient, renderWithProviders } from "../../test/render";
import { resetSearchCache } from "./cache";
import { SearchScreen } from "./SearchScreen";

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
  topResult: null,
  tracks: Array.from({ length: songs }, (_, i) => song(query, i + 1)),
  artists: [],
  albums: [],
  playlists: [],
  degradedProviders: [],
  cached: false,
});

/** Stands for the title bar's search box: opens the page of another query. */
function SearchJazz() {
  const navigate = useNavigate();
  return (
    <button type="button" onClick={() => void navigate("/search?q=jazz")}>
      Search jazz
    </button>
  );
}

describe("SearchScreen", () => {
  const client = createTestQueryClient();
  beforeEach(() => {
    resetSearchCache(() => Date.now(), client);
    // Both answers already stored: the page shows them without asking.
    for (const query of ["rock", "jazz"]) client.setQueryData(["search", query], { answer: answer(query, 12), storedAt: Date.now() });
  });
  afterEach(() => resetSearchCache());

  it("shows the first 10 songs of a new query even after all songs of the previous one were shown", async () => {
    const { user } = renderWithProviders(
      <>
        <SearchJazz />
        <Routes>
          <Route path="/search" element={<SearchScreen />} />
        </Routes>
      </>,
      { queryClient: client, route: "/search?q=rock" },
    );
    const songs = () => within(screen.getByRole("grid", { name: "Songs" })).getAllByRole("row");
    expect(songs()).toHaveLength(10);
    await user.click(screen.getByRole("button", { name: "See more" }));
    expect(songs()).toHaveLength(12);

    await user.click(screen.getByRole("button", { name: "Search jazz" }));
    expect(screen.getByText("jazz song 1")).toBeTruthy();
    expect(songs()).toHaveLength(10);
    expect(screen.getByRole("button", { name: "See more" })).toBeTruthy();
  });
});
