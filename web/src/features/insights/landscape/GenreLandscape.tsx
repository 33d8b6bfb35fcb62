import { useEffect, useRef, useState } from "react";
import {
  DEFAULT_VIEW,
  paintLandscape,
  projectLandscape,
  turnView,
  type LandscapeModel,
  type LandscapeView,
} from "./model";
import { prepareCanvas, useElementSize, useTurning, useWheelZoom } from "../canvas";

const ROTATION_PER_SECOND = 0.12;
const WHEEL_ZOOM = 0.0015;

export interface GenreLandscapeProps {
  model: LandscapeModel;
  selected: number | null;
  compare: number | null;
  autoRotate: boolean;
  /** Called whenever the user touches the view. */
  onInteract?: () => void;
  /** Each change puts the view back to where it started. */
  resetSignal?: number;
  className?: string;
}

export function GenreLandscape({
  model,
  selected,
  compare,
  autoRotate,
  onInteract,
  resetSignal,
  className,
}: GenreLandscapeProps) {
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const [view, setView] = useState<LandscapeView>(DEFAULT_VIEW);
  const pointers = useRef(new Map<number, { x: number; y: number }>());
  const pinchDistance = useRef<number | null>(null);
  const interact = useRef(onInteract);
  useEffect(() => {
    interact.current = onInteract;
  });
  const [lastReset, setLastReset] = useState(resetSignal);
  if (lastReset !== resetSignal) {
    setLastReset(resetSignal);
    setView(DEFAULT_VIEW);
  }

  const size = useElementSize(canvasRef);
  useTurning(autoRotate, ROTATION_PER_SECOND, setView);
  useWheelZoom(canvasRef, (event) => {
    interact.current?.();
    setView((v) => turnView(v, 0, 0, Math.exp(-WHEEL_ZOOM * event.deltaY)));
  });

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !size) return;
    const ctx = prepareCanvas(canvas, size);
    if (!ctx) return;
    const scene = projectLandscape(model, view, size, selected, compare);
    paintLandscape(ctx, scene, size, getComputedStyle(canvas).fontFamily);
  }, [model, view, size, selected, compare]);

  const onPointerDown = (event: React.PointerEvent<HTMLCanvasElement>) => {
    event.currentTarget.setPointerCapture?.(event.pointerId);
    pointers.current.set(event.pointerId, { x: event.clientX, y: event.clientY });
    pinchDistance.current = null;
    interact.current?.();
  };

  const onPointerMove = (event: React.PointerEvent<HTMLCanvasElement>) => {
    const active = pointers.current;
    const previous = active.get(event.pointerId);
    if (!previous) return;
    const now = { x: event.clientX, y: event.clientY };
    active.set(event.pointerId, now);
    if (active.size === 1) {
      setView((v) => turnView(v, now.x - previous.x, now.y - previous.y));
      return;
    }
    const [a, b] = [...active.values()];
    const distance = Math.hypot(a!.x - b!.x, a!.y - b!.y);
    const before = pinchDistance.current;
    pinchDistance.current = distance;
    if (before !== null && before > 0 && distance > 0) setView((v) => turnView(v, 0, 0, distance / before));
  };

  const onPointerEnd = (event: React.PointerEvent<HTMLCanvasElement>) => {
    pointers.current.delete(event.pointerId);
    pinchDistance.current = null;
    if (event.currentTarget.hasPointerCapture?.(event.pointerId)) {
      event.currentTarget.releasePointerCapture(event.pointerId);
    }
  };

  return (
    <canvas
      ref={canvasRef}
      className={className}
      style={{ touchAction: "none", display: "block", width: "100%", height: "100%" }}
      role="img"
      aria-label="Your genres over time as a landscape. Drag to turn it, scroll to zoom."
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onDoubleClick={() => setView(DEFAULT_VIEW)}
    />
  );
}
