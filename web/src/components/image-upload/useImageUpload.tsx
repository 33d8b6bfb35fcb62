import { useCallback, useRef, useState, type ReactNode } from "react";
import { useMutation, useQueryClient, type QueryKey } from "@tanstack/react-query";
import {
  deleteMedia,
  MEDIA_IMAGE_TYPES,
  MEDIA_MAX_BYTES,
  uploadMedia,
  type CropRect,
  type MediaSlot,
} from "../../api/endpoints";
import type { Failure } from "../../api/client";
import { ActionFailed, changeOptions, type ActionAnswer } from "../../query/change";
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
  /** The query keys whose answers show this picture: settled after each upload or removal. */
  touches?: readonly QueryKey[];
}

type PictureVars = { kind: "upload"; file: File; crop: CropRect } | { kind: "remove" };

/** The failure text shown for a failed upload or removal. */
const failureOf = (error: unknown) => (error instanceof ActionFailed ? error.reason : OFFLINE);

export interface ImageUpload {
  choose: () => void;
  remove: () => Promise<void>;
  busy: boolean;
  /** Shown by the caller only while no file is chosen (the framing dialog shows its own). */
  error: string | null;
  elements: ReactNode;
}

/** The client's one picture upload: pick, check, frame, upload; or remove. */
export function useImageUpload({ slot, playlistId, onChange, touches = [] }: ImageUploadOptions): ImageUpload {
  const input = useRef<HTMLInputElement>(null);
  const [file, setFile] = useState<File | null>(null);
  const [error, setError] = useState<string | null>(null);
  const picture = useMutation(
    changeOptions<PictureVars, { url: string | null }>(
      {
        action: async (vars): Promise<ActionAnswer<{ url: string | null }>> => {
          if (vars.kind === "remove") {
            const removed = await deleteMedia(slot, playlistId);
            return removed.ok ? { ok: true, url: null } : { ok: false, reason: failureText(removed.failure) };
          }
          const forPlaylist = playlistId !== undefined ? { playlistId } : {};
          const uploaded = await uploadMedia(slot, { file: vars.file, crop: vars.crop, ...forPlaylist });
          return uploaded.ok ? { ok: true, url: uploaded.value.url } : { ok: false, reason: failureText(uploaded.failure) };
        },
        touches: () => touches,
      },
      useQueryClient(),
    ),
  );
  const busy = picture.isPending;
  const { mutateAsync } = picture;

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
    setError(null);
    try {
      const { url } = await mutateAsync({ kind: "upload", file, crop });
      setFile(null);
      onChange(url);
    } catch (failure) {
      setError(failureOf(failure));
    }
  };

  const remove = useCallback(async () => {
    setError(null);
    try {
      await mutateAsync({ kind: "remove" });
      onChange(null);
    } catch (failure) {
      setError(failureOf(failure));
    }
  }, [mutateAsync, onChange]);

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
