// The Connect protocol on the socket loop: hello and registration, the device
// list, state reports, commands, transfer and the account notices.

import { createStore, type StoreApi } from "zustand/vanilla";
import type { Frame, RealtimeSocket } from "../../api/realtime";
import { cid } from "./device";
import type { ConnectPlayerAdapter } from "./playerAdapter";
import {
  Devices,
  FriendNowPlaying,
  PlaylistChange,
  Registered,
  RemoteCommand,
  type ConnectCommand,
  type ConnectDevice,
  type ConnectSnapshot,
  type DeviceHello,
} from "./records";
import { createConnectSocket, type ConnectPhase } from "./socket";

export interface ConnectUiState {
  phase: ConnectPhase;
  userId: string | null;
  deviceId: string | null;
  devices: ConnectDevice[];
  clockOffsetMs: number;
}

export const INITIAL_CONNECT_STATE: Readonly<ConnectUiState> = Object.freeze({
  phase: "idle",
  userId: null,
  deviceId: null,
  devices: [],
  clockOffsetMs: 0,
});

/**
 * How a transfer ended: sent (the source paused), nothing to move, or a device it needed could not
 * be told (the target, or the playing device when playback comes here); then nothing changed.
 */
export type TransferOutcome = "moved" | "nothing" | "unreachable";

export interface ConnectClient {
  store: StoreApi<ConnectUiState>;
  /** Runs or sends a command; whether it was run here or written to the socket. */
  command(targetDeviceId: string, command: ConnectCommand): boolean;
  transfer(targetDeviceId: string, play?: boolean): TransferOutcome;
  readonly activeDevice: ConnectDevice | null;
  onPlaylistChanged(listener: (change: PlaylistChange) => void): () => void;
  onFriendActivity(listener: (userId: string) => void): () => void;
  refresh(): void;
  wake(): void;
  dispose(): void;
}

export interface ConnectClientOptions {
  connect: () => Promise<RealtimeSocket>;
  device: DeviceHello;
  player: ConnectPlayerAdapter;
  now?: () => number;
  random?: () => number;
  heartbeatMs?: number;
}

export const CHANGE_CHECK_MS = 350;
export const REPORT_INTERVAL_MS = 20_000;
export const AFTER_REMOTE_COMMAND_MS = 600;
export const AFTER_LOCAL_COMMAND_MS = 400;
const DRIFT_MS = 3000;

function reportKey(s: ConnectSnapshot): string {
  return JSON.stringify([
    s.track?.id ?? null,
    s.isPlaying,
    Math.round(s.volume * 100),
    s.shuffle,
    s.repeat,
    s.queue.map((t) => t.id),
    s.contextLabel,
  ]);
}

