// Turning the room's track ids into player tracks: one batched lookup of the
// ids, then each track's detail, cached by bare id for the page's life and at
// most six requests at a time.

import { toTracks, type Track } from "../../api/contracts";
import { fetchSongs, fetchTrackDetail } from "../../api/endpoints";
import { bareTrackId } from "../../api/jam-binding";

export const MAX_ROOM_IDS = 100;
export const MAX_PARALLEL_LOOKUPS = 6;
const TRACK_ID_LIMIT = 200;

export interface TrackLookups {
  songs(ids: string[]): Promise<boolean>;
  detail(id: string): Promise<Track | null>;
}

export const serviceLookups: TrackLookups = {
  async songs(ids) {
    return (await fetchSongs(ids)).ok;
  },
  async detail(id) {
    const result = await fetchTrackDetail(id);
    return result.ok ? (toTracks([result.value.track])[0] ?? null) : null;
  },
};

const cache = new Map<string, Track>();

/** Forgets the cached tracks (tests). */
export function clearResolvedTracks(): void {
  cache.clear();
}

async function limited<T, R>(items: readonly T[], limit: number, run: (item: T) => Promise<R>): Promise<R[]> {
  const results: R[] = new Array(items.length);
  let next = 0;
  const worker = async () => {
    while (next < items.length) {
      const i = next++;
      results[i] = await run(items[i]!);
    }
  };
  await Promise.all(Array.from({ length: Math.min(limit, items.length) }, worker));
  return results;
}

async function detailOf(id: string, lookups: TrackLookups): Promise<Track | null> {
  const key = bareTrackId(id);
  const cached = cache.get(key);
  if (cached) return cached;
  const track = await lookups.detail(id).catch(() => null);
  if (track !== null) cache.set(key, track);
  return track;
}

/** The playable tracks of the room's ids, keyed by bare id; empty when the batched lookup fails. */
export async function getPlayableTracksAction(ids: readonly string[], lookups: TrackLookups = serviceLookups): Promise<Map<string, Track>> {
  const wanted = ids.map((id) => id.trim()).filter((id) => id !== "").slice(0, MAX_ROOM_IDS);
  const found = new Map<string, Track>();
  if (wanted.length === 0) return found;
  const missing = wanted.filter((id) => !cache.has(bareTrackId(id)));
  if (missing.length > 0 && !(await lookups.songs(missing).catch(() => false))) return found;
  const tracks = await limited(wanted, MAX_PARALLEL_LOOKUPS, (id) => detailOf(id, lookups));
  wanted.forEach((id, i) => {
    const track = tracks[i];
    if (track) found.set(bareTrackId(id), track);
  });
  return found;
}

/** One room track as a player track, or null. */
export async function getPlayableTrackAction(id: string, lookups: TrackLookups = serviceLookups): Promise<Track | null> {
  const trimmed = [...id.trim()].slice(0, TRACK_ID_LIMIT).join("");
  if (trimmed === "") return null;
  return detailOf(trimmed, lookups);
}
