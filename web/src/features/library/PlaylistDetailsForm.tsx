// The name-and-description form of a playlist, shared by the playlist page's
// quick edit and the full "Edit details" dialog (which puts the cover beside it).

import { useState, type FormEvent, type ReactNode } from "react";
import { busyButton } from "../../components/keep-focus";

export const PLAYLIST_NAME_LIMIT = 120;
export const PLAYLIST_DESCRIPTION_LIMIT = 300;

export interface PlaylistDetails {
  /** Trimmed, never empty. */
  name: string;
  /** Trimmed; null when left empty (an empty description is not sent, so it stays as it was). */
  description: string | null;
}

export interface PlaylistDetailsFormProps {
  initialName: string;
  initialDescription?: string | null;
  onSave: (details: PlaylistDetails) => void;
  /** A save runs: "Save" reads "Saving..." and takes no press. */
  busy?: boolean;
  error?: string | null;
  /** Shown before the fields (the cover of the full dialog). */
  aside?: ReactNode;
  descriptionRows?: number;
}

export function PlaylistDetailsForm({
  initialName,
  initialDescription,
  onSave,
  busy = false,
  error = null,
  aside,
  descriptionRows = 4,
}: PlaylistDetailsFormProps) {
  const [name, setName] = useState(initialName);
  const [description, setDescription] = useState(initialDescription ?? "");
  const blank = name.trim() === "";

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (blank || busy) return;
    const text = description.trim();
    onSave({ name: name.trim(), description: text === "" ? null : text });
  };

  return (
    <form onSubmit={submit} className={aside ? "flex gap-4" : "flex flex-col"}>
      {aside}
      <div className="flex min-w-0 flex-1 flex-col gap-3">
        <input
          autoFocus
          value={name}
          maxLength={PLAYLIST_NAME_LIMIT}
          onChange={(event) => setName(event.target.value)}
          placeholder="Add a name"
          aria-label="Name"
          className="rounded bg-ink/10 px-3 py-2"
        />
        <textarea
          value={description}
          maxLength={PLAYLIST_DESCRIPTION_LIMIT}
          onChange={(event) => setDescription(event.target.value)}
          placeholder="Add an optional description"
          aria-label="Description"
          rows={descriptionRows}
          className="resize-none rounded bg-ink/10 px-3 py-2 text-sm"
        />
        {error && (
          <p role="alert" className="text-sm text-danger">
            {error}
          </p>
        )}
        <div className="flex justify-end">
          {/* Busy, not disabled, while a save runs: a disabled button would drop the keyboard's focus. */}
          <button
            type="submit"
            disabled={blank}
            {...busyButton(busy)}
            className="rounded-full bg-ink px-6 py-2 text-sm font-bold text-paper disabled:opacity-50 aria-disabled:opacity-50"
          >
            {busy ? "Saving..." : "Save"}
          </button>
        </div>
      </div>
    </form>
  );
}
