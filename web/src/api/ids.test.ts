import { describe, expect, it } from "vitest";
import { entityPath, isStationContext } from "./ids";

describe("isStationContext", () => {
  it.each([
    [{ type: "radio", id: "3f2b6c1e-8a4d-4c2e-9b1a-0d5e6f7a8b9c" }, true],
    [{ type: "radio", id: "genre:pop" }, false],
    [{ type: "radio", id: null }, false],
    [{ type: "playlist", id: "3f2b6c1e-8a4d-4c2e-9b1a-0d5e6f7a8b9c" }, false],
  ])("%j is a station: %s", (context, expected) => {
    expect(isStationContext(context)).toBe(expected);
  });
});

describe("entityPath", () => {
  it.each([
    ["artist", "quorvane:artist:qa1", "/artist/qa1"],
    ["track", "jiosaavn:track:Zq a/b?c#d%e&f+g", "/track/Zq%20a%2Fb%3Fc%23d%25e%26f%2Bg"],
    ["playlist", "zq-odd playlist/id?#%&+", "/playlist/zq-odd%20playlist%2Fid%3F%23%25%26%2B"],
    ["album", "..", "/album/%2E%2E"],
    ["album", "a..b", "/album/a..b"],
  ] as const)("%s %s is %s", (kind, id, path) => {
    expect(entityPath(kind, id)).toBe(path);
  });
});
