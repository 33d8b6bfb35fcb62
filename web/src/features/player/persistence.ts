// The remembered queue in local storage: reading it back at start. Every
// item is checked against the track contract; bad items are dropped, and
// unreadable data removes the keys.

import { Track } from "../../api/contracts";
import { STORAGE_KEYS } from "../../lib/storage-keys";
import type { QueueItem } from "./store";

const QUEUE_KEY = STORAGE_KEYS.queue;
const QUEUE_INDEX_KEY = STORAGE_KEYS.queueIndex;
const PROGRESS_KEY = STORAGE_KEYS.progress;

export const MAX_REMEMBERED_ITEMS = 200;
const NEAR_END_MARGIN_MS = 5000;

export interface RememberedQueue {
  items: QueueItem[];
  index: number;
  /** Where to resume, 0 for the start. */
  positionMs: number;
}

export interface RestoreSettings {
  autoResume: boolean;
  crossfadeDurationMs: number;
}

function parseItem(value: unknown): QueueItem | null {
  if (typeof value !== "object" || value === null) return null;
  const raw = value as { uid?: unknown; source?: unknown; track?: unknown; addedByUserId?: unknown };
  if (typeof raw.uid !== "string" || raw.uid === "" || typeof raw.source !== "string") return null;
  const track = Track.safeParse(raw.track);
  if (!track.success) return null;
  return {
    uid: raw.uid,
    source: raw.source,
    track: track.data,
    addedByUserId: typeof raw.addedByUserId === "string" ? raw.addedByUserId : null,
  };
}

function readNumber(text: string | null): number {
  if (text === null) return 0;
  const trimmed = text.trim();
  return trimmed === "" ? Number.NaN : Number(trimmed);
}

export function forgetRememberedQueue(storage: Storage): void {
  for (const key of [QUEUE_KEY, QUEUE_INDEX_KEY, PROGRESS_KEY]) {
    try {
      storage.removeItem(key);
    } catch {
      // Nothing more can be done about a refusing storage.
    }
  }
}

/** The remembered queue, or null when there is none worth restoring. */
export function readRememberedQueue(storage: Storage, settings: RestoreSettings): RememberedQueue | null {
  try {
    const text = storage.getItem(QUEUE_KEY);
    if (text === null) return null;
    const parsed: unknown = JSON.parse(text);
    if (!Array.isArray(parsed)) throw new Error("The remembered queue is not a list.");
    const items: QueueItem[] = [];
    for (const value of parsed) {
      const item = parseItem(value);
      if (item !== null) items.push(item);
      if (items.length === MAX_REMEMBERED_ITEMS) break;
    }
    if (items.length === 0) return null;
    const rawIndex = readNumber(storage.getItem(QUEUE_INDEX_KEY));
    const index = Number.isInteger(rawIndex) && rawIndex >= 0 && rawIndex < items.length ? rawIndex : 0;
    const track = (items[index] as QueueItem).track;
    const position = readNumber(storage.getItem(PROGRESS_KEY));
    const nearEnd = position >= track.durationMs - (settings.crossfadeDurationMs + NEAR_END_MARGIN_MS);
    const positionMs =
      settings.autoResume && Number.isFinite(position) && position > 0 && !nearEnd
        ? Math.min(position, track.durationMs)
        : 0;
    return { items, index, positionMs };
  } catch {
    forgetRememberedQueue(storage);
    return null;
  }
}

/** What the page remembers of the queue. */
export interface QueueToRemember {
  queue: readonly QueueItem[];
  queueIndex: number;
  progress: number;
}

/**
 * Where the remembered part of the queue begins: its start while the current item is among its first
 * items, else far enough on to hold the current item (and as much as follows it as fits), so that a long
 * queue played past that point comes back at what played.
 */
function rememberedStart(length: number, queueIndex: number): number {
  if (queueIndex < MAX_REMEMBERED_ITEMS) return 0;
  return Math.max(0, Math.min(queueIndex, length - MAX_REMEMBERED_ITEMS));
}

/**
 * Writes the queue (at most MAX_REMEMBERED_ITEMS of it) and the index, and leaves the position: every
 * write of the queue goes through here, as the index counts from where the remembered part begins.
 * False when the storage refused it.
 */
export function writeRememberedPlace(storage: Storage, queue: readonly QueueItem[], queueIndex: number): boolean {
  const index = Math.max(0, queueIndex);
  const start = rememberedStart(queue.length, index);
  try {
    storage.setItem(QUEUE_KEY, JSON.stringify(queue.slice(start, start + MAX_REMEMBERED_ITEMS)));
    storage.setItem(QUEUE_INDEX_KEY, String(index - start));
    return true;
  } catch {
    // A full or refused storage only loses the remembered queue.
    return false;
  }
}

/** Writes the queue (at most MAX_REMEMBERED_ITEMS of it), the index and the position; an empty queue removes them. */
export function writeRememberedQueue(storage: Storage, state: QueueToRemember): void {
  if (state.queue.length === 0) {
    forgetRememberedQueue(storage);
    return;
  }
  if (!writeRememberedPlace(storage, state.queue, state.queueIndex)) return;
  try {
    storage.setItem(PROGRESS_KEY, String(Math.max(0, Math.round(state.progress) || 0)));
  } catch {
    // A full or refused storage only loses the remembered position.
  }
}
