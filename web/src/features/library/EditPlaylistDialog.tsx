import { useState } from "react";
import { busyButton } from "../../components/keep-focus";
import { Music, Pencil } from "lucide-react";
import { Modal } from "../../components/Modal";
import { useUIStore } from "../../components/ui-store";
import { CollectionArtwork } from "../../components/collection/CollectionArtwork";
import { useImageUpload } from "../../components/image-upload";
import { runChange } from "../../query/change";
import { playlistQuery } from "../../query/queries";
import { libraryKey, playlistDetailsChange, profilesKey } from "./changes";
import { PlaylistDetailsForm, type PlaylistDetails } from "./PlaylistDetailsForm";

// Failures are told by the form itself.
const detailsChange = playlistDetailsChange(() => {});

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
  const [saving, setSaving] = useState(false);
  const [formError, setFormError] = useState<string | null>(null);
  const [picture, setPicture] = useState<string | null>(artworkUrl ?? null);
  const upload = useImageUpload({
    slot: "cover",
    playlistId,
    touches: [playlistQuery(playlistId).queryKey, libraryKey, profilesKey],
    onChange: setPicture,
  });

  const submit = async (details: PlaylistDetails) => {
    setSaving(true);
    setFormError(null);
    const result = await runChange(detailsChange, { playlistId, ...details });
    setSaving(false);
    if (!result.ok) {
      const message = result.reason === "duplicate_name" ? "Playlist with this name already exists" : "Failed to update playlist";
      setFormError(message);
      useUIStore.getState().showError(message);
      return;
    }
    useUIStore.getState().showToast("Playlist updated");
    onClose();
  };

  return (
    <Modal isOpen onClose={onClose} title="Edit details" className="max-w-[32rem]">
      <PlaylistDetailsForm
        initialName={initialName}
        initialDescription={initialDescription}
        onSave={(details) => void submit(details)}
        busy={saving}
        error={formError}
        descriptionRows={5}
        aside={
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
                // Busy, not disabled, while a request runs: a disabled button would drop the keyboard's focus.
                <button
                  type="button"
                  {...busyButton(upload.busy, () => void upload.remove())}
                  className="text-left text-sm text-fg-muted underline hover:text-fg aria-disabled:opacity-50"
                >
                  Remove photo
                </button>
              )}
              {upload.error && (
                <p role="alert" className="text-xs text-danger">
                  {upload.error}
                </p>
              )}
            </div>
        }
      />
      {upload.elements}
    </Modal>
  );
}
