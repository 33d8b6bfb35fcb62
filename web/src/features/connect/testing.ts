// A stand-in for the player store in Connect tests: the fields Connect reads
// and operations that record their calls (and change the state as the player would).

import { createStore } from "zustand/vanilla";
import type { Track } from "../../api/contracts";
import type { ConnectPlayerState } from "./playerAdapter";

export function fakeConnectPlayer(initial: Partial<ConnectPlayerState> = {}) {
  const calls: unknown[][] = [];
  const store = createStore<ConnectPlayerState>((set) => ({
    nowPlaying: null,
    isPlaying: false,
    progress: 0,
    duration: 0,
    volume: 0.8,
    isMuted: false,
    shuffle: "off",
    repeatMode: "off",
    queue: [],
    queueIndex: -1,
    context: { label: null },
    resume: () => {
      calls.push(["resume"]);
      set({ isPlaying: true });
    },
    pause: () => {
      calls.push(["pause"]);
      set({ isPlaying: false });
    },
    next: () => void calls.push(["next"]),
    previous: () => void calls.push(["previous"]),
    seek: (ms) => {
      calls.push(["seek", ms]);
      set({ progress: ms });
    },
    setVolume: (v) => void calls.push(["setVolume", v]),
    enqueueTracks: (tracks, source) => void calls.push(["enqueueTracks", tracks, source]),
    playTrack: (t: Track, options) => {
      calls.push(["playTrack", t, options]);
      set({ nowPlaying: t, isPlaying: true, progress: options?.startPositionMs ?? 0 });
    },
    ...initial,
  }));
  return { store, calls };
}
