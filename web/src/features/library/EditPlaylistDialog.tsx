import { useState, type FormEvent } from "react";
import { Music, Pencil } from "lucide-react";
import { Modal } from "../../components/Modal";
import { useUIStore } from "../../components/ui-store";
import { CollectionArtwork } from "../../components/collection/CollectionArtwork";
import { useImageUpload } from "../../components/image-upload";
import { invalidateActiveQueries } from "../../query/queries";
import { renamePlaylistAction } from "./playlist-actions";
import { refreshLibrarySnapshot } from "./read-cache";

export const PLAYLIST_NAME_LIMIT = 120;
export const PLAYLIST_DESCRIPTION_LIMIT = 300;

export interface EditPlaylistDialogProps {
  isOpen: boolean;
  onClose: () => void;
  playlistId: string;
  initialName: string;
  initialDescription?: string | null;
  artworkUrl?: string | null;
  first4Artworks?: readonly (string | null)[] | null;
}

/** The owner's "Edit details": cover, name and description. */
export function EditPlaylistDialog(props: EditPlaylistDialogProps) {
  if (!props.isOpen) return null;
  return <EditPlaylistForm {...props} />;
}

function EditPlaylistForm({
  onClose,
  playlistId,
  initialName,
  initialDescription,
  artworkUrl,
  first4Artworks,
}: EditPlaylistDialogProps) {
  const [name, setName] = useState(initialName);
  const [description, setDescription] = useState(initialDescription ?? "");
  const [saving, setSaving] = useState(false);
  const [formError, setFormError] = useState<string | null>(null);
  const [picture, setPicture] = useState<string | null>(artworkUrl ?? null);
  const upload = useImageUpload({
    slot: "cover",
    playlistId,
    onChange: (url) => {
      setPicture(url);
      void refreshLibrarySnapshot();
      void invalidateActiveQueries();
    },
  });

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const trimmed = name.trim();
    if (trimmed === "" || saving) return;
    setSaving(true);
    setFormError(null);
    const text = description.trim();
    // An emptied description is not sent: descriptions cannot be cleared.
    const result = await renamePlaylistAction({ playlistId, name: trimmed, description: text === "" ? null : text });
    setSaving(false);
    if (!result.ok) {
      const message = result.reason === "duplicate_name" ? "Playlist with this name already exists" : "Failed to update playlist";
      setFormError(message);
      useUIStore.getState().showError(message);
      return;
    }
    void refreshLibrarySnapshot();
    useUIStore.getState().showToast("Playlist updated");
    onClose();
  };

  return (
    <Modal isOpen onClose={onClose} title="Edit details" className="max-w-[32rem]">
      <form onSubmit={(event) => void submit(event)} className="flex gap-4">
        <div className="flex w-[180px] shrink-0 flex-col gap-2">
          <div className="group relative size-[180px]">
            {picture || (first4Artworks && first4Artworks.length > 0) ? (
              <CollectionArtwork artworkUrl={picture} first4Artworks={first4Artworks} size={300} className="size-full" />
            ) : (
              <div className="flex size-full items-center justify-center rounded-md bg-ink/10">
                <Music aria-hidden className="size-12 text-fg-muted" />
              </div>
            )}
            <button
              type="button"
              onClick={upload.choose}
              disabled={upload.busy}
              aria-label={picture ? "Change cover" : "Choose a cover photo"}
              className="absolute inset-0 flex flex-col items-center justify-center gap-2 rounded-md bg-black/60 text-sm font-bold opacity-0 transition-opacity group-hover:opacity-100 focus-visible:opacity-100"
            >
              <Pencil aria-hidden className="size-8" />
              {upload.busy ? "Saving…" : "Choose photo"}
            </button>
          </div>
          {picture && (
            <button
              type="button"
              disabled={upload.busy}
              onClick={() => void upload.remove()}
              className="text-left text-sm text-fg-muted underline hover:text-fg"
            >
              Remove photo
            </button>
          )}
          {upload.error && (
            <p role="alert" className="text-xs text-red-400">
              {upload.error}
            </p>
          )}
        </div>
        <div className="flex min-w-0 flex-1 flex-col gap-3">
          <input
            autoFocus
            value={name}
            maxLength={PLAYLIST_NAME_LIMIT}
            onChange={(event) => setName(event.target.value)}
            placeholder="Add a name"
            aria-label="Name"
            className="rounded bg-ink/10 px-3 py-2 outline-none focus:ring-2 focus:ring-ink/40"
          />
          <textarea
            value={description}
            maxLength={PLAYLIST_DESCRIPTION_LIMIT}
            onChange={(event) => setDescription(event.target.value)}
            placeholder="Add an optional description"
            aria-label="Description"
            rows={5}
            className="resize-none rounded bg-ink/10 px-3 py-2 text-sm outline-none focus:ring-2 focus:ring-ink/40"
          />
          {formError && (
            <p role="alert" className="text-sm text-red-400">
              {formError}
            </p>
          )}
          <div className="flex justify-end">
            <button
              type="submit"
              disabled={name.trim() === "" || saving}
              className="rounded-full bg-ink px-6 py-2 text-sm font-bold text-paper disabled:opacity-50"
            >
              Save
            </button>
          </div>
        </div>
      </form>
      {upload.elements}
    </Modal>
  );
}
