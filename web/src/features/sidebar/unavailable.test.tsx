// The library while its read fails: no place that shows the library shows it
// empty; the sidebar says it will load when the service answers, and fills in
// by itself once it does.

import { act, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Result } from "../../api/client";
import { MESSAGES } from "../../api/client";
import type { LibrarySnapshot } from "../../api/contracts";
import * as api from "../../api/endpoints";
import { addToPlaylistItem } from "../collection";
import { LibraryScreen } from "../collection/LibraryPage";
import { queryClient as pageQueryClient } from "../../query/client";
import { libraryQuery } from "../../query/queries";
import { fakeLibraryPlaylist } from "../../test/fakes";
import { renderWithProviders } from "../../test/render";
import {
  emptyLibraryData,
  LIBRARY_FAILED,
  LIBRARY_OFFLINE,
  PLAYLISTS_FAILED,
  PLAYLISTS_LOADING,
  PLAYLISTS_OFFLINE,
  useLibraryStore,
} from "../library";
import { LibrarySidebar } from "./LibrarySidebar";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  fetchLibrary: vi.fn(),
  fetchSmartFolders: vi.fn(async () => ({ ok: true, value: null })),
}));
const fetchLibrary = vi.mocked(api.fetchLibrary);

const failure = (code: string, message: string, httpStatus: number | null): Result<never> => ({
  ok: false,
  failure: { code, message, httpStatus, retryAfterSeconds: null },
});
const unreachable = failure("network", MESSAGES.unreachable, null);
const unexpected = failure("contract", MESSAGES.shape, 200);

const library: LibrarySnapshot = {
  ...emptyLibraryData(),
  playlists: [fakeLibraryPlaylist("p1", "Road Trip", { trackCount: 12 })],
  likedTracksCount: 60,
};

function answers(...results: Result<LibrarySnapshot>[]) {
  fetchLibrary.mockReset();
  for (const result of results) fetchLibrary.mockResolvedValueOnce(result as never);
  fetchLibrary.mockResolvedValue({ ok: true, value: library } as never);
}

const EMPTY_LOOKING = [/Your library is empty/, /0 songs/, /Liked Songs/];

/** Renders the sidebar with its entries' scroll area given the size a window gives it (nothing is laid out here). */
function renderSidebar() {
  const rendered = renderWithProviders(<LibrarySidebar />, { queryClient: pageQueryClient });
  const scroller = screen.getByRole("navigation", { name: "Library entries" });
  Object.defineProperty(scroller, "clientHeight", { configurable: true, value: 800 });
  Object.defineProperty(scroller, "clientWidth", { configurable: true, value: 300 });
  return rendered;
}

function expectNoEmptyLibrary(root: HTMLElement) {
  for (const text of EMPTY_LOOKING) expect(root.textContent).not.toMatch(text);
  expect(within(root).queryAllByTestId("sidebar-item")).toHaveLength(0);
}

beforeEach(() => {
  pageQueryClient.clear();
  useLibraryStore.setState({ ...emptyLibraryData(), isCollapsed: false, searchQuery: "" });
  vi.useFakeTimers({ shouldAdvanceTime: true });
});

afterEach(() => {
  pageQueryClient.clear();
  vi.useRealTimers();
});

describe("the library while its read fails", () => {
  it("the sidebar says it will load when the service answers, keeps its placeholders, and fills in by itself", async () => {
    answers(unreachable, unreachable);
    const { container } = renderSidebar();
    const status = await screen.findByRole("status");
    expect(status.textContent).toBe(LIBRARY_OFFLINE);
    expect(screen.getByTestId("sidebar-placeholder")).toBeTruthy();
    expectNoEmptyLibrary(container);
    // Asked again by itself: still unreachable, then the service answers.
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expectNoEmptyLibrary(container);
    await act(() => vi.advanceTimersByTimeAsync(10_000));
    expect((await screen.findAllByTestId("sidebar-item")).length).toBeGreaterThan(1);
    expect(container.textContent).toMatch(/Playlist • 60 songs/);
    expect(container.textContent).toMatch(/Road Trip/);
    expect(screen.queryByText(LIBRARY_OFFLINE)).toBeNull();
    expect(screen.queryByTestId("sidebar-placeholder")).toBeNull();
  });

  it("collapsed, the sidebar carries the same words on its icon", async () => {
    answers(unreachable);
    useLibraryStore.setState({ isCollapsed: true });
    const { container } = renderSidebar();
    const status = await screen.findByRole("status");
    expect(status.getAttribute("title")).toBe(LIBRARY_OFFLINE);
    expect(status.textContent).toBe(LIBRARY_OFFLINE);
    expectNoEmptyLibrary(container);
  });

  it("a failure the service answering does not mend is told as one, and \"Try again\" reads it again", async () => {
    answers(unexpected);
    const { container, user } = renderSidebar();
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toContain(LIBRARY_FAILED);
    expectNoEmptyLibrary(container);
    await user.click(within(alert).getByRole("button", { name: "Try again" }));
    expect(await screen.findByText("Road Trip")).toBeTruthy();
  });

  it("the library page says it will load when the service answers", async () => {
    answers(unreachable, unreachable);
    renderWithProviders(<LibraryScreen />, { queryClient: pageQueryClient });
    expect((await screen.findByRole("alert")).textContent).toContain(LIBRARY_OFFLINE);
    expect(screen.queryByText(/will appear here/)).toBeNull();
  });

  it.each([
    { case: "not read yet", result: null, entry: PLAYLISTS_LOADING },
    { case: "unreachable", result: unreachable, entry: PLAYLISTS_OFFLINE },
    { case: "an unexpected answer", result: unexpected, entry: PLAYLISTS_FAILED },
  ])("\"Add to playlist\" says why no playlists are listed: $case", async ({ result, entry }) => {
    if (result !== null) {
      answers(result);
      await pageQueryClient.fetchQuery({ ...libraryQuery(), retry: false }).catch(() => undefined);
    }
    const item = addToPlaylistItem(() => [], useLibraryStore.getState().playlists);
    expect(item.subItems?.map((sub) => [sub.label, sub.disabled === true])).toEqual([
      ["+ New playlist", false],
      [entry, true],
    ]);
  });

  it("\"Add to playlist\" lists the playlists once the library is read", async () => {
    answers();
    pageQueryClient.setQueryData(libraryQuery().queryKey, library);
    const item = addToPlaylistItem(() => [], useLibraryStore.getState().playlists);
    expect(item.subItems?.map((sub) => sub.label)).toEqual(["+ New playlist", "Road Trip"]);
  });
});
