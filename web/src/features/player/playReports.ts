// Listening reports: each loaded track gets one record that counts the time
// actually listened; the service hears of it when it starts and once more
// when it ends or is left.

import type { PlayLog, Track } from "../../api/contracts";
import { createStore } from "zustand/vanilla";
import { logPlay } from "../../api/endpoints";
import type { PlaybackContext, RepeatMode, ShuffleMode } from "./store";

/** Position jumps this large are seeks, not listening. */
export const MAX_COUNTED_STEP_MS = 2000;
/** Left tracks are reported only after this much listening. */
export const MIN_SKIP_REPORT_MS = 1000;

interface PlayRecord {
  loadNonce: number;
  trackId: string;
  trackTitle: string | null;
  artistNames: string | null;
  startedAtMs: number;
  accumulatedMs: number;
  lastTimeMs: number;
  trackDurationMs: number;
  contextType: PlayLog["contextType"];
  contextId: string | null;
  hasLoggedInitial: boolean;
  hasLogged: boolean;
}

export interface PlayReportDeps {
  send: (body: PlayLog) => Promise<boolean>;
  /** The store's repeat and shuffle at send time. */
  modes: () => { repeatMode: RepeatMode; shuffle: ShuffleMode };
  now: () => number;
  timeZone: () => string | undefined;
  onLogged: () => void;
  log: (message: string, detail: unknown) => void;
}

export function listenerTimeZone(read: () => string | undefined): string {
  try {
    const zone = read();
    return typeof zone === "string" && zone !== "" && zone.length <= 64 ? zone : "UTC";
  } catch {
    return "UTC";
  }
}

export class PlayReporter {
  private record: PlayRecord | null = null;

  constructor(private readonly deps: PlayReportDeps) {}

  /**
   * A load: a new track, or the same one with a new nonce, closes the open
   * record as left and opens another; a retry of the same load keeps it.
   * A track the crossfade hands over has played out: the controller reports
   * it with `ended` before loading its successor.
   */
  load(track: Track, context: PlaybackContext, loadNonce: number): void {
    if (this.record !== null && this.record.trackId === track.id && this.record.loadNonce === loadNonce) return;
    this.flushSkipped();
    this.record = {
      loadNonce,
      trackId: track.id,
      trackTitle: track.title,
      artistNames: track.artists.length > 0 ? track.artists.map((a) => a.name).join(", ") : null,
      startedAtMs: this.deps.now(),
      accumulatedMs: 0,
      lastTimeMs: 0,
      trackDurationMs: 0,
      contextType: context.type as PlayLog["contextType"],
      contextId: context.id,
      hasLoggedInitial: false,
      hasLogged: false,
    };
  }

  /** Whether a record of this track is open (a retry of the same track keeps it). */
  isOpenFor(trackId: string): boolean {
    return this.record !== null && this.record.trackId === trackId;
  }

  loadedMetadata(durationSeconds: number): void {
    if (this.record !== null && Number.isFinite(durationSeconds) && durationSeconds > 0) {
      this.record.trackDurationMs = Math.round(durationSeconds * 1000);
    }
  }

  playing(positionMs: number): void {
    const record = this.record;
    if (record === null) return;
    record.lastTimeMs = positionMs;
    if (record.hasLoggedInitial) return;
    record.hasLoggedInitial = true;
    void this.report(record, 0, false, true).catch(() => {});
  }

  timeUpdate(positionMs: number, paused: boolean, seeking: boolean): void {
    const record = this.record;
    if (record === null || paused || seeking) return;
    const step = Math.max(0, positionMs - record.lastTimeMs);
    if (step < MAX_COUNTED_STEP_MS) record.accumulatedMs += step;
    record.lastTimeMs = positionMs;
  }

  seekRequested(positionMs: number): void {
    if (this.record !== null) this.record.lastTimeMs = positionMs;
  }

  /** The track played to its end, however long was listened. */
  ended(): void {
    const record = this.record;
    this.record = null;
    if (record === null || record.hasLogged) return;
    record.hasLogged = true;
    this.sendEnd(record, false, "Sending Analytics (Ended):");
  }

  /** Leaving the track: reported as a skip after a second of listening. */
  flushSkipped(): void {
    const record = this.record;
    this.record = null;
    if (record === null || record.hasLogged || record.accumulatedMs < MIN_SKIP_REPORT_MS) return;
    record.hasLogged = true;
    this.sendEnd(record, true, "Sending Analytics:");
  }

  private sendEnd(record: PlayRecord, wasSkipped: boolean, label: string): void {
    const body = this.body(record, Math.round(record.accumulatedMs), wasSkipped, false);
    this.deps.log(label, body);
    this.deliver(body).catch((error: unknown) => this.deps.log("Frontend Analytics Error:", error));
  }

  private report(record: PlayRecord, msPlayed: number, wasSkipped: boolean, initial: boolean): Promise<void> {
    return this.deliver(this.body(record, msPlayed, wasSkipped, initial));
  }

  private async deliver(body: PlayLog): Promise<void> {
    if (!(await this.deps.send(body))) throw new Error("The play report was refused.");
    this.deps.onLogged();
  }

  private body(record: PlayRecord, msPlayed: number, wasSkipped: boolean, initial: boolean): PlayLog {
    const { repeatMode, shuffle } = this.deps.modes();
    return {
      trackId: record.trackId,
      trackTitle: record.trackTitle,
      artistNames: record.artistNames,
      startedAtMs: record.startedAtMs,
      msPlayed,
      trackDurationMs: record.trackDurationMs,
      wasSkipped,
      contextType: record.contextType,
      contextId: record.contextId,
      listenerTimeZone: listenerTimeZone(this.deps.timeZone),
      ...(initial ? { isInitialLog: true } : {}),
      repeatMode,
      shuffleEnabled: shuffle !== "off",
    };
  }
}

/** Sends a report through the analytics endpoint; true when the service took it. */
export async function sendPlayLog(body: PlayLog): Promise<boolean> {
  return (await logPlay(body)).ok;
}

/** Counts the reports the service took, so lists of recent plays know to reload. */
export const playLoggedStore = createStore<{ version: number; markPlayLogged: () => void }>()((set) => ({
  version: 0,
  markPlayLogged: () => set((state) => ({ version: state.version + 1 })),
}));
