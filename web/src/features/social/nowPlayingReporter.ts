// The listening-activity reporter: tells the service what this user plays,
// when it changes, every minute while playing, and withdraws the report when
// the page goes away or the user signs out.

import { desktopApiFetch } from "../../api/legacy-routes";
import { bareTrackId } from "../../api/jam-binding";
import { STORAGE_KEYS } from "../../lib/storage-keys";

export interface NowPlayingReport {
  trackId: string | null;
  positionMs: number;
  durationMs: number;
  isPlaying: boolean;
  deviceId: string;
  contextType: string;
  contextId: string | null;
}

/** The player fields the reporter reads. */
export interface ReportedPlayerState {
  nowPlaying: { id: string; durationMs: number } | null;
  isPlaying: boolean;
  progress: number;
  duration: number;
  seekNonce: number;
  loadNonce: number;
  context: { type: string; id: string | null };
}

export interface ReporterTimers {
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export interface NowPlayingReporterOptions {
  deviceId: string;
  send(report: NowPlayingReport): Promise<boolean>;
  timers?: ReporterTimers;
  heartbeatMs?: number;
  debounceMs?: number;
}

export interface NowPlayingReporter {
  update(state: ReportedPlayerState): void;
  clear(): Promise<boolean>;
  dispose(): void;
}

const DAY_MS = 86_400_000;
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
type Phase = "idle" | "playing" | "paused";

const whole = (value: number, max: number) => Math.min(max, Math.max(0, Math.round(Number.isFinite(value) ? value : 0)));

export function buildReport(state: ReportedPlayerState, deviceId: string): NowPlayingReport {
  const track = state.nowPlaying;
  const contextType = [...state.context.type].slice(0, 32).join("");
  if (track === null) return { trackId: null, positionMs: 0, durationMs: 0, isPlaying: false, deviceId, contextType, contextId: null };
  const durationMs = whole(state.duration > 0 ? state.duration : track.durationMs, DAY_MS);
  const position = whole(state.progress, DAY_MS);
  return {
    trackId: [...bareTrackId(track.id)].slice(0, 200).join(""),
    positionMs: durationMs > 0 ? Math.min(position, durationMs) : position,
    durationMs,
    isPlaying: state.isPlaying,
    deviceId,
    contextType,
    contextId: state.context.id === null ? null : [...state.context.id].slice(0, 200).join(""),
  };
}

function phaseOf(state: ReportedPlayerState): Phase {
  return state.nowPlaying === null ? "idle" : state.isPlaying ? "playing" : "paused";
}

export function reportKey(state: ReportedPlayerState): string {
  const track = state.nowPlaying;
  if (track === null) return "idle";
  const timed = (state.duration > 0 ? state.duration : track.durationMs) > 0;
  return [bareTrackId(track.id), state.isPlaying ? "playing" : "paused", state.seekNonce, state.loadNonce, timed ? "timed" : "untimed"].join("|");
}

const realTimers: ReporterTimers = {
  setTimeout: (run, ms) => setTimeout(run, ms),
  clearTimeout: (handle) => clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export function createNowPlayingReporter(options: NowPlayingReporterOptions): NowPlayingReporter {
  const timers = options.timers ?? realTimers;
  const heartbeatMs = options.heartbeatMs ?? 60_000;
  const debounceMs = options.debounceMs ?? 300;
  let latest: ReportedPlayerState | null = null;
  let reportedKey: string | null = null;
  let reportedPhase: Phase = "idle";
  let active = false;
  let disposed = false;
  let inFlight: Promise<unknown> | null = null;
  let again = false;
  let debounce: unknown = null;
  let heartbeat: unknown = null;
  let taskCheck = false;

  const stopDebounce = () => {
    if (debounce !== null) timers.clearTimeout(debounce);
    debounce = null;
  };
  const stopHeartbeat = () => {
    if (heartbeat !== null) timers.clearTimeout(heartbeat);
    heartbeat = null;
  };
  const armHeartbeat = () => {
    stopHeartbeat();
    heartbeat = timers.setTimeout(() => {
      heartbeat = null;
      void check(true);
    }, heartbeatMs);
  };

  async function check(force: boolean): Promise<void> {
    if (disposed || latest === null) return;
    if (inFlight !== null) {
      again = true;
      return;
    }
    const state = latest;
    const key = reportKey(state);
    const phase = phaseOf(state);
    if (!force && key === reportedKey) {
      if (phase === "playing") armHeartbeat();
      return;
    }
    if (phase !== "playing" && !active) {
      reportedKey = key;
      reportedPhase = phase;
      stopHeartbeat();
      return;
    }
    const report = buildReport(state, options.deviceId);
    const sending = options.send(report).catch(() => false);
    inFlight = sending;
    const accepted = await sending;
    inFlight = null;
    if (disposed) return;
    if (accepted) {
      reportedKey = key;
      reportedPhase = phase;
      if (report.trackId === null) active = false;
      else if (report.isPlaying) active = true;
    }
    if (again) {
      again = false;
      void check(false);
    } else if (report.isPlaying || !accepted) armHeartbeat();
    else stopHeartbeat();
  }

  return {
    update(state) {
      if (disposed) return;
      latest = state;
      if (reportKey(state) === reportedKey) return;
      if (phaseOf(state) !== reportedPhase) {
        stopDebounce();
        if (taskCheck) return;
        taskCheck = true;
        queueMicrotask(() => {
          taskCheck = false;
          void check(false);
        });
        return;
      }
      if (debounce !== null) return;
      debounce = timers.setTimeout(() => {
        debounce = null;
        void check(false);
      }, debounceMs);
    },
    async clear() {
      stopDebounce();
      stopHeartbeat();
      // One report in flight at most: a withdrawal waits for the report being sent.
      while (inFlight !== null) await inFlight;
      if (disposed || !active) return true;
      const contextType = latest?.context.type ?? "unknown";
      const empty = buildReport({ nowPlaying: null, isPlaying: false, progress: 0, duration: 0, seekNonce: 0, loadNonce: 0, context: { type: contextType, id: null } }, options.deviceId);
      const sending = options.send(empty).catch(() => false);
      inFlight = sending;
      const accepted = await sending;
      inFlight = null;
      if (accepted) {
        active = false;
        reportedKey = "idle";
        reportedPhase = "idle";
      }
      return accepted;
    },
    dispose() {
      disposed = true;
      stopDebounce();
      stopHeartbeat();
    },
  };
}

/** This page's reporting id, kept in session storage. */
export function reportingDeviceId(storage: () => Storage | null = () => globalThis.sessionStorage ?? null): string {
  try {
    const store = storage();
    const stored = store?.getItem(STORAGE_KEYS.nowPlayingDevice) ?? null;
    if (stored !== null && UUID.test(stored)) return stored;
    const id = globalThis.crypto.randomUUID();
    store?.setItem(STORAGE_KEYS.nowPlayingDevice, id);
    return id;
  } catch {
    return globalThis.crypto.randomUUID();
  }
}

async function postReport(report: NowPlayingReport): Promise<boolean> {
  try {
    const response = await desktopApiFetch("/api/now-playing", {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify(report),
      credentials: "same-origin",
      keepalive: true,
      cache: "no-store",
    });
    return response.ok;
  } catch {
    return false;
  }
}

export interface ReportedPlayerStore {
  getState(): ReportedPlayerState;
  subscribe(listener: () => void): () => void;
}

let running: NowPlayingReporter | null = null;

/** Reports the player's state for the page's signed-in life; returns the stop. */
export function startNowPlayingReports(store: ReportedPlayerStore, send: (report: NowPlayingReport) => Promise<boolean> = postReport): () => void {
  const reporter = createNowPlayingReporter({ deviceId: reportingDeviceId(), send });
  running = reporter;
  reporter.update(store.getState());
  const unsubscribe = store.subscribe(() => reporter.update(store.getState()));
  const pagehide = () => void reporter.clear();
  window.addEventListener("pagehide", pagehide);
  return () => {
    window.removeEventListener("pagehide", pagehide);
    unsubscribe();
    reporter.dispose();
    if (running === reporter) running = null;
  };
}

export const CLEAR_LIMIT_MS = 800;

/** Withdraws the running reporter's report, waiting at most 800 ms. */
export function clearNowPlayingReport(): Promise<void> {
  const reporter = running;
  if (reporter === null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, CLEAR_LIMIT_MS);
    void reporter.clear().finally(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}
