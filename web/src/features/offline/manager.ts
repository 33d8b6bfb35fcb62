// The download manager: which songs to keep, in which order to fetch them, at
// most `concurrency` at a time, with retries, a check of the stored files at
// start and the pins that say why each song is kept.

import { createStore, type StoreApi } from "zustand/vanilla";
import type { Track } from "../../api/contracts";
import {
  BACKUP_PIN,
  collectionTrackIds,
  CONCURRENCY,
  defaultIndex,
  dict,
  DownloadError,
  entryId,
  FREE_SPACE_FLOOR,
  has,
  MAX_ATTEMPTS,
  MESSAGES,
  RETRY_DELAY_MS,
  TRACK_PIN,
  type BlockedReason,
  type CollectionKind,
  type Connection,
  type OfflineEntry,
  type OfflineIndex,
  type OfflineSettings,
} from "./model";
import { readIndexValue } from "./read-index";

export interface SavedFile {
  fileName: string;
  bytes: number;
}

/** The file operations the manager needs (`offlineFiles` on the desktop). */
export interface OfflineFilesApi {
  download(trackId: string, url: string, onProgress: (received: number, total: number) => void): Promise<SavedFile>;
  cancel(trackId: string): void | Promise<void>;
  remove(fileName: string): Promise<unknown>;
  verify(fileName: string, bytes: number): Promise<boolean>;
  playableUri(fileName: string): string;
  freeBytes(): Promise<number | null>;
}

export interface DownloadManagerOptions {
  files: OfflineFilesApi;
  resolveUrl(trackId: string): Promise<string>;
  connection(): Connection;
  /** The stored index as parsed JSON; null when nothing is stored or it cannot be read. */
  readIndex(): unknown;
  writeIndex(index: OfflineIndex): void;
  concurrency?: number;
  now?: () => number;
}

export interface OfflineState {
  index: OfflineIndex;
  /** Bytes received so far, only for running downloads. */
  progress: Record<string, number>;
  blocked: BlockedReason | null;
  started: boolean;
}

export interface CollectionInfo {
  key: string;
  kind: CollectionKind;
  title: string;
  artworkUrl: string | null;
}

export interface DownloadManager {
  store: StoreApi<OfflineState>;
  /** Reads the stored index the first time; every later call resumes a suspended queue. */
  start(): Promise<void>;
  /**
   * Stops the queue until the next `start` (a sign-out): nothing more is started, running downloads are
   * cancelled and wait as queued, and no failure meanwhile counts against a song.
   */
  suspend(): void;
  connectionChanged(): void;
  downloadTracks(tracks: readonly Track[]): Promise<void>;
  downloadCollection(info: CollectionInfo, tracks: readonly Track[]): Promise<void>;
  /** A stored collection takes its page's tracks (and, when given, its page's title). */
  refreshCollection(key: string, tracks: readonly Track[], title?: string): Promise<void>;
  removeCollection(key: string): Promise<void>;
  removeTracks(trackIds: readonly string[]): Promise<void>;
  removeAll(): Promise<void>;
  retryFailed(): Promise<void>;
  syncBackup(tracks: readonly Track[]): Promise<void>;
  updateSettings(patch: Partial<OfflineSettings>): Promise<void>;
  playableUri(trackId: string): string | null;
}

/** A failure as the manager records it: a `DownloadError`, anything else "unavailable". */
export function asDownloadError(error: unknown): DownloadError {
  return error instanceof DownloadError ? error : new DownloadError("unavailable", MESSAGES.failed);
}

/** A working copy of an index: the records that change are copied, the rest shared. */
function copyIndex(index: OfflineIndex): OfflineIndex {
  return { ...index, tracks: dict(index.tracks), collections: dict(index.collections), settings: { ...index.settings } };
}

function sameRecords(a: Record<string, unknown>, b: Record<string, unknown>): boolean {
  const keys = Object.keys(a);
  return keys.length === Object.keys(b).length && keys.every((key) => has(b, key) && a[key] === b[key]);
}

/** Whether a working copy changed nothing (changed records are always new objects). */
function sameIndex(a: OfflineIndex, b: OfflineIndex): boolean {
  return (
    sameRecords(a.tracks, b.tracks) &&
    sameRecords(a.collections, b.collections) &&
    sameRecords(a.settings as unknown as Record<string, unknown>, b.settings as unknown as Record<string, unknown>)
  );
}

