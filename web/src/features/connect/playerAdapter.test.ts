import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Track } from "../../api/contracts";
import { connectTrackOf, createConnectPlayerAdapter, type ConnectPlayerState } from "./playerAdapter";
import { fakeConnectPlayer } from "./testing";

const track = (id: string, fields: Partial<Track> = {}): Track => ({
  id,
  title: "T",
  artists: [],
  albumId: "al",
  albumTitle: "Album",
  artworkUrl: null,
  durationMs: 1000,
  isExplicit: true,
  ...fields,
});

const player = (fields: Partial<ConnectPlayerState>) => fakeConnectPlayer(fields);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("connect player adapter", () => {
  it("cuts tracks to the Connect limits", () => {
    const long = track("x", {
      title: "t".repeat(400),
      artists: Array.from({ length: 12 }, (_, i) => ({ id: "i".repeat(301), name: `${i}`.padEnd(250, "n") })),
      artworkUrl: `https://a/${"x".repeat(2048)}`,
      durationMs: 12.6,
    });
    const cut = connectTrackOf(long);
    expect([cut.title.length, cut.artists.length, cut.artists[0]!.id.length, cut.artists[0]!.name.length, cut.artworkUrl, cut.durationMs]).toEqual([300, 10, 300, 200, null, 13]);
  });

  it("takes a snapshot: muted volume 0, the track's duration when the player has none, the next 25 entries", () => {
    const queue = Array.from({ length: 40 }, (_, i) => ({ track: track(`q${i}`) }));
    const { store } = player({ nowPlaying: track("q3"), queue, queueIndex: 3, isMuted: true, progress: -5, duration: 0, context: { label: "Mix" } });
    const snap = createConnectPlayerAdapter(store).snapshot();
    expect(snap).toMatchObject({ volume: 0, positionMs: 0, durationMs: 1000, contextLabel: "Mix" });
    expect(snap.queue.map((t) => t.id)).toEqual(queue.slice(4, 29).map((q) => q.track.id));
  });

  it("calls back on coarse changes and position jumps only", () => {
    let now = 0;
    const { store } = player({ nowPlaying: track("a"), isPlaying: true, progress: 0 });
    const seen = vi.fn();
    createConnectPlayerAdapter(store, () => now).subscribe(seen);
    now = 1000;
    store.setState({ progress: 1000 }); // steady play
    now = 2000;
    store.setState({ progress: 4500 }); // 2.5 s ahead: no jump
    expect(seen).not.toHaveBeenCalled();
    now = 3000;
    store.setState({ progress: 9000 }); // 4.5 s ahead: a jump
    store.setState({ volume: 0.1 });
    expect(seen).toHaveBeenCalledTimes(2);
  });

  it("maps commands onto the player; a take_over without play pauses 50 ms later", () => {
    const { store, calls } = player({});
    const adapter = createConnectPlayerAdapter(store);
    const ct = { id: "c1", title: "C", artists: [], artworkUrl: null, durationMs: 5 };
    adapter.execute({ kind: "queue_add", tracks: [ct] });
    adapter.execute({ kind: "take_over", track: ct, queue: [{ ...ct, id: "c2" }], positionMs: 700, play: false, contextLabel: "L" });
    expect(calls).toEqual([
      ["enqueueTracks", [expect.objectContaining({ id: "c1", albumId: null, albumTitle: null, isExplicit: false })], "user"],
      ["playTrack", expect.objectContaining({ id: "c1" }), { context: { type: "queue", id: "connect", label: "L" }, contextTracks: [expect.objectContaining({ id: "c1" }), expect.objectContaining({ id: "c2" })], startPositionMs: 700 }],
    ]);
    vi.advanceTimersByTime(50);
    expect(calls.at(-1)).toEqual(["pause"]);
  });
});
