import { act, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Result } from "../../../api/client";
import type { PlaylistDetailWithBlend, PlaylistEntry } from "../../../api/contracts";
import * as api from "../../../api/endpoints";
import { useUIStore } from "../../../components/ui-store";
import { emptyLibraryData, useLibraryStore } from "../../library";
import { resetLikesForTests } from "../../library/likes";
import { ownerPlaylistAccess } from "../../../test/fakes";
import { renderWithProviders } from "../../../test/render";
import { PlaylistPage } from "./PlaylistPage";

vi.mock("../../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../../api/endpoints")>()),
  fetchPlaylistWithBlend: vi.fn(),
  updatePlaylist: vi.fn(),
  addPlaylistTrack: vi.fn(),
  removePlaylistTrack: vi.fn(),
  fetchLibrary: vi.fn(async () => ({ ok: false, failure: { code: "x", message: "x", httpStatus: 500, retryAfterSeconds: null } })),
  fetchLikedMap: vi.fn(async () => ({ ok: true, value: { liked: {} } })),
}));
const mocked = vi.mocked(api);

const ok = <T,>(value: T): Result<T> => ({ ok: true, value });
const failed: Result<never> = {
  ok: false,
  failure: { code: "internal_error", message: "x", httpStatus: 500, retryAfterSeconds: null },
};

function entry(ptid: string, title: string): PlaylistEntry {
  return {
    playlistTrackId: ptid,
    position: 0,
    addedAt: "2024-01-01T00:00:00Z",
    track: { id: `quorvane:track:${title}`, title, artists: [], albumId: null, albumTitle: null, artworkUrl: null, durationMs: 1000, isExplicit: false },
    albumTitle: null,
    albumId: null,
  };
}

const access: PlaylistDetailWithBlend["access"] = ownerPlaylistAccess;

function page(name: string, entries: PlaylistEntry[] = []): PlaylistDetailWithBlend {
  return {
    access,
    isSaved: false,
    detail: {
      id: "p1",
      publicId: "p1",
      name,
      description: "old words",
      artworkUrl: null,
      visibility: "public",
      isCollaborative: false,
      version: 1,
      trackCount: entries.length,
      totalDurationMs: 0,
      followerCount: 0,
      ownerHandle: "me",
      ownerDisplayName: "Me",
      entries,
      access,
    },
    blend: null,
    suggestions: [
      {
        provider: "quorvane",
        providerTrackId: "new-song",
        entityType: "track",
        title: "New song",
        subtitle: "Someone",
        artistNames: ["Someone"],
        albumTitle: null,
        artworkUrl: null,
        durationMs: 1000,
        releaseYear: null,
        language: null,
        permaUrl: null,
      },
    ],
  };
}

const heading = () => screen.getByRole("heading", { level: 1 });

async function quickEdit(user: ReturnType<typeof renderWithProviders>["user"], name: string) {
  await user.click(heading());
  const dialog = await screen.findByRole("dialog");
  const input = within(dialog).getByLabelText("Name");
  await user.clear(input);
  await user.type(input, name);
  await user.click(within(dialog).getByRole("button", { name: "Save" }));
}

beforeEach(() => {
  vi.clearAllMocks();
  resetLikesForTests();
  useLibraryStore.setState(emptyLibraryData());
  useUIStore.setState({ toasts: [] } as never);
});
afterEach(() => vi.restoreAllMocks());

