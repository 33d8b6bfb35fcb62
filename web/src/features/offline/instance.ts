// The page's one download manager and its start-up wiring.

import { readStorage, STORAGE_KEYS, writeStorage } from "../../lib/storage-keys";
import { artworkSyncDeps, createArtworkSync } from "./artwork";
import { startBackupKeeper, type QueueSource } from "./backup";
import { offlineFiles, readOfflineDirectory, setOfflineDirectory } from "./files";
import { createDownloadManager, type DownloadManager } from "./manager";
import type { Connection, OfflineIndex } from "./model";
import { resolveOfflineSource } from "./source";

function browserConnection(): Connection {
  return typeof navigator === "undefined" || navigator.onLine !== false ? "ok" : "offline";
}

function readStoredIndex(): unknown {
  const text = readStorage("local", STORAGE_KEYS.offlineIndex);
  if (text === null) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

function writeStoredIndex(index: OfflineIndex): void {
  writeStorage("local", STORAGE_KEYS.offlineIndex, JSON.stringify(index));
}

let instance: DownloadManager | null = null;

/** The page's download manager, created on first use. */
export function downloadManager(): DownloadManager {
  instance ??= createDownloadManager({
    files: offlineFiles,
    resolveUrl: resolveOfflineSource,
    connection: browserConnection,
    readIndex: readStoredIndex,
    writeIndex: writeStoredIndex,
  });
  return instance;
}

/** What the player asks of the offline downloads: a local copy's address, and whether Offline Mode is on. */
export const offlinePlayback = {
  playableUri: (trackId: string): string | null => downloadManager().playableUri(trackId),
  offlineMode: (): boolean => downloadManager().store.getState().index.settings.offlineMode,
};

export interface OfflineStartOptions {
  /** The player's queue, for the offline backup. */
  player?: QueueSource;
}

/**
 * Starts the downloads for the signed-in layout: reads the offline directory,
 * follows the connection, keeps the artwork in step with the index, starts
 * the manager and then the backup keeper. Answers the function that stops
 * what it started and suspends the queue until the layout mounts again (the
 * manager itself lives as long as the page): signed out, a song's source
 * cannot be looked up, and the songs wait for the next sign-in.
 */
export function startOfflineDownloads(options: OfflineStartOptions = {}): () => void {
  const manager = downloadManager();
  let stopped = false;
  let stopKeeper: (() => void) | null = null;
  const syncArtwork = createArtworkSync(artworkSyncDeps(readOfflineDirectory));

  const onOnline = () => {
    manager.connectionChanged();
    // Before start the store holds the default index, which wants no artwork at all; the stored
    // index is synced when start publishes it.
    if (manager.store.getState().started) void syncArtwork(manager.store.getState().index);
  };
  const onOffline = () => manager.connectionChanged();
  window.addEventListener("online", onOnline);
  window.addEventListener("offline", onOffline);

  let tracks = manager.store.getState().index.tracks;
  let followed = false;
  const stopIndex = manager.store.subscribe((state) => {
    if (state.index.tracks === tracks) return;
    tracks = state.index.tracks;
    followed = true;
    void syncArtwork(state.index);
  });

  void (async () => {
    setOfflineDirectory(await readOfflineDirectory());
    if (stopped) return;
    await manager.start();
    if (stopped) return;
    // Mounted again after a sign-out, the index was read long ago: a song that finished while
    // nothing followed it (as the user signed out) gets its artwork now.
    if (!followed) void syncArtwork(manager.store.getState().index);
    if (options.player) stopKeeper = startBackupKeeper(options.player, manager);
  })();

  return () => {
    stopped = true;
    window.removeEventListener("online", onOnline);
    window.removeEventListener("offline", onOffline);
    stopIndex();
    stopKeeper?.();
    manager.suspend();
  };
}
