// Reading a stored index. What storage holds may be old, edited by hand or
// hostile: a value that breaks the outer rules is replaced by the default
// index, and within it every entry is brought back to a shape the manager and
// the screens can rely on.

import type { Track } from "../../api/contracts";
import {
  defaultIndex,
  DEFAULT_SETTINGS,
  type CollectionKind,
  type EntryState,
  type OfflineCollection,
  type OfflineEntry,
  type OfflineIndex,
  type OfflineSettings,
} from "./model";

type Loose = Record<string, unknown>;

function isObject(value: unknown): value is Loose {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

function textOr<T>(value: unknown, fallback: T): string | T {
  return typeof value === "string" ? value : fallback;
}

function isCount(value: unknown): value is number {
  return typeof value === "number" && Number.isFinite(value) && value >= 0;
}

const STATES: readonly EntryState[] = ["queued", "downloading", "done", "failed"];

function cleanTrack(raw: Loose, id: string): Track {
  const artists = Array.isArray(raw.artists)
    ? raw.artists.filter(isObject).map((artist) => ({ id: textOr(artist.id, ""), name: textOr(artist.name, "") }))
    : [];
  const track: Track = {
    id,
    title: textOr(raw.title, ""),
    artists,
    albumId: textOr(raw.albumId, null),
    albumTitle: textOr(raw.albumTitle, null),
    artworkUrl: textOr(raw.artworkUrl, null),
    durationMs: isCount(raw.durationMs) ? raw.durationMs : 0,
    isExplicit: raw.isExplicit === true,
  };
  if (typeof raw.encodedTrack === "string" || raw.encodedTrack === null) track.encodedTrack = raw.encodedTrack;
  if (typeof raw.isrc === "string" || raw.isrc === null) track.isrc = raw.isrc;
  return track;
}

/** One stored entry, or null when it is not kept (no object, no text track id, no pin list). */
function cleanEntry(raw: unknown): OfflineEntry | null {
  if (!isObject(raw) || !isObject(raw.track) || !Array.isArray(raw.pins)) return null;
  const id = raw.track.id;
  if (typeof id !== "string" || id.trim() === "") return null;
  const entry: OfflineEntry = {
    track: cleanTrack(raw.track, id),
    state: "queued",
    pins: [...new Set(raw.pins.filter((pin): pin is string => typeof pin === "string"))],
    fileName: null,
    bytes: 0,
    attempts: 0,
    error: null,
    addedAt: isCount(raw.addedAt) ? raw.addedAt : 0,
  };
  const known = typeof raw.state === "string" && (STATES as readonly string[]).includes(raw.state);
  const counts = isCount(raw.bytes) && isCount(raw.attempts);
  // An unknown state, or counts that are not numbers: the entry starts over as queued.
  if (!known || !counts) return entry;
  entry.state = raw.state as EntryState;
  entry.fileName = textOr(raw.fileName, null);
  entry.bytes = raw.bytes as number;
  entry.attempts = raw.attempts as number;
  entry.error = textOr(raw.error, null);
  return entry;
}

function kindOf(key: string, stored: unknown): CollectionKind {
  if (stored === "album" || stored === "playlist" || stored === "liked") return stored;
  if (key.startsWith("album:")) return "album";
  if (key.startsWith("playlist:")) return "playlist";
  return "liked";
}

function cleanCollection(key: string, raw: unknown): OfflineCollection | null {
  if (!isObject(raw)) return null;
  return {
    key,
    kind: kindOf(key, raw.kind),
    title: textOr(raw.title, ""),
    artworkUrl: textOr(raw.artworkUrl, null),
    trackIds: Array.isArray(raw.trackIds)
      ? [...new Set(raw.trackIds.filter((id): id is string => typeof id === "string" && id !== ""))]
      : [],
    addedAt: isCount(raw.addedAt) ? raw.addedAt : 0,
  };
}

function cleanSettings(raw: unknown): OfflineSettings {
  const settings: OfflineSettings = { ...DEFAULT_SETTINGS };
  if (!isObject(raw)) return settings;
  for (const flag of ["wifiOnly", "offlineMode", "backupEnabled"] as const) {
    if (typeof raw[flag] === "boolean") settings[flag] = raw[flag];
  }
  if (isCount(raw.backupLimit) && Number.isInteger(raw.backupLimit)) settings.backupLimit = raw.backupLimit;
  return settings;
}

/** The index held by a stored value (already parsed from JSON); the default index when it cannot be one. */
export function readIndexValue(stored: unknown): OfflineIndex {
  if (!isObject(stored) || stored.version !== 1 || !isObject(stored.tracks)) return defaultIndex();
  const index = defaultIndex();
  index.settings = cleanSettings(stored.settings);
  // Entries are keyed by their track's id, whatever key they were stored under.
  for (const key of Object.keys(stored.tracks)) {
    const entry = cleanEntry(stored.tracks[key]);
    if (entry) index.tracks[entry.track.id] = entry;
  }
  if (isObject(stored.collections)) {
    for (const key of Object.keys(stored.collections)) {
      const collection = cleanCollection(key, stored.collections[key]);
      if (collection && key !== "") index.collections[key] = collection;
    }
  }
  return index;
}

/** The index stored as JSON text; the default index for text that does not parse. */
export function parseIndex(text: string | null): OfflineIndex {
  if (text === null) return defaultIndex();
  try {
    return readIndexValue(JSON.parse(text));
  } catch {
    return defaultIndex();
  }
}

