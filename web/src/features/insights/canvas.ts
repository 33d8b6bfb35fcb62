// What the insights' canvas pictures share: following the element's size, a
// pixel buffer that matches it, a slow turn on every animation frame and a
// wheel that zooms instead of scrolling the page.

import { useEffect, useRef, useState, type Dispatch, type RefObject, type SetStateAction } from "react";
import type { LandscapeSize, LandscapeView } from "./landscape/model";

const LONGEST_TURN_STEP_S = 0.1;

/** The element's size in element units, followed as it changes. */
export function useElementSize(ref: RefObject<HTMLElement | null>): LandscapeSize | null {
  const [size, setSize] = useState<LandscapeSize | null>(null);
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => {
      const box = element.getBoundingClientRect();
      setSize((old) =>
        old && old.width === box.width && old.height === box.height ? old : { width: box.width, height: box.height },
      );
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(element);
    return () => observer.disconnect();
  }, [ref]);
  return size;
}

/**
 * Gives the canvas as many pixels as its element shows (the pixel ratio capped
 * at 2) and answers its context, drawing in element units; null when there is
 * nothing to draw on.
 */
export function prepareCanvas(canvas: HTMLCanvasElement, size: LandscapeSize): CanvasRenderingContext2D | null {
  if (size.width <= 0 || size.height <= 0) return null;
  const ratio = Math.min(2, window.devicePixelRatio || 1);
  const pixelWidth = Math.round(size.width * ratio);
  const pixelHeight = Math.round(size.height * ratio);
  if (canvas.width !== pixelWidth) canvas.width = pixelWidth;
  if (canvas.height !== pixelHeight) canvas.height = pixelHeight;
  const ctx = canvas.getContext("2d");
  ctx?.setTransform(ratio, 0, 0, ratio, 0, 0);
  return ctx;
}

/** While `active`, the view's yaw grows by `perSecond` radians per second of frame time, a step at most 0.1 s. */
export function useTurning(active: boolean, perSecond: number, setView: Dispatch<SetStateAction<LandscapeView>>) {
  useEffect(() => {
    if (!active) return;
    let frame = 0;
    let last: number | null = null;
    const step = (now: number) => {
      if (last !== null) {
        const elapsed = Math.min(LONGEST_TURN_STEP_S, Math.max(0, (now - last) / 1000));
        setView((v) => ({ ...v, yaw: v.yaw + perSecond * elapsed }));
      }
      last = now;
      frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [active, perSecond, setView]);
}

/** Calls `onWheel` for the element's wheel events, which no longer scroll the page. */
export function useWheelZoom(ref: RefObject<HTMLElement | null>, onWheel: (event: WheelEvent) => void) {
  const latest = useRef(onWheel);
  useEffect(() => {
    latest.current = onWheel;
  });
  useEffect(() => {
    const element = ref.current;
    if (!element) return;
    const listener = (event: WheelEvent) => {
      event.preventDefault();
      latest.current(event);
    };
    // Not passive, or the page would scroll as well.
    element.addEventListener("wheel", listener, { passive: false });
    return () => element.removeEventListener("wheel", listener);
  }, [ref]);
}
