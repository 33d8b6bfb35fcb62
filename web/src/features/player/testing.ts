// Fixtures shared by the player's tests.

import type { Track } from "../../api/contracts";

export function track(id: string, durationMs = 180_000, title = `Song ${id}`): Track {
  return {
    id: `quorvane:track:${id}`,
    title,
    artists: [{ id: "quorvane:artist:a", name: "Artist" }],
    albumId: null,
    albumTitle: null,
    artworkUrl: null,
    durationMs,
    isExplicit: false,
  };
}

/** A seeded uniform random source (mulberry32). */
export function seededRandom(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** A local storage kept in memory, optionally with values already in it. */
export function memoryStorage(values: Record<string, string> = {}): Storage {
  const map = new Map(Object.entries(values));
  return {
    get length() {
      return map.size;
    },
    clear: () => map.clear(),
    getItem: (key) => map.get(key) ?? null,
    key: (i) => [...map.keys()][i] ?? null,
    removeItem: (key) => void map.delete(key),
    setItem: (key, value) => void map.set(key, String(value)),
  };
}
