import { beforeEach, describe, expect, it, vi } from "vitest";
import { queryClient } from "../../query/client";
import { clearResolvedTracks, getPlayableTracksAction, type TrackLookups } from "./resolve";
import { fakeTrack } from "../../test/fakes";

const track = (id: string) => fakeTrack(id);

function lookups(missing: readonly string[] = []): TrackLookups & { songs: ReturnType<typeof vi.fn>; detail: ReturnType<typeof vi.fn> } {
  return {
    songs: vi.fn(async () => true),
    detail: vi.fn(async (id: string) => (missing.includes(id) ? null : track(id))),
  };
}

beforeEach(() => clearResolvedTracks());

describe("room tracks", () => {
  it("a resolved track is looked up once; one not found is asked for again", async () => {
    const first = lookups(["b"]);
    expect([...(await getPlayableTracksAction(["a", "b"], first)).keys()]).toEqual(["a"]);
    const second = lookups();
    expect([...(await getPlayableTracksAction(["a", "b"], second)).keys()]).toEqual(["a", "b"]);
    expect(second.songs).toHaveBeenCalledWith(["b"]);
    expect(second.detail).toHaveBeenCalledTimes(1);
  });

  it("the tracks go with the page's cache (a sign-out or another user)", async () => {
    await getPlayableTracksAction(["a"], lookups());
    queryClient.clear();
    const again = lookups();
    await getPlayableTracksAction(["a"], again);
    expect(again.detail).toHaveBeenCalledWith("a");
  });
});
