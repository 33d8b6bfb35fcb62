import { fireEvent, screen, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { DndContext } from "@dnd-kit/core";
import { SortableContext } from "@dnd-kit/sortable";
import type { Result } from "../../api/client";
import type { LibraryPlaylist, PlaylistDetailWithBlend } from "../../api/contracts";
import * as api from "../../api/endpoints";
import { fakeLibraryPlaylist, ownerPlaylistAccess } from "../../test/fakes";
import { renderWithProviders } from "../../test/render";
import { emptyLibraryData, useLibraryStore } from "../library";
import type { SidebarItem } from "./items";
import { LibrarySidebarItem } from "./SidebarEntry";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  fetchPlaylistWithBlend: vi.fn(),
}));
const mocked = vi.mocked(api);

const failed: Result<never> = { ok: false, failure: { code: "internal_error", message: "x", httpStatus: 500, retryAfterSeconds: null } };

const stored: LibraryPlaylist = fakeLibraryPlaylist("p1", "Before", { description: "older words" });

function servicePlaylist(name: string, description: string): Result<PlaylistDetailWithBlend> {
  return {
    ok: true,
    value: {
      access: ownerPlaylistAccess,
      isSaved: false,
      blend: null,
      suggestions: [],
      detail: {
        id: "p1", publicId: "p1", name, description, artworkUrl: null, visibility: "public", isCollaborative: false, version: 2,
        trackCount: 0, totalDurationMs: 0, followerCount: 0, ownerHandle: "me", ownerDisplayName: "Me", entries: [], access: ownerPlaylistAccess,
      },
    },
  };
}

function renderEntry(item: SidebarItem) {
  return renderWithProviders(
    <DndContext>
      <SortableContext items={[item.id]}>
        <ul>
          <LibrarySidebarItem item={item} isCollapsed={false} viewMode="list" asCard={false} />
        </ul>
      </SortableContext>
    </DndContext>,
  );
}

beforeEach(() => {
  vi.clearAllMocks();
  useLibraryStore.setState({ ...emptyLibraryData(), playlists: [stored] });
});
afterEach(() => vi.restoreAllMocks());

describe("a sidebar playlist's Edit details", () => {
  it.each([
    ["the service's current name and description", servicePlaylist("Renamed on the phone", "new words"), "Renamed on the phone", "new words"],
    ["the library's copy when that read fails", failed, "Before", "older words"],
  ])("starts from %s", async (_case, answer, name, description) => {
    mocked.fetchPlaylistWithBlend.mockResolvedValue(answer);
    const { user } = renderEntry({ ...stored, type: "playlist" });
    fireEvent.contextMenu(screen.getByTestId("sidebar-item"));
    await user.click(await screen.findByRole("menuitem", { name: "Edit details" }));
    const dialog = await screen.findByRole("dialog", { name: "Edit details" });
    expect(within(dialog).getByLabelText("Name")).toHaveValue(name);
    expect(within(dialog).getByLabelText("Description")).toHaveValue(description);
  });
});

describe("a sidebar playlist's menu", () => {
  it.each([
    ["owned: edited and deleted, not removed", true, ["Edit details", "Delete"], ["Remove from library"]],
    ["saved from someone else: removed, neither edited nor deleted", false, ["Remove from library"], ["Edit details", "Delete"]],
  ])("%s", async (_case, isOwned, offered, withheld) => {
    renderEntry({ ...stored, isOwned, canEdit: isOwned, type: "playlist" });
    fireEvent.contextMenu(screen.getByTestId("sidebar-item"));
    await screen.findByRole("menuitem", { name: "Add to queue" });
    for (const label of offered) expect(screen.getByRole("menuitem", { name: label })).toBeInTheDocument();
    for (const label of withheld) expect(screen.queryByRole("menuitem", { name: label })).toBeNull();
  });
});
