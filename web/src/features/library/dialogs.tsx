// Library dialogs that several places open: creating a folder and deleting a playlist.

import { useState, type FormEvent } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useLocation, useNavigate } from "react-router";
import { busyButton } from "../../components/keep-focus";
import { Modal } from "../../components/Modal";
import { useUIStore } from "../../components/ui-store";
import { createPlaylistFolderAction } from "./library-actions";
import { deletePlaylistAction } from "./playlist-actions";
import { changeOptions, type ChangeSpec } from "../../query/change";
import { playlistQuery } from "../../query/queries";
import { libraryChange, profilesKey } from "./changes";
import { collectionKey, downloadManager } from "../offline";

export const FOLDER_NAME_LIMIT = 80;

const createFolderChange: ChangeSpec<{ name: string }, object> = {
  ...libraryChange(createPlaylistFolderAction),
  onFailure: () => useUIStore.getState().showError("Failed to create folder"),
};

/**
 * Deleting a playlist settles the library and the profile pages that list it; its own page is only
 * marked stale (refetching a deleted playlist while its page still shows would flash "not found").
 * Its download goes too, as its own Remove would take it: the Downloads screen would otherwise keep
 * offering a playlist whose page is gone, and songs that nothing else keeps would stay on the disk.
 */
export const deletePlaylistChange: ChangeSpec<{ playlistId: string }, object> = {
  ...libraryChange(deletePlaylistAction, undefined, () => [profilesKey]),
  onFailure: () => useUIStore.getState().showError("Failed to delete playlist"),
  onSuccess: (_result, { playlistId }, client) => {
    void client.invalidateQueries({ queryKey: playlistQuery(playlistId).queryKey, refetchType: "none" });
    void downloadManager().removeCollection(collectionKey("playlist", playlistId));
  },
};

const primary =
  "rounded-full bg-ink px-5 py-2 text-sm font-bold text-paper hover:scale-[1.03] disabled:opacity-50 disabled:hover:scale-100";
const secondary = "rounded-full px-5 py-2 text-sm font-bold text-fg-muted hover:text-fg";

export function CreateFolderDialog({ isOpen, onClose }: { isOpen: boolean; onClose: () => void }) {
  const [name, setName] = useState("");
  const create = useMutation(changeOptions(createFolderChange, useQueryClient()));
  const busy = create.isPending;
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (trimmed === "" || busy) return;
    const done = await create.mutateAsync({ name: trimmed }).then(
      () => true,
      () => false,
    );
    if (!done) return;
    useUIStore.getState().showToast("Folder created");
    setName("");
    onClose();
  };
  return (
    <Modal isOpen={isOpen} onClose={onClose} title="Create folder">
      <form onSubmit={(event) => void submit(event)} className="flex flex-col gap-4">
        <input
          autoFocus
          value={name}
          maxLength={FOLDER_NAME_LIMIT}
          onChange={(event) => setName(event.target.value)}
          placeholder="New folder"
          aria-label="Folder name"
          className="rounded bg-ink/10 px-3 py-2"
        />
        <div className="flex justify-end gap-2">
          <button type="button" onClick={onClose} className={secondary}>
            Cancel
          </button>
          {/* Busy, not disabled, while the request runs: a disabled button would drop the keyboard's focus. */}
          <button type="submit" disabled={name.trim() === ""} {...busyButton(busy)} className={`${primary} aria-disabled:opacity-50`}>
            Create
          </button>
        </div>
      </form>
    </Modal>
  );
}

export function DeletePlaylistDialog({
  isOpen,
  onClose,
  playlistId,
  playlistName,
}: {
  isOpen: boolean;
  onClose: () => void;
  playlistId: string;
  playlistName: string;
}) {
  const remove = useMutation(changeOptions(deletePlaylistChange, useQueryClient()));
  const busy = remove.isPending;
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const confirm = async () => {
    if (busy) return;
    const done = await remove.mutateAsync({ playlistId }).then(
      () => true,
      () => false,
    );
    if (!done) return;
    if (pathname === `/playlist/${encodeURIComponent(playlistId)}` || pathname === `/playlist/${playlistId}`) {
      void navigate("/");
    }
    useUIStore.getState().showToast("Playlist deleted");
    onClose();
  };
  return (
    <Modal isOpen={isOpen} onClose={onClose}>
      <h2 className="mb-2 text-xl font-bold">Delete from Your Library?</h2>
      <p className="mb-6 text-sm text-fg-muted">
        This will delete <strong className="text-fg">{playlistName}</strong> from Your Library.
      </p>
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onClose} className={secondary}>
          Cancel
        </button>
        {/* Busy, not disabled, while the request runs: a disabled button would drop the keyboard's focus. */}
        <button
          type="button"
          aria-busy={busy}
          onClick={() => void confirm()}
          className="rounded-full bg-red-500 px-5 py-2 text-sm font-bold text-fg hover:scale-[1.03] aria-busy:opacity-50"
        >
          Delete
        </button>
      </div>
    </Modal>
  );
}
