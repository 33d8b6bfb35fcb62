// Turning the room's track ids into player tracks: one batched lookup of the
// ids, then each track's detail, at most six requests at a time. A track is an
// entry of the page's query cache (["jam", "track", bare id]): it goes with the
// cache at sign-out and a failed lookup is not kept.

import { toTracks, type Track } from "../../api/contracts";
import { fetchSongs, fetchTrackDetail } from "../../api/endpoints";
import { bareTrackId } from "../../api/jam-binding";
import { queryClient as pageQueryClient } from "../../query/client";
import { LONG_STALE_TIME_MS } from "../../query/queries";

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

const trackKey = (id: string) => ["jam", "track", bareTrackId(id)] as const;
const isCached = (id: string) => pageQueryClient.getQueryData<Track>(trackKey(id)) !== undefined;

/** Forgets the cached tracks (tests). */
export function clearResolvedTracks(): void {
  pageQueryClient.removeQueries({ queryKey: ["jam", "track"] });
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
  return pageQueryClient
    .fetchQuery({
      queryKey: trackKey(id),
      queryFn: async () => {
        const track = await lookups.detail(id);
        if (track === null) throw new Error("no such track");
        return track;
      },
      // A track's metadata hardly changes while a Jam runs.
      staleTime: LONG_STALE_TIME_MS,
      retry: false,
    })
    .catch(() => null);
}

/** The playable tracks of the room's ids, keyed by bare id; empty when the batched lookup fails. */
export async function getPlayableTracksAction(ids: readonly string[], lookups: TrackLookups = serviceLookups): Promise<Map<string, Track>> {
  const wanted = ids.map((id) => id.trim()).filter((id) => id !== "").slice(0, MAX_ROOM_IDS);
  const found = new Map<string, Track>();
  if (wanted.length === 0) return found;
  const missing = wanted.filter((id) => !isCached(id));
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
