import { useCallback, useRef, useState, type ReactNode } from "react";
import {
  deleteMedia,
  MEDIA_IMAGE_TYPES,
  MEDIA_MAX_BYTES,
  uploadMedia,
  type CropRect,
  type MediaSlot,
} from "../../api/endpoints";
import type { Failure } from "../../api/client";
import { ImageCropDialog } from "./ImageCropDialog";

export const TYPE_REFUSED = "Choose a JPEG, PNG, WebP, GIF or AVIF image.";
export const TOO_LARGE = "Choose an image under 10 MB.";
export const OFFLINE = "You're offline. Try again when you're connected.";

/** Why a picked file cannot be framed, or null. */
export function checkPickedFile(file: { type: string; size: number }): string | null {
  if (!(MEDIA_IMAGE_TYPES as readonly string[]).includes(file.type)) return TYPE_REFUSED;
  if (file.size > MEDIA_MAX_BYTES) return TOO_LARGE;
  return null;
}

function failureText(failure: Failure): string {
  return failure.code === "network" ? OFFLINE : failure.message;
}

export interface ImageUploadOptions {
  slot: MediaSlot;
  /** Only for the "cover" slot. */
  playlistId?: string;
  onChange: (url: string | null) => void;
}

export interface ImageUpload {
  choose: () => void;
  remove: () => Promise<void>;
  busy: boolean;
  /** Shown by the caller only while no file is chosen (the framing dialog shows its own). */
  error: string | null;
  elements: ReactNode;
}

/** The client's one picture upload: pick, check, frame, upload; or remove. */
export function useImageUpload({ slot, playlistId, onChange }: ImageUploadOptions): ImageUpload {
  const input = useRef<HTMLInputElement>(null);
  const [file, setFile] = useState<File | null>(null);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const choose = useCallback(() => {
    setError(null);
    input.current?.click();
  }, []);

  const onPicked = (event: React.ChangeEvent<HTMLInputElement>) => {
    const picked = event.target.files?.[0] ?? null;
    // Reset, so that picking the same file again fires again.
    event.target.value = "";
    if (!picked) return;
    const refused = checkPickedFile(picked);
    if (refused) {
      setError(refused);
      return;
    }
    setError(null);
    setFile(picked);
  };

  const confirm = async (crop: CropRect) => {
    if (!file || busy) return;
    setBusy(true);
    setError(null);
    const result = await uploadMedia(slot, { file, crop, ...(playlistId !== undefined ? { playlistId } : {}) });
    setBusy(false);
    if (!result.ok) {
      setError(failureText(result.failure));
      return;
    }
    setFile(null);
    onChange(result.value.url);
  };

  const remove = useCallback(async () => {
    setBusy(true);
    setError(null);
    const result = await deleteMedia(slot, playlistId);
    setBusy(false);
    if (!result.ok) setError(failureText(result.failure));
    else onChange(null);
  }, [slot, playlistId, onChange]);

  const elements = (
    <>
      <input
        ref={input}
        type="file"
        hidden
        accept={MEDIA_IMAGE_TYPES.join(",")}
        data-testid={`image-upload-${slot}`}
        onChange={onPicked}
      />
      {file && (
        <ImageCropDialog
          file={file}
          slot={slot}
          busy={busy}
          error={error}
          onCancel={() => {
            setFile(null);
            setError(null);
          }}
          onConfirm={(rect) => void confirm(rect)}
        />
      )}
    </>
  );

  return { choose, remove, busy, error: file ? null : error, elements };
}