describe("playlist page changes", () => {
  it("a saved quick edit shows at once, and later page data (a rename elsewhere) replaces it", async () => {
    let served = page("Before");
    mocked.fetchPlaylistWithBlend.mockImplementation(async () => ok(served));
    mocked.updatePlaylist.mockImplementation(async () => {
      served = page("Quick");
      return ok({ version: 2 }) as never;
    });
    const { user, queryClient } = renderWithProviders(<PlaylistPage id="p1" />);
    await vi.waitFor(() => expect(heading()).toHaveTextContent("Before"));
    await quickEdit(user, "Quick");
    expect(heading()).toHaveTextContent("Quick");
    await vi.waitFor(() => expect(mocked.fetchPlaylistWithBlend).toHaveBeenCalledTimes(2));

    served = page("Renamed in Edit details");
    await act(() => queryClient.invalidateQueries({ queryKey: ["playlist", "p1"] }));
    await vi.waitFor(() => expect(heading()).toHaveTextContent("Renamed in Edit details"));
  });

  it.each([
    ["a server fault keeps the playlist", { code: "http_error", message: "Request failed (503)", httpStatus: 503 }, true],
    ["the playlist deleted elsewhere gives way to the error frame", { code: "not_found", message: "Playlist not found.", httpStatus: 404 }, false],
  ])("a refetch behind the user's back: %s", async (_what, answer, kept) => {
    mocked.fetchPlaylistWithBlend.mockResolvedValueOnce(ok(page("Shown")));
    mocked.fetchPlaylistWithBlend.mockResolvedValue({ ok: false, failure: { ...answer, retryAfterSeconds: null } });
    const { queryClient } = renderWithProviders(<PlaylistPage id="p1" />);
    await vi.waitFor(() => expect(heading()).toHaveTextContent("Shown"));
    await act(() => queryClient.invalidateQueries());
    await vi.waitFor(() => expect(queryClient.getQueryState(["playlist", "p1"])?.status).toBe("error"));
    if (kept) {
      // The cache tells its screens on a later turn: let that render land.
      await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
      expect(heading()).toHaveTextContent("Shown");
      expect(screen.queryByRole("alert")).toBeNull();
    } else {
      await vi.waitFor(() => expect(screen.getByRole("alert")).toHaveTextContent("Playlist not found."));
      expect(screen.queryByRole("heading", { level: 1 })).toBeNull();
    }
  });

  it("a failed quick edit puts the old name back and tells so without a blocking alert", async () => {
    const alert = vi.spyOn(window, "alert").mockImplementation(() => {});
    mocked.fetchPlaylistWithBlend.mockResolvedValue(ok(page("Before")));
    mocked.updatePlaylist.mockResolvedValue(failed);
    const { user } = renderWithProviders(<PlaylistPage id="p1" />);
    await vi.waitFor(() => expect(heading()).toHaveTextContent("Before"));
    await quickEdit(user, "Typed");
    await vi.waitFor(() => expect(heading()).toHaveTextContent("Before"));
    expect(JSON.stringify(useUIStore.getState())).toContain("Failed to save changes. Please try again.");
    expect(alert).not.toHaveBeenCalled();
  });

  it("removing a just-added song sends the id the service gave it", async () => {
    let served = page("List", [entry("row-1", "Old song")]);
    mocked.fetchPlaylistWithBlend.mockImplementation(async () => ok(served));
    mocked.addPlaylistTrack.mockImplementation(async () => {
      served = page("List", [entry("row-1", "Old song"), entry("row-2", "New song")]);
      return ok({ version: 2, trackCount: 2 }) as never;
    });
    mocked.removePlaylistTrack.mockResolvedValue(ok({ version: 3, trackCount: 1 }) as never);
    const { user } = renderWithProviders(<PlaylistPage id="p1" />);
    await screen.findByText("Old song");
    await user.click(screen.getByRole("button", { name: "Add New song" }));
    await vi.waitFor(() => expect(mocked.fetchPlaylistWithBlend).toHaveBeenCalledTimes(2));
    const removes = await vi.waitFor(() => {
      const buttons = screen.getAllByRole("button", { name: "Remove from playlist" });
      expect(buttons).toHaveLength(2);
      return buttons;
    });
    await user.click(removes[1]!);
    expect(mocked.removePlaylistTrack).toHaveBeenCalledWith("p1", "row-2");
  });

  it("a failed removal brings the row back in its place", async () => {
    mocked.fetchPlaylistWithBlend.mockResolvedValue(ok(page("List", [entry("row-1", "First"), entry("row-2", "Second")])));
    mocked.removePlaylistTrack.mockResolvedValue(failed);
    const { user } = renderWithProviders(<PlaylistPage id="p1" />);
    await screen.findByText("First");
    await user.click(screen.getAllByRole("button", { name: "Remove from playlist" })[0]!);
    await vi.waitFor(() => expect(mocked.removePlaylistTrack).toHaveBeenCalledWith("p1", "row-1"));
    await vi.waitFor(() => expect(screen.getAllByRole("button", { name: "Remove from playlist" })).toHaveLength(2));
    const rows = screen.getAllByRole("link").map((link) => link.textContent);
    expect(rows.indexOf("First")).toBeLessThan(rows.indexOf("Second"));
  });

  it("without the library's copy, the visibility entry names the change it sends", async () => {
    mocked.fetchPlaylistWithBlend.mockResolvedValue(ok(page("Fresh")));
    mocked.updatePlaylist.mockResolvedValue(ok({ version: 2, visibility: "private" }) as never);
    const { user } = renderWithProviders(<PlaylistPage id="p1" />);
    await vi.waitFor(() => expect(heading()).toHaveTextContent("Fresh"));
    await user.click(screen.getByRole("button", { name: "More options for Fresh" }));
    await user.click(await screen.findByRole("menuitem", { name: "Make private" }));
    await vi.waitFor(() => expect(mocked.updatePlaylist).toHaveBeenCalledWith("p1", { visibility: "private" }));
  });

  it("removing a song from the keyboard leaves the focus on the song that takes its place", async () => {
    let served = page("List", [entry("row-1", "First"), entry("row-2", "Second"), entry("row-3", "Third")]);
    mocked.fetchPlaylistWithBlend.mockImplementation(async () => ok(served));
    mocked.removePlaylistTrack.mockImplementation(async () => {
      served = page("List", [entry("row-1", "First"), entry("row-3", "Third")]);
      return ok({ version: 2, trackCount: 2 }) as never;
    });
    const { user } = renderWithProviders(<PlaylistPage id="p1" />);
    await screen.findByText("Second");
    act(() => screen.getAllByRole("button", { name: "Remove from playlist" })[1]!.focus());
    await user.keyboard("{Enter}");
    await vi.waitFor(() => expect(screen.queryByText("Second")).toBeNull());
    await vi.waitFor(() => expect(document.activeElement?.closest('[role="row"]')).toHaveTextContent("Third"));
  });

  it("Edit details starts from the page's name and description when the library's copy is older", async () => {
    mocked.fetchPlaylistWithBlend.mockResolvedValue(ok(page("Renamed on the phone")));
    const { user } = renderWithProviders(<PlaylistPage id="p1" />);
    await vi.waitFor(() => expect(heading()).toHaveTextContent("Renamed on the phone"));
    act(() =>
      useLibraryStore.setState({
        playlists: [
          {
            id: "p1", name: "Before", description: "older words", artworkUrl: null, first4Artworks: [], trackCount: 0,
            isCollaborative: false, isOwned: true, canEdit: true, isPinned: false, excludeFromTaste: false, visibility: "public",
          },
        ],
      }),
    );
    await user.click(screen.getByRole("button", { name: "More options for Renamed on the phone" }));
    await user.click(await screen.findByRole("menuitem", { name: "Edit details" }));
    const dialog = await screen.findByRole("dialog", { name: "Edit details" });
    expect(within(dialog).getByLabelText("Name")).toHaveValue("Renamed on the phone");
    expect(within(dialog).getByLabelText("Description")).toHaveValue("old words");
  });
});
