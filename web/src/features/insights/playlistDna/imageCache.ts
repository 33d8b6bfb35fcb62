// Covers for the song map, fetched once per address for as long as the client
// runs. Painting never waits: an image counts only once it has fully loaded,
// and whoever is listening is told when one arrives so it can paint again.

const images = new Map<string, HTMLImageElement>();
const listeners = new Set<() => void>();

function isReady(image: HTMLImageElement): boolean {
  return image.complete && image.naturalWidth > 0;
}

/** The image at `url` when it is ready; the first ask starts loading it. */
export function cachedImage(url: string): HTMLImageElement | null {
  let image = images.get(url);
  if (!image) {
    image = new Image();
    image.decoding = "async";
    image.addEventListener("load", () => listeners.forEach((listener) => listener()), { once: true });
    image.src = url;
    images.set(url, image);
  }
  return isReady(image) ? image : null;
}

/** Calls `listener` whenever a cached image finishes loading. */
export function onImageReady(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
