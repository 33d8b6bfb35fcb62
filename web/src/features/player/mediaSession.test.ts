import { describe, expect, it, vi } from "vitest";
import { startMediaSession, type MediaSessionLike } from "./mediaSession";
import { createPlayerStore } from "./store";
import { track } from "./testing";

function setup() {
  const store = createPlayerStore({ recommend: async () => [], storage: () => null, notice: () => {} });
  const handlers = new Map<string, ((details: { seekTime?: number }) => void) | null>();
  const positions: unknown[] = [];
  const session: MediaSessionLike = {
    metadata: "untouched",
    playbackState: "none",
    setActionHandler: (action, handler) => handlers.set(action, handler),
    setPositionState: (state) => positions.push(state),
  };
  const stop = startMediaSession(store, { session, makeMetadata: (init) => ({ ...init }) });
  return { store, session, handlers, positions, stop };
}

describe("browser media session", () => {
  it("shows the track, its artwork at 512 px and the position, and clears when nothing is loaded", () => {
    const { store, session, positions } = setup();
    expect(session.metadata).toBeNull();
    const song = { ...track("1", 200_000), artworkUrl: "https://img/x-50x50.jpg", albumTitle: null };
    store.getState().playTrack(song);
    expect(session.metadata).toMatchObject({ title: "Song 1", artist: "Artist", album: "" });
    expect((session.metadata as { artwork: { sizes: string }[] }).artwork).toEqual([
      expect.objectContaining({ sizes: "512x512" }),
    ]);
    expect(session.playbackState).toBe("playing");
    store.getState().reportStatus("playing");
    store.getState().reportProgress(250_000);
    expect(positions.at(-1)).toEqual({ duration: 200, position: 200, playbackRate: 1 });
    // Moving within the same second does not resend.
    const count = positions.length;
    store.getState().reportProgress(250_400);
    expect(positions).toHaveLength(count);
    store.setState({ nowPlaying: null });
    expect(session.metadata).toBeNull();
  });

  it("hands its actions to the store, ignores a seek without a time, and removes them on stop", () => {
    const { store, handlers, stop } = setup();
    store.getState().playTrack(track("1", 200_000), { contextTracks: [track("1", 200_000), track("2")] });
    const seek = vi.spyOn(store.getState(), "seek");
    handlers.get("pause")?.({});
    expect(store.getState().isPlaying).toBe(false);
    handlers.get("play")?.({});
    expect(store.getState().isPlaying).toBe(true);
    handlers.get("seekto")?.({});
    handlers.get("seekto")?.({ seekTime: 12.3456 });
    expect(store.getState().pendingSeekMs).toBe(12_346);
    handlers.get("nexttrack")?.({});
    expect(store.getState().nowPlaying?.id).toBe("quorvane:track:2");
    stop();
    expect([...handlers.values()].every((h) => h === null)).toBe(true);
    seek.mockRestore();
  });
});