function sameTrack(a: Track, b: Track): boolean {
  return a === b || JSON.stringify(a) === JSON.stringify(b);
}

export function createDownloadManager(options: DownloadManagerOptions): DownloadManager {
  const { files, resolveUrl, connection } = options;
  const concurrency = options.concurrency ?? CONCURRENCY;
  const now = options.now ?? (() => Date.now());

  const store = createStore<OfflineState>()(() => ({
    index: defaultIndex(),
    progress: dict(),
    blocked: null,
    started: false,
  }));

  const running = new Set<string>();
  const waiting = new Set<string>();
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  let starting: Promise<void> | null = null;
  // Signed out: the queue waits for the next sign-in, whose source look-ups have a session again.
  let suspended = false;
  // Raised by every suspension: a download begun before one was cut off by it.
  let epoch = 0;
  // Changes asked for before `start` has read the stored index, applied in order after it.
  let deferred: (() => Promise<void>)[] | null = [];

  const index = () => store.getState().index;

  function write(): void {
    try {
      options.writeIndex(index());
    } catch {
      // a failed write is ignored: the index in memory stays right
    }
  }

  /** Applies a change to a copy of the index and publishes it when anything changed; writes it once started. */
  function commit(change: (next: OfflineIndex) => void): void {
    const before = index();
    const next = copyIndex(before);
    change(next);
    if (sameIndex(before, next)) return;
    store.setState({ index: next });
    if (store.getState().started) write();
  }

  function patchEntry(id: string, patch: Partial<OfflineEntry>): void {
    commit((next) => {
      const entry = next.tracks[id];
      if (entry) next.tracks[id] = { ...entry, ...patch };
    });
  }

  function setProgress(id: string, received: number | null): void {
    const progress = dict(store.getState().progress);
    if (received === null) {
      if (!has(progress, id)) return;
      delete progress[id];
    } else {
      progress[id] = received;
    }
    store.setState({ progress });
  }

  function addPins(next: OfflineIndex, tracks: readonly Track[], pin: string): void {
    for (const track of tracks) {
      const id = entryId(track);
      if (id === "") continue;
      const entry = next.tracks[id];
      if (!entry) {
        next.tracks[id] = {
          track,
          state: "queued",
          pins: [pin],
          fileName: null,
          bytes: 0,
          attempts: 0,
          error: null,
          addedAt: now(),
        };
      } else if (!entry.pins.includes(pin) || !sameTrack(entry.track, track)) {
        next.tracks[id] = { ...entry, track, pins: entry.pins.includes(pin) ? entry.pins : [...entry.pins, pin] };
      }
    }
  }

  /**
   * Takes `pin` (or every pin) off these entries; an entry left without pins is
   * deleted, its download cancelled and its file removed. Answers the removals.
   */
  function removePins(next: OfflineIndex, ids: Iterable<string>, pin: string | null): Promise<unknown>[] {
    const removals: Promise<unknown>[] = [];
    for (const id of ids) {
      const entry = next.tracks[id];
      if (!entry) continue;
      const pins = pin === null ? [] : entry.pins.filter((p) => p !== pin);
      if (pins.length > 0) {
        if (pins.length !== entry.pins.length) next.tracks[id] = { ...entry, pins };
        continue;
      }
      delete next.tracks[id];
      waiting.delete(id);
      if (running.has(id)) {
        try {
          removals.push(Promise.resolve(files.cancel(id)));
        } catch {
          // cancelling never reports errors
        }
      }
      if (entry.fileName) removals.push(files.remove(entry.fileName));
    }
    return removals;
  }

  async function settle(removals: Promise<unknown>[]): Promise<void> {
    await Promise.allSettled(removals);
  }

  function blockedReason(): BlockedReason | null {
    const link = connection();
    if (link === "offline") return "offline";
    if (link === "metered" && index().settings.wifiOnly) return "wifi";
    if (store.getState().blocked === "storage_full") return "storage_full";
    return null;
  }

  function pump(): void {
    const state = store.getState();
    if (!state.started || suspended) return;
    const reason = blockedReason();
    if (reason !== state.blocked) store.setState({ blocked: reason });
    if (reason !== null) return;
    const candidates = Object.entries(index().tracks)
      .filter(([id, entry]) => entry.state === "queued" && !running.has(id) && !waiting.has(id))
      .sort(([, a], [, b]) => a.addedAt - b.addedAt);
    const free = Math.max(0, concurrency - running.size);
    for (const [id] of candidates.slice(0, free)) void download(id);
  }

  function armRetry(): void {
    if (retryTimer !== null) return;
    retryTimer = setTimeout(() => {
      retryTimer = null;
      waiting.clear();
      pump();
    }, RETRY_DELAY_MS);
  }

  async function download(id: string): Promise<void> {
    // Marked before the first wait, so no pump starts it twice.
    running.add(id);
    patchEntry(id, { state: "downloading", error: null });
    const begun = epoch;
    // Signed out meanwhile: the song waits, queued, for the next sign-in (no look-up without a session).
    const cutOff = (): boolean => {
      if (begun === epoch) return false;
      patchEntry(id, { state: "queued" });
      return true;
    };
    try {
      let free: number | null = null;
      try {
        free = await files.freeBytes();
      } catch {
        free = null;
      }
      if (cutOff()) return;
      if (typeof free === "number" && free < FREE_SPACE_FLOOR) {
        throw new DownloadError("storage_full", MESSAGES.lowSpace);
      }
      const url = await resolveUrl(id);
      // Removed meanwhile: the shell had no download to cancel yet, so none is started.
      if (!index().tracks[id] || cutOff()) return;
      const saved = await files.download(id, url, (received) => {
        if (running.has(id)) setProgress(id, received);
      });
      if (!index().tracks[id]) {
        // Removed while it downloaded: the new file goes too.
        await files.remove(saved.fileName).catch(() => {});
        return;
      }
      patchEntry(id, { state: "done", fileName: saved.fileName, bytes: saved.bytes, error: null });
    } catch (raw) {
      // Cut off by a sign-out (cancelled, or looked up without a session): not the song's fault.
      if (!cutOff()) fail(id, asDownloadError(raw));
    } finally {
      running.delete(id);
      setProgress(id, null);
      pump();
    }
  }

  function fail(id: string, error: DownloadError): void {
    const entry = index().tracks[id];
    if (!entry) return;
    if (error.code === "cancelled") {
      // Cancelled by a removal; an entry still marked as downloading waits for its next turn.
      if (entry.state === "downloading") patchEntry(id, { state: "queued" });
      return;
    }
    if (error.code === "storage_full") {
      patchEntry(id, { state: "queued", error: error.message });
      store.setState({ blocked: "storage_full" });
      return;
    }
    if (error.code === "network") {
      patchEntry(id, { state: "queued" });
      waiting.add(id);
      armRetry();
      return;
    }
    const attempts = entry.attempts + 1;
    if (attempts >= MAX_ATTEMPTS || error.code === "forbidden") {
      patchEntry(id, { state: "failed", attempts, error: error.message });
      return;
    }
    patchEntry(id, { state: "queued", attempts, error: error.message });
    waiting.add(id);
    armRetry();
  }

  /** Runs a change now once started, else after `start` has read the stored index. */
  function whenStarted(change: () => Promise<void>): Promise<void> {
    if (deferred === null) return change();
    return new Promise<void>((resolve, reject) => {
      deferred?.push(() => change().then(resolve, reject));
    });
  }

  async function verified(entry: OfflineEntry): Promise<OfflineEntry> {
    if (entry.state === "downloading") return { ...entry, state: "queued" };
    if (entry.state !== "done") return entry;
    let ok = false;
    if (entry.fileName) {
      try {
        ok = (await files.verify(entry.fileName, entry.bytes)) === true;
      } catch {
        ok = false;
      }
    }
    return ok ? entry : { ...entry, state: "queued", fileName: null, bytes: 0 };
  }

  async function start(): Promise<void> {
    const resuming = starting !== null;
    suspended = false;
    starting ??= (async () => {
      let stored: unknown;
      try {
        stored = options.readIndex();
      } catch {
        stored = null;
      }
      const loaded = readIndexValue(stored);
      const ids = Object.keys(loaded.tracks);
      const checked = await Promise.all(ids.map((id) => verified(loaded.tracks[id] as OfflineEntry)));
      ids.forEach((id, i) => {
        loaded.tracks[id] = checked[i] as OfflineEntry;
      });
      store.setState({ index: loaded });
      const pending = deferred ?? [];
      deferred = null;
      for (const change of pending) await change();
      store.setState({ started: true });
      write();
      pump();
    })();
    await starting;
    if (resuming) pump();
  }

  function suspend(): void {
    suspended = true;
    epoch += 1;
    for (const id of running) {
      try {
        void Promise.resolve(files.cancel(id)).catch(() => {});
      } catch {
        // cancelling never reports errors
      }
    }
  }

  const manager: DownloadManager = {
    store,
    start,
    suspend,

    connectionChanged() {
      if (store.getState().blocked === "storage_full") store.setState({ blocked: null });
      pump();
    },

    downloadTracks: (tracks) =>
      whenStarted(async () => {
        commit((next) => addPins(next, tracks, TRACK_PIN));
        pump();
      }),

    downloadCollection: (info, tracks) =>
      whenStarted(async () => {
        commit((next) => {
          const stored = next.collections[info.key];
          next.collections[info.key] = {
            key: info.key,
            kind: info.kind,
            title: info.title,
            artworkUrl: info.artworkUrl,
            trackIds: collectionTrackIds(tracks),
            addedAt: stored ? stored.addedAt : now(),
          };
          addPins(next, tracks, info.key);
        });
        pump();
      }),

    refreshCollection: (key, tracks, title) =>
      whenStarted(async () => {
        const stored = index().collections[key];
        if (!stored) return;
        const ids = collectionTrackIds(tracks);
        const kept = new Set(ids);
        let removals: Promise<unknown>[] = [];
        commit((next) => {
          addPins(next, tracks, key);
          const same = ids.length === stored.trackIds.length && ids.every((id, i) => stored.trackIds[i] === id);
          const renamed = title !== undefined && title !== stored.title;
          if (!same || renamed) next.collections[key] = { ...stored, trackIds: ids, title: title ?? stored.title };
          removals = removePins(
            next,
            stored.trackIds.filter((id) => !kept.has(id)),
            key,
          );
        });
        pump();
        await settle(removals);
      }),

    removeCollection: (key) =>
      whenStarted(async () => {
        const stored = index().collections[key];
        if (!stored) return;
        let removals: Promise<unknown>[] = [];
        commit((next) => {
          delete next.collections[key];
          removals = removePins(next, stored.trackIds, key);
        });
        await settle(removals);
      }),

    removeTracks: (trackIds) =>
      whenStarted(async () => {
        let removals: Promise<unknown>[] = [];
        commit((next) => {
          removals = removePins(next, trackIds, null);
        });
        await settle(removals);
      }),

    removeAll: () =>
      whenStarted(async () => {
        let removals: Promise<unknown>[] = [];
        commit((next) => {
          removals = removePins(next, Object.keys(next.tracks), null);
          next.collections = dict();
        });
        store.setState({ blocked: null });
        await settle(removals);
      }),

    retryFailed: () =>
      whenStarted(async () => {
        commit((next) => {
          for (const id of Object.keys(next.tracks)) {
            const entry = next.tracks[id] as OfflineEntry;
            if (entry.state === "failed") next.tracks[id] = { ...entry, state: "queued", attempts: 0, error: null };
          }
        });
        store.setState({ blocked: null });
        pump();
      }),

    syncBackup: (tracks) =>
      whenStarted(async () => {
        const { backupEnabled, backupLimit } = index().settings;
        const kept = backupEnabled ? tracks.filter((track) => entryId(track) !== "").slice(0, backupLimit) : [];
        const keptIds = new Set(kept.map((track) => track.id));
        let removals: Promise<unknown>[] = [];
        commit((next) => {
          addPins(next, kept, BACKUP_PIN);
          const dropped = Object.keys(next.tracks).filter(
            (id) => !keptIds.has(id) && next.tracks[id]?.pins.includes(BACKUP_PIN),
          );
          removals = removePins(next, dropped, BACKUP_PIN);
        });
        pump();
        await settle(removals);
      }),

    updateSettings: (patch) =>
      whenStarted(async () => {
        commit((next) => {
          next.settings = { ...next.settings, ...patch };
        });
        pump();
      }),

    playableUri(trackId) {
      const entry = has(index().tracks, trackId) ? index().tracks[trackId] : undefined;
      if (!entry || entry.state !== "done" || !entry.fileName) return null;
      return files.playableUri(entry.fileName);
    },
  };
  return manager;
}
