// Reads the PNG pictures the program's control channel writes (":snapshot PATH"): 8 bits a channel,
// grey, RGB or RGBA, not interlaced — what cairo writes. Enough to compare pixels, nothing more.

import { readFileSync } from "node:fs";
import { inflateSync } from "node:zlib";

export interface Picture {
  width: number;
  height: number;
  /** RGB, 3 bytes a pixel, row after row. */
  rgb: Uint8Array;
}

const CHANNELS: Record<number, number> = { 0: 1, 2: 3, 4: 2, 6: 4 };

export function readPng(path: string): Picture {
  const file = readFileSync(path);
  if (file.readUInt32BE(0) !== 0x89504e47) throw new Error(`${path}: not a PNG`);
  let width = 0;
  let height = 0;
  let channels = 0;
  const data: Buffer[] = [];
  for (let at = 8; at < file.length; ) {
    const length = file.readUInt32BE(at);
    const type = file.toString("latin1", at + 4, at + 8);
    const body = file.subarray(at + 8, at + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const depth = body[8]!;
      channels = CHANNELS[body[9]!] ?? 0;
      if (depth !== 8 || channels === 0 || body[12] !== 0) throw new Error(`${path}: a PNG kind this reader does not know`);
    } else if (type === "IDAT") {
      data.push(body);
    } else if (type === "IEND") {
      break;
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const pixels = new Uint8Array(stride * height);
  for (let y = 0; y < height; y += 1) {
    const filter = raw[y * (stride + 1)]!;
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const out = y * stride;
    for (let x = 0; x < stride; x += 1) {
      const left = x >= channels ? pixels[out + x - channels]! : 0;
      const up = y > 0 ? pixels[out - stride + x]! : 0;
      const corner = y > 0 && x >= channels ? pixels[out - stride + x - channels]! : 0;
      let value = line[x]!;
      if (filter === 1) value += left;
      else if (filter === 2) value += up;
      else if (filter === 3) value += (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - corner;
        const [pa, pb, pc] = [Math.abs(p - left), Math.abs(p - up), Math.abs(p - corner)];
        value += pa <= pb && pa <= pc ? left : pb <= pc ? up : corner;
      }
      pixels[out + x] = value & 0xff;
    }
  }
  const rgb = new Uint8Array(width * height * 3);
  for (let i = 0; i < width * height; i += 1) {
    const grey = channels < 3;
    for (let c = 0; c < 3; c += 1) rgb[i * 3 + c] = pixels[i * channels + (grey ? 0 : c)]!;
  }
  return { width, height, rgb };
}

const linear = (value: number) => {
  const s = value / 255;
  return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
};
const LINEAR = Array.from({ length: 256 }, (_, v) => linear(v));

/** The relative luminance of the pixel at `index` (pixels, not bytes). */
export function luminance(picture: Picture, index: number): number {
  const at = index * 3;
  return 0.2126 * LINEAR[picture.rgb[at]!]! + 0.7152 * LINEAR[picture.rgb[at + 1]!]! + 0.0722 * LINEAR[picture.rgb[at + 2]!]!;
}

export function contrast(a: number, b: number): number {
  return (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05);
}

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/**
 * What the focus changed around an element: of the pixels of `box` grown by `grow` on each side (in
 * the pictures' pixels, clipped to them), how many differ between the two pictures at 3:1 or more, the
 * highest ratio seen, and the box's perimeter, the yardstick a 2 px outline of the box would fill twice.
 */
export function focusChange(focused: Picture, unfocused: Picture, box: Box, grow: number) {
  const left = Math.max(0, Math.floor(box.x - grow));
  const top = Math.max(0, Math.floor(box.y - grow));
  const right = Math.min(focused.width, Math.ceil(box.x + box.width + grow));
  const bottom = Math.min(focused.height, Math.ceil(box.y + box.height + grow));
  let strong = 0;
  let highest = 1;
  for (let y = top; y < bottom; y += 1) {
    for (let x = left; x < right; x += 1) {
      const i = y * focused.width + x;
      const ratio = contrast(luminance(focused, i), luminance(unfocused, i));
      if (ratio >= 3) strong += 1;
      if (ratio > highest) highest = ratio;
    }
  }
  const perimeter = 2 * (Math.min(right, box.x + box.width) - Math.max(left, box.x) + Math.min(bottom, box.y + box.height) - Math.max(top, box.y));
  return { strong, highest, perimeter: Math.max(0, Math.round(perimeter)) };
}

/**
 * How a mark (an icon) of colour `mark` (RGB and alpha, as its style gives it) stands out from what is
 * behind it in `box`: the ground is the box's pixel of median luminance (the box is mostly ground), the
 * mark's colour is laid over it, and the ratio is between the two. The mark's own pixels are not read:
 * a thin stroke's edges blend into the ground and would understate its colour.
 */
export function markContrast(picture: Picture, box: Box, mark: [number, number, number, number]): number {
  const ground: { at: number; l: number }[] = [];
  for (let y = Math.max(0, Math.floor(box.y)); y < Math.min(picture.height, Math.ceil(box.y + box.height)); y += 1) {
    for (let x = Math.max(0, Math.floor(box.x)); x < Math.min(picture.width, Math.ceil(box.x + box.width)); x += 1) {
      const at = y * picture.width + x;
      ground.push({ at, l: luminance(picture, at) });
    }
  }
  if (ground.length === 0) throw new Error("the box is outside the picture");
  ground.sort((a, b) => a.l - b.l);
  const middle = ground[Math.floor(ground.length / 2)]!;
  const [r, g, b, alpha] = mark;
  const laid = [r, g, b].map((value, c) => Math.round(alpha * value + (1 - alpha) * picture.rgb[middle.at * 3 + c]!));
  const markLuminance = luminance({ width: 1, height: 1, rgb: Uint8Array.from(laid) }, 0);
  return contrast(markLuminance, middle.l);
}
