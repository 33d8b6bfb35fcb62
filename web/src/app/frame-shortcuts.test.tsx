import { afterEach, describe, expect, it } from "vitest";
import { playerStore } from "../features/player";
import { runShortcut } from "../features/shortcuts";
import { connectFrameShortcuts } from "./frame-shortcuts";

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
});
