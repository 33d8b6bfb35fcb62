import { act, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { setApiClient, type ApiClient } from "../../../api/client";
import { useUIStore } from "../../../components/ui-store";
import { useLibraryStore } from "../../library";
import { createTestQueryClient, renderWithProviders } from "../../../test/render";
import { PlaylistInsightsDialog } from "./PlaylistInsightsDialog";

const song = (id: string) => ({ playlistTrackId: id, trackId: id, title: "Song", artistNames: "Band", position: 0 });

const health = {
  playlistId: "p1",
  trackCount: 3,
  score: 70,
  duplicates: [{ key: "k", tracks: [song("a"), song("b")] }],
  unavailable: [],
  freshness: "fresh",
  canFix: true,
  checkedAt: "2026-01-01T00:00:00Z",
};
const versions = {
  canRestore: true,
  snapshots: [
    {
      id: "v1",
      reason: "manual",
      label: "Before",
      trackCount: 5,
      totalDurationMs: 1000,
      createdAt: "2026-01-01T00:00:00Z",
      createdByName: null,
      addedSince: 0,
      removedSince: 0,
    },
  ],
};

afterEach(() => setApiClient(null));

describe("playlist insights changes", () => {
  it.each([
    ["a clean-up", "Health", "Clean up 1 track", { removed: 1, trackCount: 2, version: 2 }, 2],
    ["a restore", "Versions", "Restore", { trackCount: 5, version: 3 }, 5],
  ])("%s shows the answered song count in the library and settles the playlist, the library and the profiles", async (_name, tab, button, answer, count) => {
    const request = vi.fn(async (options: { method?: string; path: string }) => {
      if (options.method === "POST") return { ok: true, value: answer };
      if (options.path.endsWith("/health")) return { ok: true, value: health };
      if (options.path.endsWith("/snapshots")) return { ok: true, value: versions };
      return { ok: true, value: { entries: [], nextCursor: null } };
    });
    setApiClient({ request } as unknown as ApiClient);
    const queryClient = createTestQueryClient();
    const playlist = { id: "p1", name: "Mix", description: null, artworkUrl: null, trackCount: 3, isCollaborative: false, isOwned: true, isPinned: false, excludeFromTaste: false, visibility: "public" as const };
    const library = { playlists: [playlist], folders: [], albums: [], artists: [], likedTracksCount: 0, sidebarOrder: null };
    useLibraryStore.setState(library);
    for (const key of [["library"], ["playlist", "p1"], ["profile", "me"], ["home"]]) queryClient.setQueryData(key, key[0] === "library" ? library : {});
    const { user } = renderWithProviders(
      <PlaylistInsightsDialog playlistId="p1" isOpen onClose={() => {}} changeNonce={0} />,
      { queryClient },
    );
    await user.click(screen.getByRole("tab", { name: tab }));
    await user.click(await screen.findByRole("button", { name: button }));
    await vi.waitFor(() => expect(useUIStore.getState().toast?.message).toMatch(/^(Removed|Restored)/));
    expect(useLibraryStore.getState().playlists[0]?.trackCount).toBe(count);
    const invalidated = (key: string[]) => queryClient.getQueryState(key)?.isInvalidated;
    await vi.waitFor(() => expect(invalidated(["library"])).toBe(true));
    expect([invalidated(["playlist", "p1"]), invalidated(["profile", "me"]), invalidated(["home"])]).toEqual([true, true, false]);
  });

  it("the versions are read through the cache: a saved version shows the answered list, a restore reads them anew", async () => {
    const named = { ...versions.snapshots[0]!, id: "v2", label: "Named" };
    let held = versions;
    const reads = vi.fn(() => ({ ok: true, value: held }));
    const request = vi.fn(async (options: { method?: string; path: string }) => {
      if (options.path.endsWith("/restore")) return { ok: true, value: { trackCount: 5, version: 3 } };
      if (options.method === "POST") {
        held = { ...versions, snapshots: [named, ...versions.snapshots] };
        return { ok: true, value: held };
      }
      if (options.path.endsWith("/snapshots")) return reads();
      if (options.path.endsWith("/health")) return { ok: true, value: health };
      return { ok: true, value: { entries: [], nextCursor: null } };
    });
    setApiClient({ request } as unknown as ApiClient);
    const queryClient = createTestQueryClient();
    const { user } = renderWithProviders(<PlaylistInsightsDialog playlistId="p1" isOpen onClose={() => {}} changeNonce={0} />, { queryClient });
    await user.click(screen.getByRole("tab", { name: "Versions" }));
    await user.type(await screen.findByRole("textbox", { name: "Name this version (optional)" }), "Named");
    await user.click(screen.getByRole("button", { name: "Save" }));
    expect(await screen.findByText("Named")).toBeInTheDocument();
    const key = ["playlist", "p1", "versions"];
    expect(queryClient.getQueryData(key)).toMatchObject({ snapshots: [{ id: "v2" }, { id: "v1" }] });
    // The save settles the list: it is read again.
    await vi.waitFor(() => expect(reads).toHaveBeenCalledTimes(2));
    await user.click(screen.getAllByRole("button", { name: "Restore" })[0]!);
    await vi.waitFor(() => expect(reads).toHaveBeenCalledTimes(3));
  });

  it("an older activity page that answers after a change notice reloaded the list is dropped", async () => {
    const change = (id: string, title: string) => ({
      id, operation: "tracks_added", actorName: "Ann", actorHandle: null, actorAvatarUrl: null,
      trackTitle: title, trackArtistNames: null, detail: null, trackCountAfter: 1, createdAt: "2026-01-01T00:00:00Z",
    });
    let first = { entries: [change("e2", "Two"), change("e1", "One")], nextCursor: "after-e1" };
    let answerOlder: (value: unknown) => void = () => {};
    const request = vi.fn((options: { path: string }) =>
      options.path.endsWith("/health")
        ? Promise.resolve({ ok: true, value: health })
        : options.path.includes("cursor=")
          ? new Promise((resolve) => (answerOlder = resolve))
          : Promise.resolve({ ok: true, value: first }),
    );
    setApiClient({ request } as unknown as ApiClient);
    const dialog = (nonce: number) => <PlaylistInsightsDialog playlistId="p1" isOpen onClose={() => {}} changeNonce={nonce} />;
    const { user, rerender } = renderWithProviders(dialog(0));
    await user.click(screen.getByRole("tab", { name: "Activity" }));
    await screen.findByText(/Two/);
    await user.click(screen.getByRole("button", { name: "Show older" }));
    first = { entries: [change("e3", "Three"), change("e2", "Two")], nextCursor: "after-e2" };
    rerender(dialog(1));
    await screen.findByText(/Three/);
    await act(async () => answerOlder({ ok: true, value: { entries: [change("e0", "Zero")], nextCursor: null } }));
    expect(screen.queryByText(/Zero/)).toBeNull();
    await user.click(screen.getByRole("button", { name: "Show older" }));
    expect(request).toHaveBeenLastCalledWith(expect.objectContaining({ path: expect.stringContaining("cursor=after-e2") }));
  });
});
