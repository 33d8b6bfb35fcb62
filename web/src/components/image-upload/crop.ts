// The framing maths of the picture upload: the frame in the slot's shape, the
// image scaled to cover it times the zoom, and the visible part as fractions
// of the image.

import type { CropRect } from "../../api/endpoints";

export const MIN_ZOOM = 1;
export const MAX_ZOOM = 5;
export const MIN_VISIBLE_PX = 96;
export const NARROW_FRAME_PX = 340;
export const WIDE_RATIO = 1.5;

export interface Size {
  width: number;
  height: number;
}

export interface Centre {
  x: number;
  y: number;
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

export function clampZoom(zoom: number): number {
  return Number.isFinite(zoom) ? clamp(zoom, MIN_ZOOM, MAX_ZOOM) : MIN_ZOOM;
}

/** The frame: the slot's ratio; the whole dialog width from a ratio of 1.5, else at most 340 px wide. */
export function frameSize(slot: Size, dialogWidth: number): Size {
  const ratio = slot.width / slot.height;
  const width = ratio >= WIDE_RATIO ? dialogWidth : Math.min(NARROW_FRAME_PX, dialogWidth);
  return { width, height: width / ratio };
}

/** Pixels of the screen per pixel of the image: covering the frame, times the zoom. */
export function displayScale(image: Size, frame: Size, zoom: number): number {
  return Math.max(frame.width / image.width, frame.height / image.height) * clampZoom(zoom);
}

/** The visible part of the image as fractions of it (at most the whole image per axis). */
export function visibleFraction(image: Size, frame: Size, zoom: number): Size {
  const scale = displayScale(image, frame, zoom);
  return {
    width: Math.min(1, frame.width / (image.width * scale)),
    height: Math.min(1, frame.height / (image.height * scale)),
  };
}

/** A centre moved so that the visible part stays inside the image. */
export function clampCentre(centre: Centre, visible: Size): Centre {
  return {
    x: clamp(centre.x, visible.width / 2, 1 - visible.width / 2),
    y: clamp(centre.y, visible.height / 2, 1 - visible.height / 2),
  };
}

/** The centre after the image moved by (dx, dy) screen pixels with the pointer. */
export function moveCentre(centre: Centre, dx: number, dy: number, image: Size, frame: Size, zoom: number): Centre {
  const scale = displayScale(image, frame, zoom);
  const next = { x: centre.x - dx / (image.width * scale), y: centre.y - dy / (image.height * scale) };
  return clampCentre(next, visibleFraction(image, frame, zoom));
}

/** The framing rectangle sent with the upload. */
export function cropRect(centre: Centre, visible: Size): CropRect {
  return {
    x: clamp(centre.x - visible.width / 2, 0, 1),
    y: clamp(centre.y - visible.height / 2, 0, 1),
    width: visible.width,
    height: visible.height,
  };
}

/** Whether less than 96 image pixels would be left in either direction. */
export function tooLittleLeft(image: Size, visible: Size): boolean {
  return visible.width * image.width < MIN_VISIBLE_PX || visible.height * image.height < MIN_VISIBLE_PX;
}

/** The zoom after a wheel turn of `deltaY`. */
export function wheelZoom(zoom: number, deltaY: number): number {
  return clampZoom(zoom * Math.exp(-0.0015 * deltaY));
}
