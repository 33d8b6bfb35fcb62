import { describe, expect, it } from "vitest";
import { artworkHosts, isSourceAllowed, SOURCE_POLICY, type SourcePolicyTable } from "./sources";

describe("catalogue-source policy", () => {
  it.each([
    ["nodelink:soundcloud", "artwork", false],
    ["nodelink:lyrics", "lyrics", true],
    ["nodelink:spotify", "artwork", true],
    ["nodelink:youtube", "artwork", false],
    ["nodelink:unknown", "metadata", false],
    ["toString", "metadata", false],
  ] as const)("isSourceAllowed(%s, %s) is %s", (source, use, expected) => {
    expect(isSourceAllowed(source, use)).toBe(expected);
  });

  it("derives the artwork allow-list without YouTube and without duplicates", () => {
    const hosts = artworkHosts();
    expect(hosts).not.toContain("i.ytimg.com");
    expect(new Set(hosts).size).toBe(hosts.length);
    for (const domain of ["i.scdn.co", "mosaic.scdn.co", "m.media-amazon.com", "images-na.ssl-images-amazon.com"]) {
      expect(hosts.filter((h) => h === domain)).toHaveLength(1);
    }
  });

  it("gives an empty allow-list when no source may serve artwork", () => {
    const table: SourcePolicyTable = Object.fromEntries(
      Object.entries(SOURCE_POLICY).map(([key, entry]) => [
        key,
        { ...entry, uses: entry.uses.filter((use) => use !== "artwork") },
      ]),
    );
    expect(artworkHosts(table)).toEqual([]);
  });
});
