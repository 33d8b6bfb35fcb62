import { describe, expect, it, vi } from "vitest";
import { POSITION_JUMP_MS, startMediaSession, type MediaSessionLike, type SessionPage } from "./mediaSession";
import { createPlayerStore } from "./store";
import { track } from "./testing";

/** A page whose visibility the test sets, telling its listeners as the document does. */
function fakePage(): SessionPage & { show(visible: boolean): void } {
  const listeners = new Set<() => void>();
  const page = {
    visibilityState: "visible",
    addEventListener: (_name: "visibilitychange", listener: () => void) => listeners.add(listener),
    removeEventListener: (_name: "visibilitychange", listener: () => void) => listeners.delete(listener),
    show(visible: boolean) {
      page.visibilityState = visible ? "visible" : "hidden";
      for (const listener of [...listeners]) listener();
    },
  };
  return page;
}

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

  describe("position state while the page is hidden", () => {
    function playing() {
      const store = createPlayerStore({ recommend: async () => [], storage: () => null, notice: () => {} });
      const positions: { position: number; duration: number }[] = [];
      const session: MediaSessionLike = {
        metadata: null,
        playbackState: "none",
        setActionHandler: () => {},
        setPositionState: (state) => positions.push(state),
      };
      const page = fakePage();
      let clock = 0;
      const stop = startMediaSession(store, { session, makeMetadata: (init) => init, page, now: () => clock });
      store.getState().playTrack(track("1", 200_000), { contextTracks: [track("1", 200_000), track("2", 180_000)] });
      store.getState().reportStatus("playing");
      store.getState().reportDuration(200_000);
      /** Plays on for `ms`, the element telling its time every 250 ms. */
      const play = (ms: number) => {
        for (let step = 0; step < ms / 250; step += 1) {
          clock += 250;
          store.getState().reportProgress(store.getState().progress + 250);
        }
      };
      return { store, session, page, positions, play, stop, advance: (ms: number) => (clock += ms) };
    }
    const last = (positions: { position: number }[]) => positions.at(-1)?.position;

    it("is sent each second while seen, and while hidden only when the browser's own reckoning no longer holds", () => {
      const { page, positions, play } = playing();
      play(3000);
      const seen = positions.length;
      page.show(false);
      play(10_000);
      expect(positions).toHaveLength(seen);
      page.show(true);
      // Shown again, the position is right at once, and follows each second as before.
      expect(last(positions)).toBe(13);
      play(2000);
      expect(last(positions)).toBe(15);
    });

    it.each([
      ["a seek", (s: ReturnType<typeof playing>) => s.store.getState().seek(90_000), 90],
      ["a pause", (s: ReturnType<typeof playing>) => s.store.getState().pause(), 5],
      ["the next track", (s: ReturnType<typeof playing>) => s.store.getState().next(), 0],
      // A stall: the time stood still while the clock went on, then plays on from there.
      [
        "a position that fell behind",
        (s: ReturnType<typeof playing>) => {
          s.advance(POSITION_JUMP_MS + 500);
          s.play(1000);
        },
        6,
      ],
    ])("is sent at once while hidden after %s", (_name, change, position) => {
      const setup = playing();
      setup.play(2000);
      setup.page.show(false);
      setup.play(3000);
      const before = setup.positions.length;
      change(setup);
      expect(setup.positions.length).toBeGreaterThan(before);
      expect(last(setup.positions)).toBe(position);
    });

    it("stops following the page on stop", () => {
      const { page, positions, play, stop } = playing();
      play(1000);
      stop();
      const count = positions.length;
      page.show(false);
      page.show(true);
      play(3000);
      expect(positions).toHaveLength(count);
    });
  });
});