export function createConnectClient(options: ConnectClientOptions): ConnectClient {
  const now = options.now ?? Date.now;
  const { player, device } = options;
  const store = createStore<ConnectUiState>(() => ({ ...INITIAL_CONNECT_STATE, devices: [] }));
  const playlistListeners = new Set<(change: PlaylistChange) => void>();
  const friendListeners = new Set<(userId: string) => void>();
  const timers = new Set<ReturnType<typeof setTimeout>>();
  let changeTimer: ReturnType<typeof setTimeout> | null = null;
  let disposed = false;

  let lastKey: string | null = null;
  let lastPosition = 0;
  let lastReportAt = 0;

  function later(ms: number, run: () => void): void {
    if (disposed) return;
    const timer = setTimeout(() => {
      timers.delete(timer);
      run();
    }, ms);
    timers.add(timer);
  }

  function check(force: boolean): void {
    if (disposed || store.getState().deviceId === null) return;
    const snap = player.snapshot();
    const key = reportKey(snap);
    const at = now();
    const drift = Math.abs(snap.positionMs - lastPosition - (snap.isPlaying ? at - lastReportAt : 0)) > DRIFT_MS;
    if (!force && key === lastKey && !drift && (!snap.isPlaying || at - lastReportAt < REPORT_INTERVAL_MS)) return;
    const sent = socket.send({ type: "CONNECT_STATE", cid: cid(now), state: { ...snap, reportedAtMs: at } });
    if (!sent) return;
    lastKey = key;
    lastPosition = snap.positionMs;
    lastReportAt = at;
  }

  function onMessage(frame: Frame): void {
    switch (frame.type) {
      case "HELLO": {
        const patch: Partial<ConnectUiState> = { clockOffsetMs: socket.clockOffsetMs };
        if (typeof frame.userId === "string") patch.userId = frame.userId;
        store.setState(patch);
        return;
      }
      case "CONNECT_REGISTERED": {
        const parsed = Registered.safeParse(frame);
        if (!parsed.success) return;
        store.setState({ deviceId: parsed.data.deviceId });
        check(true);
        return;
      }
      case "CONNECT_DEVICES": {
        const parsed = Devices.safeParse(frame);
        if (parsed.success) store.setState({ devices: parsed.data.devices });
        return;
      }
      case "CONNECT_COMMAND": {
        const parsed = RemoteCommand.safeParse(frame);
        if (!parsed.success) return;
        player.execute(parsed.data.command);
        later(AFTER_REMOTE_COMMAND_MS, () => check(true));
        return;
      }
      case "PLAYLIST_CHANGED": {
        const parsed = PlaylistChange.safeParse(frame);
        if (parsed.success) for (const listener of [...playlistListeners]) listener(parsed.data);
        return;
      }
      case "FRIEND_NOW_PLAYING": {
        const parsed = FriendNowPlaying.safeParse(frame);
        if (parsed.success) for (const listener of [...friendListeners]) listener(parsed.data.userId);
        return;
      }
      default:
    }
  }

  const socket = createConnectSocket({
    connect: options.connect,
    now,
    random: options.random,
    heartbeatMs: options.heartbeatMs,
    onPhase: (phase) => store.setState({ phase }),
    onOpen: (send) => {
      lastKey = null;
      send({ type: "CONNECT_HELLO", cid: cid(now), device });
    },
    onMessage,
  });

  const unsubscribe = player.subscribe(() => {
    if (changeTimer !== null || disposed) return;
    changeTimer = setTimeout(() => {
      changeTimer = null;
      check(false);
    }, CHANGE_CHECK_MS);
  });
  const interval = setInterval(() => check(false), REPORT_INTERVAL_MS);

  function activeDevice(): ConnectDevice | null {
    return store.getState().devices.find((d) => d.isActive && d.isOnline) ?? null;
  }

  function command(targetDeviceId: string, cmd: ConnectCommand): boolean {
    if (disposed) return false;
    if (targetDeviceId === store.getState().deviceId) {
      player.execute(cmd);
      later(AFTER_LOCAL_COMMAND_MS, () => check(true));
      return true;
    }
    return socket.send({ type: "CONNECT_COMMAND", cid: cid(now), targetDeviceId, command: cmd });
  }

  return {
    store,
    command,
    transfer(targetDeviceId, play = true) {
      const { deviceId, clockOffsetMs } = store.getState();
      const active = activeDevice();
      const local = active === null || active.id === deviceId;
      const sourceId = local ? deviceId : active.id;
      const remote = local ? null : active.state;
      const state: ConnectSnapshot | null = local ? player.snapshot() : remote;
      if (state === null || state.track === null || targetDeviceId === sourceId) return "nothing";
      let start = state.positionMs;
      if (remote !== null && remote.isPlaying) {
        start += Math.max(0, now() + clockOffsetMs - remote.reportedAtMs);
        if (remote.durationMs > 0) start = Math.min(start, remote.durationMs);
      }
      const takeOver: ConnectCommand = {
        kind: "take_over",
        track: state.track,
        queue: state.queue,
        positionMs: Math.max(0, Math.round(start)),
        play: play && state.isPlaying,
        contextLabel: state.contextLabel,
      };
      if (!local && targetDeviceId === deviceId) {
        // Taking playback here: starting it here always works, so the device that plays must be
        // told to stop first. When it cannot be told, nothing starts here (both would play).
        if (!command(active.id, { kind: "pause" })) return "unreachable";
        command(targetDeviceId, takeOver);
        return "moved";
      }
      if (!command(targetDeviceId, takeOver)) return "unreachable";
      if (local) player.execute({ kind: "pause" });
      else command(active.id, { kind: "pause" });
      return "moved";
    },
    get activeDevice() {
      return activeDevice();
    },
    onPlaylistChanged(listener) {
      playlistListeners.add(listener);
      return () => playlistListeners.delete(listener);
    },
    onFriendActivity(listener) {
      friendListeners.add(listener);
      return () => friendListeners.delete(listener);
    },
    refresh() {
      socket.send({ type: "CONNECT_LIST", cid: cid(now) });
    },
    wake() {
      socket.wake();
    },
    dispose() {
      disposed = true;
      unsubscribe();
      clearInterval(interval);
      if (changeTimer !== null) clearTimeout(changeTimer);
      for (const timer of timers) clearTimeout(timer);
      timers.clear();
      socket.dispose();
    },
  };
}
