// The folder dialogs of the sidebar: rename and delete (creating one and
// deleting a playlist are the library's own dialogs).

import { useRef, useState, type FormEvent } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useLocation, useNavigate } from "react-router";
import { pathSegment } from "../../api/ids";
import { Modal } from "../../components/Modal";
import { useUIStore } from "../../components/ui-store";
import { changeOptions, type ChangeSpec } from "../../query/change";
import { deleteFolderAction, FOLDER_NAME_LIMIT, libraryChange, renameFolderAction } from "../library";

const input =
  "w-full rounded-md bg-highlight px-3 py-2 text-sm";
const secondary = "rounded-full px-5 py-2 text-sm font-bold hover:scale-[1.03]";
const primary = "rounded-full bg-fg px-5 py-2 text-sm font-bold text-paper hover:scale-[1.03] disabled:opacity-40";
const danger = "rounded-full bg-red-500 px-5 py-2 text-sm font-bold text-fg hover:scale-[1.03] disabled:opacity-40";

function NameDialog({
  onClose,
  title,
  initial,
  placeholder,
  submitLabel,
  submit,
}: {
  onClose: () => void;
  title: string;
  initial: string;
  placeholder: string;
  submitLabel: string;
  submit: (name: string) => Promise<boolean>;
}) {
  const [name, setName] = useState(initial);
  const [busy, setBusy] = useState(false);
  const onSubmit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (trimmed === "" || busy) return;
    setBusy(true);
    const done = await submit(trimmed);
    setBusy(false);
    if (done) setName(initial);
  };
  return (
    <Modal isOpen onClose={onClose} title={title}>
      <form onSubmit={(event) => void onSubmit(event)} className="flex flex-col gap-4">
        <input
          autoFocus
          aria-label={placeholder}
          placeholder={placeholder}
          maxLength={FOLDER_NAME_LIMIT}
          value={name}
          onChange={(event) => setName(event.target.value)}
          className={input}
        />
        <div className="flex justify-end gap-2">
          <button type="button" onClick={onClose} className={secondary}>
            Cancel
          </button>
          <button type="submit" disabled={name.trim() === "" || busy} className={primary}>
            {submitLabel}
          </button>
        </div>
      </form>
    </Modal>
  );
}

const toast = (message: string) => useUIStore.getState().showToast(message);
const error = (message: string) => useUIStore.getState().showError(message);

const renameFolderChange: ChangeSpec<{ folderId: string; name: string }, object> = {
  ...libraryChange(renameFolderAction),
  onFailure: () => error("Failed to rename folder"),
};

const deleteFolderChange: ChangeSpec<{ folderId: string }, object> = {
  ...libraryChange(deleteFolderAction),
  onFailure: () => error("Failed to delete folder"),
};

/** Whether a mutation's run succeeded (its failure is told by the change itself). */
const succeeded = (run: Promise<unknown>): Promise<boolean> =>
  run.then(
    () => true,
    () => false,
  );

export function RenameFolderDialog({
  folderId,
  initialName,
  onClose,
}: {
  folderId: string;
  initialName: string;
  onClose: () => void;
}) {
  const rename = useMutation(changeOptions(renameFolderChange, useQueryClient()));
  return (
    <NameDialog
      onClose={onClose}
      title="Rename folder"
      initial={initialName}
      placeholder="Folder name"
      submitLabel="Save"
      submit={async (name) => {
        if (!(await succeeded(rename.mutateAsync({ folderId, name })))) return false;
        toast("Folder renamed");
        onClose();
        return true;
      }}
    />
  );
}

function DeleteDialog({
  heading,
  name,
  rest,
  run,
  onClose,
}: {
  heading: string;
  name: string;
  rest: string;
  run: () => Promise<void>;
  onClose: () => void;
}) {
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const press = async () => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    try {
      await run();
    } finally {
      running.current = false;
      setBusy(false);
    }
  };
  return (
    <Modal isOpen onClose={onClose} title={heading}>
      <p className="mb-6 text-sm text-fg-muted">
        This will delete <strong className="text-fg">{name}</strong> from Your Library.{rest}
      </p>
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onClose} className={secondary}>
          Cancel
        </button>
        <button type="button" onClick={() => void press()} aria-busy={busy} className={danger}>
          Delete
        </button>
      </div>
    </Modal>
  );
}

export function DeleteFolderDialog({ folderId, folderName, onClose }: { folderId: string; folderName: string; onClose: () => void }) {
  const navigate = useNavigate();
  const location = useLocation();
  const remove = useMutation(changeOptions(deleteFolderChange, useQueryClient()));
  return (
    <DeleteDialog
      heading="Delete folder?"
      name={folderName}
      rest=" The playlists inside will not be deleted."
      onClose={onClose}
      run={async () => {
        if (!(await succeeded(remove.mutateAsync({ folderId })))) return;
        if (location.pathname === `/folder/${pathSegment(folderId)}`) void navigate("/");
        toast("Folder deleted");
        onClose();
      }}
    />
  );
}
