// The offline commands of the desktop shell, as the download manager uses
// them. One listener of "offline://progress" per page hands each report to
// the download of its track.

import { convertFileSrc, invoke, listen } from "../../desktop/bridge";
import type { OfflineFilesApi, SavedFile } from "./manager";
import { DOWNLOAD_ERROR_CODES, DownloadError, MESSAGES, type DownloadErrorCode } from "./model";

type ProgressHandler = (received: number, total: number) => void;

const progressHandlers = new Map<string, ProgressHandler>();
let progressListener: Promise<void> | null = null;

function onProgress(payload: unknown): void {
  if (typeof payload !== "object" || payload === null) return;
  const { trackId, received, total } = payload as { trackId?: unknown; received?: unknown; total?: unknown };
  if (typeof trackId !== "string" || typeof received !== "number") return;
  progressHandlers.get(trackId)?.(received, typeof total === "number" ? total : 0);
}

function ensureProgressListener(): Promise<void> {
  progressListener ??= listen("offline://progress", (event) => onProgress(event.payload)).then(
    () => undefined,
    () => {
      // Not registered: the next download tries again.
      progressListener = null;
    },
  );
  return progressListener;
}

/** A command's rejection as a download failure: its code when it is one of ours, its message when it has one. */
export function downloadErrorOf(reason: unknown): DownloadError {
  if (reason instanceof DownloadError) return reason;
  const record = typeof reason === "object" && reason !== null ? (reason as { code?: unknown; message?: unknown }) : {};
  const code = DOWNLOAD_ERROR_CODES.includes(record.code as DownloadErrorCode)
    ? (record.code as DownloadErrorCode)
    : "unavailable";
  const message = typeof record.message === "string" && record.message !== "" ? record.message : MESSAGES.failed;
  return new DownloadError(code, message);
}

function savedOf(value: unknown): SavedFile {
  const saved = (typeof value === "object" && value !== null ? value : {}) as { fileName?: unknown; bytes?: unknown };
  if (typeof saved.fileName !== "string" || saved.fileName === "" || typeof saved.bytes !== "number") {
    throw new DownloadError("unavailable", MESSAGES.failed);
  }
  return { fileName: saved.fileName, bytes: saved.bytes };
}

let offlineDirectory: string | null = null;

/** The offline directory's path ("\" turned into "/"), or null when it cannot be read. */
export async function readOfflineDirectory(): Promise<string | null> {
  try {
    const path = await invoke<unknown>("offline_directory");
    return typeof path === "string" && path !== "" ? path.replace(/\\/g, "/") : null;
  } catch {
    return null;
  }
}

/** Sets the directory that asset addresses of stored files are built on (read at start). */
export function setOfflineDirectory(path: string | null): void {
  offlineDirectory = path;
}

/** The asset address of a file in the offline directory; empty text while the directory is unknown. */
export function offlineAssetUrl(directory: string | null, fileName: string): string {
  return directory === null ? "" : convertFileSrc(`${directory.replace(/\/+$/, "")}/${fileName}`);
}

export const offlineFiles: OfflineFilesApi = {
  async download(trackId, url, report) {
    await ensureProgressListener();
    progressHandlers.set(trackId, report);
    try {
      return savedOf(await invoke("offline_download", { trackId, url }));
    } catch (reason) {
      throw downloadErrorOf(reason);
    } finally {
      if (progressHandlers.get(trackId) === report) progressHandlers.delete(trackId);
    }
  },
  async cancel(trackId) {
    try {
      await invoke("offline_cancel", { trackId });
    } catch {
      // nothing was running
    }
  },
  remove: (fileName) => invoke("offline_remove", { fileName }),
  async verify(fileName, bytes) {
    return (await invoke<unknown>("offline_verify", { fileName, bytes })) === true;
  },
  playableUri: (fileName) => offlineAssetUrl(offlineDirectory, fileName),
  async freeBytes() {
    try {
      const free = await invoke<unknown>("offline_free_bytes");
      return typeof free === "number" && Number.isFinite(free) && free >= 0 ? free : null;
    } catch {
      return null;
    }
  },
};

/** Forgets the page's progress listener (tests start each page afresh). */
export function resetProgressListener(): void {
  progressListener = null;
  progressHandlers.clear();
}
