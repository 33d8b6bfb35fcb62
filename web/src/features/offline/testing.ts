// Test doubles for the download manager: scripted files whose downloads the
// test settles one by one, and a manager built on them.

import type { Track } from "../../api/contracts";
import { createDownloadManager, type DownloadManager, type OfflineFilesApi, type SavedFile } from "./manager";
import type { Connection, OfflineIndex } from "./model";

export function track(id: string, extra: Partial<Track> = {}): Track {
  return {
    id,
    title: `Song ${id}`,
    artists: [{ id: "a1", name: "Artist One" }],
    albumId: null,
    albumTitle: null,
    artworkUrl: null,
    durationMs: 180_000,
    isExplicit: false,
    ...extra,
  };
}

interface PendingDownload {
  trackId: string;
  url: string;
  progress: (received: number, total: number) => void;
  resolve: (saved: SavedFile) => void;
  reject: (error: unknown) => void;
}

export interface FakeFiles extends OfflineFilesApi {
  pending: PendingDownload[];
  cancelled: string[];
  removed: string[];
  /** Files that `verify` confirms: name -> size. */
  stored: Map<string, number>;
  free: number | null;
  /** Settles the running download of `trackId` with its file. */
  finish(trackId: string, bytes?: number): void;
  failWith(trackId: string, error: unknown): void;
}

export function fakeFiles(): FakeFiles {
  const files: FakeFiles = {
    pending: [],
    cancelled: [],
    removed: [],
    stored: new Map(),
    free: null,
    download(trackId, url, progress) {
      return new Promise<SavedFile>((resolve, reject) => {
        files.pending.push({ trackId, url, progress, resolve, reject });
      });
    },
    cancel(trackId) {
      files.cancelled.push(trackId);
    },
    async remove(fileName) {
      files.removed.push(fileName);
      files.stored.delete(fileName);
    },
    async verify(fileName, bytes) {
      return files.stored.get(fileName) === bytes;
    },
    playableUri: (fileName) => `asset://localhost/offline/${fileName}`,
    async freeBytes() {
      return files.free;
    },
    finish(trackId, bytes = 1000) {
      const at = files.pending.findIndex((p) => p.trackId === trackId);
      if (at < 0) throw new Error(`no download of ${trackId} is running`);
      const [download] = files.pending.splice(at, 1);
      const fileName = `${trackId}.audio`;
      files.stored.set(fileName, bytes);
      download?.resolve({ fileName, bytes });
    },
    failWith(trackId, error) {
      const at = files.pending.findIndex((p) => p.trackId === trackId);
      if (at < 0) throw new Error(`no download of ${trackId} is running`);
      const [download] = files.pending.splice(at, 1);
      download?.reject(error);
    },
  };
  return files;
}

export interface Harness {
  manager: DownloadManager;
  files: FakeFiles;
  writes: OfflineIndex[];
  link: { value: Connection };
  clock: { value: number };
  running(): string[];
  entry(id: string): OfflineIndex["tracks"][string] | undefined;
}

export function harness(options: { stored?: unknown; resolveUrl?: (id: string) => Promise<string> } = {}): Harness {
  const files = fakeFiles();
  const writes: OfflineIndex[] = [];
  const link = { value: "ok" as Connection };
  const clock = { value: 1_000 };
  const manager = createDownloadManager({
    files,
    resolveUrl: options.resolveUrl ?? (async (id) => `https://media.example/${id}`),
    connection: () => link.value,
    readIndex: () => options.stored ?? null,
    writeIndex: (index) => writes.push(structuredClone(index)),
    now: () => {
      clock.value += 1;
      return clock.value;
    },
  });
  return {
    manager,
    files,
    writes,
    link,
    clock,
    running: () => files.pending.map((p) => p.trackId),
    entry: (id) => manager.store.getState().index.tracks[id],
  };
}

/** Lets the manager's awaited steps run. */
export async function settle(rounds = 10): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}
