// The live-channel binder: restores the active Jam at start, keeps one room
// channel for the bound room, seeds a host's room with its playback, sends the
// player's state after each burst of changes, resolves the room's tracks, and
// lets go of a room that shut the user out once the service no longer names
// it. It renders nothing.

import { useEffect, useRef } from "react";
import { useQuery, useQueryClient, type QueryClient } from "@tanstack/react-query";
import type { Track } from "../../api/contracts";
import { requestJamTicket } from "../../api/endpoints";
import { bareTrackId, bindingFromSeed, type JamBinding } from "../../api/jam-binding";
import { openTicketSocket, type Frame, type RealtimeSocket } from "../../api/realtime";
import { activeJamQuery, invalidateJamSummary } from "../../query/queries";
import { createJamChannel, type RoomErrorCode } from "./channel";
import { getPlayableTrackAction, getPlayableTracksAction, serviceLookups, type TrackLookups } from "./resolve";

export const SYNC_DELAY_MS = 200;

/** The player's side that the binder reads and drives. */
export interface JamSyncPlayer {
  store: {
    getState(): { jam: JamBinding | null; nowPlaying: Track | null; queue: readonly { track: Track }[] };
    subscribe(listener: () => void): () => void;
  };
  binding: {
    bindJam(binding: JamBinding): void;
    applyJamState(binding: JamBinding): void;
    applyRemoteTrack(track: Track): void;
    applyRemoteQueue(tracks: readonly Track[], queueIndex: number): void;
    applyJamDisconnected(): void;
    leaveJam(): void;
    setClockOffset(ms: number): void;
    registerJamTransport(send: (command: Frame) => void): () => void;
    syncJamSession(seeding?: boolean): void;
    playerSignature(): string;
    showRoomError(code: RoomErrorCode, retryAfterSeconds: number | null): void;
  };
}

export interface JamSyncProps {
  player: JamSyncPlayer;
  /** Started on mount, stopped on unmount (the listening-activity reporter). */
  onMount?: () => () => void;
  /** Replaces the ticket and socket (tests). */
  connect?: () => Promise<RealtimeSocket>;
  lookups?: TrackLookups;
  now?: () => number;
  random?: () => number;
}

/** Opens a room socket: a ticket, then the socket on its URL; a failed ticket throws its message. */
export function connectRoom(): Promise<RealtimeSocket> {
  return openTicketSocket({ requestTicket: () => requestJamTicket(), failureText: (failure) => failure.message });
}

/**
 * After the room refused the user for good (ended, removed, signed out): the
 * service is asked again which Jam the user is in. Only when it names no Jam
 * or another one does the player let go of the room; a failed answer, or one
 * naming this room still, keeps the binding as it is, disconnected.
 */
async function settleRefusedRoom(sessionId: string, { store, binding }: JamSyncPlayer, client: QueryClient): Promise<void> {
  let jam: { sessionId: string } | null;
  try {
    ({ jam } = await client.fetchQuery({ ...activeJamQuery(), staleTime: 0, retry: false }));
  } catch {
    return;
  }
  if (jam?.sessionId === sessionId) return;
  // Left, or bound to another room, in the meantime: that binding stays.
  if (store.getState().jam?.sessionId === sessionId) binding.leaveJam();
  void invalidateJamSummary(client);
}

/** The binding's room key: a new channel for another room, role or playback mode. */
function roomKey(jam: JamBinding | null): string | null {
  return jam === null ? null : JSON.stringify([jam.sessionId, jam.role ?? "guest", jam.playbackMode ?? "local"]);
}

