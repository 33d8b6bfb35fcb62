// The offline index: every downloaded or wanted song, the collections they
// were downloaded with, and the download settings. One JSON value in local
// storage, written in full after every change and read once at start.

import type { Track } from "../../api/contracts";

export type EntryState = "queued" | "downloading" | "done" | "failed";
export type CollectionKind = "album" | "playlist" | "liked";
export type BlockedReason = "offline" | "wifi" | "storage_full";
export type Connection = "ok" | "metered" | "offline";

/** Pin of a song downloaded by itself, and of the offline backup; other pins are collection keys. */
export const TRACK_PIN = "track";
export const BACKUP_PIN = "backup";

export interface OfflineEntry {
  track: Track;
  state: EntryState;
  pins: string[];
  fileName: string | null;
  bytes: number;
  attempts: number;
  error: string | null;
  addedAt: number;
}

export interface OfflineCollection {
  key: string;
  kind: CollectionKind;
  title: string;
  artworkUrl: string | null;
  trackIds: string[];
  addedAt: number;
}

export interface OfflineSettings {
  wifiOnly: boolean;
  offlineMode: boolean;
  backupEnabled: boolean;
  backupLimit: number;
}

export interface OfflineIndex {
  version: 1;
  tracks: Record<string, OfflineEntry>;
  collections: Record<string, OfflineCollection>;
  settings: OfflineSettings;
}

export type DownloadErrorCode = "network" | "forbidden" | "unavailable" | "storage_full" | "corrupt" | "cancelled";

export const DOWNLOAD_ERROR_CODES: readonly DownloadErrorCode[] = [
  "network",
  "forbidden",
  "unavailable",
  "storage_full",
  "corrupt",
  "cancelled",
];

/** Why a download failed: the native failure codes and their messages, or the manager's own. */
export class DownloadError extends Error {
  constructor(
    readonly code: DownloadErrorCode,
    message: string,
  ) {
    super(message);
    this.name = "DownloadError";
  }
}

export const MESSAGES = {
  lowSpace: "Not enough free space on this device.",
  forbidden: "This song can't be downloaded.",
  noSource: "No source to download this song from.",
  failed: "This song could not be downloaded.",
} as const;

export const CONCURRENCY = 2;
export const MAX_ATTEMPTS = 3;
export const RETRY_DELAY_MS = 5_000;
export const FREE_SPACE_FLOOR = 209_715_200;
export const BACKUP_DELAY_MS = 5_000;

export const DEFAULT_SETTINGS: OfflineSettings = Object.freeze({
  wifiOnly: true,
  offlineMode: false,
  backupEnabled: false,
  backupLimit: 50,
});

/**
 * A dictionary without a prototype: track ids and collection keys come from
 * the service and from storage, and "__proto__" must stay an ordinary key.
 */
export function dict<T>(from?: Record<string, T>): Record<string, T> {
  const out = Object.create(null) as Record<string, T>;
  if (from) for (const key of Object.keys(from)) out[key] = from[key] as T;
  return out;
}

export function has(record: Record<string, unknown>, key: string): boolean {
  return Object.prototype.hasOwnProperty.call(record, key);
}

export function defaultIndex(): OfflineIndex {
  return { version: 1, tracks: dict(), collections: dict(), settings: { ...DEFAULT_SETTINGS } };
}

/** The collection key of an album or playlist, or of Liked Songs. */
export function collectionKey(kind: CollectionKind, id?: string | null): string {
  return kind === "liked" ? "liked" : `${kind}:${id ?? ""}`;
}

/** A track's id as the manager keys it; empty when it has none worth keeping. */
export function entryId(track: { id: string }): string {
  return typeof track.id === "string" && track.id.trim() !== "" ? track.id : "";
}

/** The ids of a collection's tracks in order, each once, without empty ids. */
export function collectionTrackIds(tracks: readonly { id: string }[]): string[] {
  const seen = new Set<string>();
  const ids: string[] = [];
  for (const track of tracks) {
    const id = entryId(track);
    if (id === "" || seen.has(id)) continue;
    seen.add(id);
    ids.push(id);
  }
  return ids;
}
