// Covers for the song map, fetched once per address and kept while they are
// among the most recently asked for. Painting never waits: an image counts
// only once it has fully loaded, and whoever is listening is told when one
// arrives so it can paint again.

/**
 * How many covers stay cached: a map draws at most a few dozen, and a long
 * session that opens the map of playlist after playlist lets the oldest go.
 */
export const MAX_CACHED_COVERS = 64;

// In order of last use, the oldest first.
const images = new Map<string, HTMLImageElement>();
const listeners = new Set<() => void>();

function isReady(image: HTMLImageElement): boolean {
  return image.complete && image.naturalWidth > 0;
}

/** The image at `url` when it is ready; the first ask starts loading it. */
export function cachedImage(url: string): HTMLImageElement | null {
  let image = images.get(url);
  if (image) {
    images.delete(url);
  } else {
    image = new Image();
    image.decoding = "async";
    image.addEventListener("load", () => listeners.forEach((listener) => listener()), { once: true });
    image.src = url;
  }
  images.set(url, image);
  for (const oldest of images.keys()) {
    if (images.size <= MAX_CACHED_COVERS) break;
    images.delete(oldest);
  }
  return isReady(image) ? image : null;
}

/** Calls `listener` whenever a cached image finishes loading. */
export function onImageReady(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