export function JamSync({ player, onMount, connect = connectRoom, lookups = serviceLookups, now = Date.now, random = Math.random }: JamSyncProps) {
  const { store, binding } = player;
  const client = useQueryClient();
  const active = useQuery({ ...activeJamQuery(), retry: false });
  const seed = active.data?.jam ?? null;

  useEffect(() => onMount?.(), [onMount]);

  // The active Jam found at start binds the player.
  useEffect(() => {
    if (seed !== null) binding.bindJam(bindingFromSeed(seed, now()));
  }, [seed, binding, now]);

  // One channel per bound room, role and playback mode.
  const keyRef = useRef<string | null>(null);
  const channelRef = useRef<{ dispose(): void } | null>(null);
  useEffect(() => {
    const teardown = () => {
      channelRef.current?.dispose();
      channelRef.current = null;
      keyRef.current = null;
    };
    const follow = () => {
      const jam = store.getState().jam;
      const key = roomKey(jam);
      if (key === keyRef.current) return;
      teardown();
      if (jam === null || key === null) return;
      keyRef.current = key;
      // A channel closes by itself only when the room refuses the user; one disposed here no longer counts.
      let current = true;
      const channel = createJamChannel({
        connect,
        jamSessionId: jam.sessionId,
        role: jam.role ?? "guest",
        playbackMode: jam.playbackMode ?? "local",
        now,
        random,
        handlers: {
          applyJamState: (b) => binding.applyJamState(b),
          applyJamDisconnected: () => binding.applyJamDisconnected(),
          setClockOffset: (ms) => binding.setClockOffset(ms),
          reportError: (code, seconds) => binding.showRoomError(code, seconds),
          readBinding: () => store.getState().jam,
          onPhaseChange: (phase) => {
            if (phase === "closed" || phase === "reconnecting") binding.applyJamDisconnected();
            if (phase === "closed" && current) void settleRefusedRoom(jam.sessionId, { store, binding }, client);
          },
        },
      });
      const removeTransport = binding.registerJamTransport((command) => channel.send(command));
      channelRef.current = {
        dispose: () => {
          current = false;
          removeTransport();
          channel.dispose();
        },
      };
    };
    follow();
    const unsubscribe = store.subscribe(follow);
    return () => {
      unsubscribe();
      teardown();
    };
  }, [store, binding, client, connect, now, random]);

  // Host seeding, and the whole-state sync 200 ms after the last change while connected.
  useEffect(() => {
    const seeded = new Set<string>();
    let wasConnected = false;
    let lastSignature = binding.playerSignature();
    let timer: ReturnType<typeof setTimeout> | null = null;
    const onChange = () => {
      const state = store.getState();
      const jam = state.jam;
      const connected = jam !== null && jam.connected;
      if (connected && !wasConnected && jam.role === "host" && !seeded.has(jam.sessionId) && (state.nowPlaying !== null || state.queue.length > 0)) {
        seeded.add(jam.sessionId);
        // After the room's state has been applied: inside that apply nothing is sent.
        queueMicrotask(() => binding.syncJamSession(true));
      }
      wasConnected = connected;
      const signature = binding.playerSignature();
      if (signature === lastSignature) return;
      lastSignature = signature;
      if (!connected) return;
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => {
        timer = null;
        binding.syncJamSession();
      }, SYNC_DELAY_MS);
    };
    const unsubscribe = store.subscribe(onChange);
    return () => {
      unsubscribe();
      if (timer !== null) clearTimeout(timer);
    };
  }, [store, binding]);

  // The room's queue and track become player tracks.
  useEffect(() => {
    let queueKey = "";
    let trackKey: string | null = null;
    const onChange = () => {
      const jam = store.getState().jam;
      const nextQueueKey = jam === null || jam.queue.length === 0 ? "" : JSON.stringify([jam.queue, jam.queueIndex]);
      if (nextQueueKey !== queueKey) {
        queueKey = nextQueueKey;
        if (jam !== null && nextQueueKey !== "") void resolveQueue(jam.queue, jam.queueIndex, nextQueueKey);
      }
      const nextTrack = jam?.trackId ?? null;
      if (nextTrack !== trackKey) {
        trackKey = nextTrack;
        const hasQueue = jam !== null && jam.queueIndex >= 0 && jam.queueIndex < jam.queue.length;
        const playing = store.getState().nowPlaying;
        if (nextTrack !== null && !hasQueue && (playing === null || bareTrackId(playing.id) !== bareTrackId(nextTrack))) void resolveTrack(nextTrack);
      }
    };
    const resolveQueue = async (ids: readonly string[], index: number, key: string) => {
      const resolved = await getPlayableTracksAction(ids, lookups);
      const jam = store.getState().jam;
      if (jam === null || JSON.stringify([jam.queue, jam.queueIndex]) !== key) return;
      const local = new Map(store.getState().queue.map((item) => [bareTrackId(item.track.id), item.track]));
      const tracks: Track[] = [];
      let queueIndex = index;
      ids.forEach((id, i) => {
        const track = resolved.get(bareTrackId(id)) ?? local.get(bareTrackId(id));
        if (track) tracks.push(track);
        else if (i < index) queueIndex -= 1;
      });
      if (tracks.length > 0) binding.applyRemoteQueue(tracks, queueIndex);
    };
    const resolveTrack = async (id: string) => {
      const track = await getPlayableTrackAction(id, lookups);
      if (track !== null && store.getState().jam?.trackId === id) binding.applyRemoteTrack(track);
    };
    onChange();
    return store.subscribe(onChange);
  }, [store, binding, lookups]);

  // Back on screen: the present binding is applied again to correct the position.
  useEffect(() => {
    const visible = () => {
      const jam = store.getState().jam;
      if (document.visibilityState === "visible" && jam !== null && jam.connected) binding.applyJamState({ ...jam });
    };
    document.addEventListener("visibilitychange", visible);
    return () => document.removeEventListener("visibilitychange", visible);
  }, [store, binding]);

  return null;
}
