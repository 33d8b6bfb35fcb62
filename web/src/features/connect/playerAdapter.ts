// The narrow view of the player that Connect reads and drives.

import type { Track } from "../../api/contracts";
import {
  playerTrackOf,
  QUEUE_CAP,
  type ConnectCommand,
  type ConnectSnapshot,
  type ConnectTrack,
} from "./records";

/** The fields and operations of the player store that Connect uses. */
export interface ConnectPlayerState {
  nowPlaying: Track | null;
  isPlaying: boolean;
  progress: number;
  duration: number;
  volume: number;
  isMuted: boolean;
  shuffle: "off" | "normal" | "smart";
  repeatMode: "off" | "context" | "track";
  queue: readonly { track: Track }[];
  queueIndex: number;
  context: { label: string | null };
  resume(): void;
  pause(): void;
  next(): void;
  previous(): void;
  seek(positionMs: number): void;
  setVolume(volume: number): void;
  enqueueTracks(tracks: readonly Track[], source?: string): void;
  playTrack(
    track: Track,
    options?: {
      context?: { type: "queue"; id: string | null; label: string | null };
      contextTracks?: readonly Track[];
      startPositionMs?: number;
    },
  ): void;
}

export interface ConnectPlayerStore {
  getState(): ConnectPlayerState;
  subscribe(listener: (state: ConnectPlayerState, previous: ConnectPlayerState) => void): () => void;
}

export interface ConnectPlayerAdapter {
  snapshot(): ConnectSnapshot;
  subscribe(callback: () => void): () => void;
  execute(command: ConnectCommand): void;
}

/** A position jump further than this from the extrapolated one counts as a change. */
export const JUMP_MS = 3000;
const PAUSE_AFTER_TAKE_OVER_MS = 50;

const atLeastZero = (value: number) => Math.max(0, Math.round(Number.isFinite(value) ? value : 0));

/** A player track cut to the Connect limits. */
export function connectTrackOf(track: Track): ConnectTrack {
  return {
    id: track.id,
    title: [...track.title].slice(0, 300).join(""),
    artists: track.artists.slice(0, 10).map((a) => ({
      id: [...a.id].slice(0, 300).join(""),
      name: [...a.name].slice(0, 200).join(""),
    })),
    artworkUrl: track.artworkUrl !== null && track.artworkUrl.length > 2048 ? null : track.artworkUrl,
    durationMs: atLeastZero(track.durationMs),
    albumTitle: track.albumTitle,
  };
}

function coarseKey(s: ConnectPlayerState): string {
  return [
    s.nowPlaying?.id ?? "",
    s.isPlaying,
    s.volume,
    s.isMuted,
    s.shuffle,
    s.repeatMode,
    s.queueIndex,
    s.queue.length,
    s.context.label,
  ].join("|");
}

export function createConnectPlayerAdapter(store: ConnectPlayerStore, now: () => number = Date.now): ConnectPlayerAdapter {
  return {
    snapshot() {
      const s = store.getState();
      const track = s.nowPlaying;
      return {
        track: track ? connectTrackOf(track) : null,
        isPlaying: s.isPlaying,
        positionMs: atLeastZero(s.progress),
        durationMs: atLeastZero(s.duration > 0 ? s.duration : (track?.durationMs ?? 0)),
        volume: s.isMuted ? 0 : Math.min(1, Math.max(0, s.volume)),
        shuffle: s.shuffle,
        repeat: s.repeatMode,
        queue: s.queue.slice(s.queueIndex + 1, s.queueIndex + 1 + QUEUE_CAP).map((item) => connectTrackOf(item.track)),
        contextLabel: s.context.label,
      };
    },
    subscribe(callback) {
      let key = coarseKey(store.getState());
      let lastProgress = store.getState().progress;
      let lastAt = now();
      return store.subscribe((state, previous) => {
        const at = now();
        const expected = lastProgress + (previous.isPlaying ? at - lastAt : 0);
        const jumped = Math.abs(state.progress - expected) > JUMP_MS;
        lastProgress = state.progress;
        lastAt = at;
        const nextKey = coarseKey(state);
        if (nextKey !== key || jumped) {
          key = nextKey;
          callback();
        }
      });
    },
    execute(command) {
      const s = store.getState();
      switch (command.kind) {
        case "play":
          return s.resume();
        case "pause":
          return s.pause();
        case "next":
          return s.next();
        case "previous":
          return s.previous();
        case "seek":
          return s.seek(command.positionMs);
        case "set_volume":
          return s.setVolume(command.volume);
        case "queue_add":
          return s.enqueueTracks(command.tracks.map(playerTrackOf), "user");
        case "take_over": {
          const track = playerTrackOf(command.track);
          s.playTrack(track, {
            context: { type: "queue", id: "connect", label: command.contextLabel },
            contextTracks: [track, ...command.queue.map(playerTrackOf)],
            startPositionMs: command.positionMs,
          });
          if (!command.play) setTimeout(() => store.getState().pause(), PAUSE_AFTER_TAKE_OVER_MS);
          return;
        }
      }
    },
  };
}
