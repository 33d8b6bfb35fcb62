// The dark colour behind a collection's header: a fixed pick from its id, then
// (when the artwork can be read) the artwork's darkened average colour.

export const TINTS = [
  "#5b3f8f",
  "#1f5f57",
  "#7a3b52",
  "#2f4f7a",
  "#6b4a2f",
  "#3f5a2f",
  "#4a3f75",
  "#7a5230",
  "#2f5f6b",
  "#6b3550",
] as const;

export const FALLBACK_TINT = "#3f3f46";

/** One of the ten tints by the 32-bit FNV-1a hash of the text's UTF-16 code units; "#3f3f46" for "". */
export function entityTint(text: string): string {
  if (text === "") return FALLBACK_TINT;
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return TINTS[hash % TINTS.length] as string;
}

/** A "#rrggbb" tint as the "r g b" triple the style sheet draws bands with (rgb(var(--qvn-header-tint) / alpha)). */
export function tintTriple(tint: string): string {
  const value = Number.parseInt(tint.slice(1), 16);
  return `${(value >> 16) & 255} ${(value >> 8) & 255} ${value & 255}`;
}

const hex = (value: number) => value.toString(16).padStart(2, "0");

/**
 * The tint of RGBA pixel data: the average red, green and blue of every fifth
 * pixel starting with the fifth (integer parts), each times 0.7 rounded down.
 */
export function averageTint(pixels: ArrayLike<number>): string {
  let red = 0;
  let green = 0;
  let blue = 0;
  let count = 0;
  for (let offset = 4 * 4; offset + 2 < pixels.length; offset += 5 * 4) {
    red += pixels[offset] ?? 0;
    green += pixels[offset + 1] ?? 0;
    blue += pixels[offset + 2] ?? 0;
    count += 1;
  }
  if (count === 0) return FALLBACK_TINT;
  const channel = (sum: number) => hex(Math.floor(Math.floor(sum / count) * 0.7));
  return `#${channel(red)}${channel(green)}${channel(blue)}`;
}
