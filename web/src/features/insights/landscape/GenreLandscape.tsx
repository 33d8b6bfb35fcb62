import { useEffect, useRef, useState } from "react";
import {
  DEFAULT_VIEW,
  paintLandscape,
  projectLandscape,
  turnView,
  type LandscapeModel,
  type LandscapeSize,
  type LandscapeView,
} from "./model";

const ROTATION_PER_SECOND = 0.12;
const LONGEST_ROTATION_STEP = 0.1;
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
  const [size, setSize] = useState<LandscapeSize | null>(null);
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

  // The canvas follows its element's size.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const measure = () => {
      const box = canvas.getBoundingClientRect();
      setSize((old) =>
        old && old.width === box.width && old.height === box.height ? old : { width: box.width, height: box.height },
      );
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(canvas);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (!autoRotate) return;
    let frame = 0;
    let last: number | null = null;
    const step = (now: number) => {
      if (last !== null) {
        const elapsed = Math.min(LONGEST_ROTATION_STEP, Math.max(0, (now - last) / 1000));
        setView((v) => ({ ...v, yaw: v.yaw + ROTATION_PER_SECOND * elapsed }));
      }
      last = now;
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [autoRotate]);

  // The wheel zooms and must not scroll the page, which needs a listener that is not passive.
  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas) return;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      interact.current?.();
      setView((v) => turnView(v, 0, 0, Math.exp(-WHEEL_ZOOM * event.deltaY)));
    };
    canvas.addEventListener("wheel", onWheel, { passive: false });
    return () => canvas.removeEventListener("wheel", onWheel);
  }, []);

  useEffect(() => {
    const canvas = canvasRef.current;
    if (!canvas || !size || size.width <= 0 || size.height <= 0) return;
    const ratio = Math.min(2, window.devicePixelRatio || 1);
    const pixelWidth = Math.round(size.width * ratio);
    const pixelHeight = Math.round(size.height * ratio);
    if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
    if (canvas.height !== pixelHeight) canvas.height = pixelHeight;
    const ctx = canvas.getContext("2d");
    if (!ctx) return;
    ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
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
