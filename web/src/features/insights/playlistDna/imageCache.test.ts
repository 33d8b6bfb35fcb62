import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

// A fresh module each time: the cache lives as long as the page.
async function freshCache() {
  vi.resetModules();
  return import("./imageCache");
}

describe("song map cover cache", () => {
  let made: string[];

  beforeEach(() => {
    made = [];
    // An image that records each fetch its address starts, and never finishes loading.
    vi.stubGlobal(
      "Image",
      class {
        complete = false;
        naturalWidth = 0;
        decoding = "auto";
        addEventListener() {}
        set src(url: string) {
          made.push(url);
        }
      },
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  const url = (n: number) => `https://images.test/cover-${n}.webp`;

  it.each([
    { name: "a cover asked again is not fetched again", asks: [0, 1, 0, 1], fetched: [0, 1] },
    {
      name: "past the limit the least recently asked cover goes first",
      asks: [...Array.from({ length: 65 }, (_, n) => n), 0],
      fetched: [...Array.from({ length: 65 }, (_, n) => n), 0],
    },
    {
      name: "a cover asked for recently stays while older ones go",
      asks: [...Array.from({ length: 64 }, (_, n) => n), 0, 64, 0, 1],
      fetched: [...Array.from({ length: 65 }, (_, n) => n), 1],
    },
  ])("$name", async ({ asks, fetched }) => {
    const { cachedImage, MAX_CACHED_COVERS } = await freshCache();
    expect(MAX_CACHED_COVERS).toBe(64);
    for (const n of asks) cachedImage(url(n));
    expect(made).toEqual(fetched.map(url));
  });

  it("a map that opens a thousand playlists keeps at most the limit", async () => {
    const { cachedImage, MAX_CACHED_COVERS } = await freshCache();
    for (let n = 0; n < 1000; n++) cachedImage(url(n));
    made = [];
    for (let n = 1000 - MAX_CACHED_COVERS; n < 1000; n++) cachedImage(url(n));
    expect(made).toEqual([]);
    cachedImage(url(1000 - MAX_CACHED_COVERS - 1));
    expect(made).toHaveLength(1);
  });
});
