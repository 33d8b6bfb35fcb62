import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { failure, type Result } from "../api/client";
import * as api from "../api/endpoints";
import { useUIStore } from "../components/ui-store";
import { isTrackLiked, resetLikesForTests, setLiked } from "../features/library/likes";
import { playerStore } from "../features/player";
import { runShortcut } from "../features/shortcuts";
import { connectFrameShortcuts } from "./frame-shortcuts";

vi.mock("../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api/endpoints")>()),
  fetchLikedMap: vi.fn(),
  toggleLike: vi.fn(),
}));
const mocked = vi.mocked(api);

const song = {
  id: "quorvane:track:1",
  title: "Song",
  artists: [{ id: "quorvane:artist:a", name: "A" }],
  albumId: null,
  albumTitle: null,
  artworkUrl: null,
  durationMs: 200_000,
  isExplicit: false,
};

describe("the frame's shortcuts", () => {
  let disconnect: (() => void) | null = null;
  beforeEach(() => {
    vi.clearAllMocks();
    resetLikesForTests();
    useUIStore.setState({ toast: null });
  });
  afterEach(() => {
    disconnect?.();
    playerStore.setState({ nowPlaying: null, queue: [], queueIndex: -1, isPlaying: false, volume: 0.8, isMuted: false });
  });

  it("reach the page's player", () => {
    disconnect = connectFrameShortcuts();
    const state = () => playerStore.getState();
    state().playTrack(song);
    state().reportStatus("playing");
    runShortcut("toggle", () => {});
    expect(state().isPlaying).toBe(false);
    runShortcut("volumeDown", () => {});
    expect(state().volume).toBeCloseTo(0.7);
    runShortcut("shuffle", () => {});
    expect(state().shuffle).toBe("normal");
    disconnect();
    disconnect = null;
    runShortcut("volumeDown", () => {});
    expect(state().volume).toBeCloseTo(0.7);
  });

  describe("the like of the playing song", () => {
    const lookedUp = (liked: boolean): Result<{ liked: Record<string, boolean> }> => ({ ok: true, value: { liked: { [song.id]: liked } } });
    const lookUpFailed: Result<{ liked: Record<string, boolean> }> = {
      ok: false,
      failure: failure("network", "Connection lost. Check your network and try again.", null),
    };

    // [case, the state known before the press, the look-up's answer, the mark while the like runs, the toast]
    it.each([
      ["known not liked: likes at once", false, null, true, ["Added to Liked Songs", "success"]],
      ["known liked: un-likes at once", true, null, false, ["Removed from Liked Songs", "success"]],
      ["not known yet, liked: looked up, then un-liked", undefined, lookedUp(true), false, ["Removed from Liked Songs", "success"]],
      ["not known yet, not liked: looked up, then liked", undefined, lookedUp(false), true, ["Added to Liked Songs", "success"]],
    ] as const)("%s", async (_case, known, lookUp, shown, toast) => {
      if (known !== undefined) setLiked(song.id, known);
      if (lookUp) mocked.fetchLikedMap.mockResolvedValue(lookUp);
      let answer!: (result: Result<{ isLiked: boolean }>) => void;
      mocked.toggleLike.mockReturnValue(new Promise((resolve) => (answer = resolve)));
      disconnect = connectFrameShortcuts();
      playerStore.getState().playTrack(song);

      runShortcut("like", () => {});
      await vi.waitFor(() => expect(mocked.toggleLike).toHaveBeenCalledTimes(1));
      // The service's like flips what it holds: the mark flips the state it holds too.
      expect(mocked.fetchLikedMap).toHaveBeenCalledTimes(lookUp ? 1 : 0);
      expect(isTrackLiked(song.id)).toBe(shown);
      answer({ ok: true, value: { isLiked: shown } });
      await vi.waitFor(() => expect(useUIStore.getState().toast).toMatchObject({ message: toast[0], variant: toast[1] }));
      expect(isTrackLiked(song.id)).toBe(shown);
    });

    it("sends no like when the look-up of a state not known yet fails, and says so", async () => {
      mocked.fetchLikedMap.mockResolvedValue(lookUpFailed);
      disconnect = connectFrameShortcuts();
      playerStore.getState().playTrack(song);

      runShortcut("like", () => {});
      await vi.waitFor(() =>
        expect(useUIStore.getState().toast).toMatchObject({ message: "Could not update Liked Songs.", variant: "error" }),
      );
      expect(mocked.fetchLikedMap).toHaveBeenCalledTimes(1);
      expect(mocked.toggleLike).not.toHaveBeenCalled();
      expect(isTrackLiked(song.id)).toBeUndefined();
    });
  });
});
