import { useEffect, useMemo, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import { Loader2, ZoomIn, ZoomOut } from "lucide-react";
import { MEDIA_SLOTS, type CropRect, type MediaSlot } from "../../api/endpoints";
import { Modal } from "../Modal";
import {
  clampCentre,
  clampZoom,
  cropRect,
  displayScale,
  frameSize,
  MAX_ZOOM,
  MIN_ZOOM,
  moveCentre,
  tooLittleLeft,
  visibleFraction,
  wheelZoom,
  type Centre,
  type Size,
} from "./crop";

export interface ImageCropDialogProps {
  file: File;
  slot: MediaSlot;
  busy: boolean;
  error: string | null;
  onCancel: () => void;
  onConfirm: (rect: CropRect) => void;
}

export const LOAD_FAILED = "This file can't be shown. Choose a JPEG, PNG, WebP, GIF or AVIF image.";
export const TOO_LITTLE = "Too little of the image is left. Zoom out or choose a larger image.";
// The dialog's width, also its class below (max-w-[480px]).
const DIALOG_WIDTH = 480;

/** Frames a picked picture in the slot's shape: drag to move, zoom with the slider, the wheel or + and −. */
export function ImageCropDialog({ file, slot, busy, error, onCancel, onConfirm }: ImageCropDialogProps) {
  const slotRule = MEDIA_SLOTS[slot];
  const frame = useMemo(() => frameSize(slotRule, DIALOG_WIDTH - 48), [slotRule]);
  const [url, setUrl] = useState<string | null>(null);
  const [image, setImage] = useState<Size | null>(null);
  const [loadFailed, setLoadFailed] = useState(false);
  const [zoom, setZoom] = useState(1);
  const [centre, setCentre] = useState<Centre>({ x: 0.5, y: 0.5 });
  const drag = useRef<{ x: number; y: number } | null>(null);
  const frameRef = useRef<HTMLDivElement>(null);

  // The preview's object URL lives as long as this file is shown, and is revoked when dropped.
  useEffect(() => {
    const objectUrl = URL.createObjectURL(file);
    // eslint-disable-next-line react-hooks/set-state-in-effect -- the address exists only while the effect holds it
    setUrl(objectUrl);
    return () => URL.revokeObjectURL(objectUrl);
  }, [file]);

  const visible = image ? visibleFraction(image, frame, zoom) : { width: 1, height: 1 };
  const tooLittle = image !== null && tooLittleLeft(image, visible);

  const changeZoom = (next: number) => {
    const zoomed = clampZoom(next);
    setZoom(zoomed);
    if (image) setCentre((c) => clampCentre(c, visibleFraction(image, frame, zoomed)));
  };
  const move = (dx: number, dy: number) => {
    if (image) setCentre((c) => moveCentre(c, dx, dy, image, frame, zoom));
  };

  useEffect(() => {
    const element = frameRef.current;
    if (!element) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      setZoom((z) => {
        const zoomed = wheelZoom(z, event.deltaY);
        if (image) setCentre((c) => clampCentre(c, visibleFraction(image, frame, zoomed)));
        return zoomed;
      });
    };
    element.addEventListener("wheel", onWheel, { passive: false });
    return () => element.removeEventListener("wheel", onWheel);
  }, [image, frame]);

  const onKeyDown = (event: React.KeyboardEvent) => {
    const step = event.shiftKey ? 40 : 10;
    const moves: Record<string, [number, number]> = {
      ArrowLeft: [-step, 0],
      ArrowRight: [step, 0],
      ArrowUp: [0, -step],
      ArrowDown: [0, step],
    };
    const delta = moves[event.key];
    if (delta) {
      event.preventDefault();
      move(delta[0], delta[1]);
    } else if (event.key === "+" || event.key === "=") {
      event.preventDefault();
      changeZoom(zoom * 1.1);
    } else if (event.key === "-") {
      event.preventDefault();
      changeZoom(zoom / 1.1);
    }
  };

  const onPointerDown = (event: ReactPointerEvent) => {
    drag.current = { x: event.clientX, y: event.clientY };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: ReactPointerEvent) => {
    if (!drag.current) return;
    move(event.clientX - drag.current.x, event.clientY - drag.current.y);
    drag.current = { x: event.clientX, y: event.clientY };
  };
  const onPointerUp = () => {
    drag.current = null;
  };

  const scale = image ? displayScale(image, frame, zoom) : 1;
  const imageStyle: React.CSSProperties = image
    ? {
        width: image.width * scale,
        height: image.height * scale,
        left: frame.width / 2 - centre.x * image.width * scale,
        top: frame.height / 2 - centre.y * image.height * scale,
      }
    : { opacity: 0 };

  const message = loadFailed ? LOAD_FAILED : tooLittle ? TOO_LITTLE : error;
  const label = slotRule.label;
  // A layer of its own above the dialog it was opened from: Escape (unless busy) closes this one only.
  return (
    <Modal
      isOpen
      onClose={() => !busy && onCancel()}
      label={`Crop ${label.toLowerCase()}`}
      closeOnBackdrop={false}
      className="flex flex-col gap-4 max-w-[480px]"
    >
      <h2 className="text-lg font-bold">{label}</h2>
      <p className="text-sm text-fg-muted">Drag to frame it. Zoom with the slider, the wheel or + and −.</p>
      {/* eslint-disable-next-line jsx-a11y/no-static-element-interactions -- the frame is a drag surface that takes arrow and zoom keys; its controls are also the slider and buttons beside it */}
      <div
        ref={frameRef}
        // eslint-disable-next-line jsx-a11y/no-noninteractive-tabindex -- the arrow keys move the picture in the frame
        tabIndex={0}
        aria-label="Picture frame"
        data-testid="crop-frame"
        onKeyDown={onKeyDown}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={onPointerUp}
        onPointerCancel={onPointerUp}
        className={`relative mx-auto cursor-grab touch-none overflow-hidden bg-black ${
          slot === "avatar" ? "rounded-full" : "rounded-md"
        }`}
        style={{ width: frame.width, height: frame.height }}
      >
        {url && (
          <img
            src={url}
            alt=""
            draggable={false}
            onLoad={(event) =>
              setImage({ width: event.currentTarget.naturalWidth, height: event.currentTarget.naturalHeight })
            }
            onError={() => setLoadFailed(true)}
            className="pointer-events-none absolute max-w-none select-none"
            style={imageStyle}
          />
        )}
      </div>
      <div className="flex items-center gap-3">
        <button type="button" aria-label="Zoom out" onClick={() => changeZoom(zoom / 1.2)}>
          <ZoomOut aria-hidden className="size-5" />
        </button>
        <input
          type="range"
          aria-label="Zoom"
          min={MIN_ZOOM}
          max={MAX_ZOOM}
          step={0.01}
          value={zoom}
          onChange={(event) => changeZoom(Number(event.target.value))}
          className="qvn-slider flex-1"
        />
        <button type="button" aria-label="Zoom in" onClick={() => changeZoom(zoom * 1.2)}>
          <ZoomIn aria-hidden className="size-5" />
        </button>
      </div>
      {message && (
        <p role="alert" className="text-sm text-danger">
          {message}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button
          type="button"
          onClick={() => !busy && onCancel()}
          className="rounded-full px-5 py-2 text-sm font-bold text-fg-muted hover:text-fg"
        >
          Cancel
        </button>
        <button
          type="button"
          disabled={busy || image === null || loadFailed || tooLittle}
          onClick={() => onConfirm(cropRect(centre, visible))}
          className="flex items-center gap-2 rounded-full bg-ink px-5 py-2 text-sm font-bold text-paper disabled:opacity-50"
        >
          {busy && <Loader2 aria-hidden className="size-4 animate-spin" />}
          {busy ? "Saving" : "Save"}
        </button>
      </div>
    </Modal>
  );
}
