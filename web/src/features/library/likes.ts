// The per-track "liked" state every like button reads and writes, its batched
// look-up and the one like toggle. A missing id means "not known yet": a
// failed look-up leaves its ids unknown (the service's like request toggles,
// so a liked song wrongly shown as not liked would be un-liked by a press).

import { useCallback } from "react";
import { queryOptions, useQuery, type QueryClient } from "@tanstack/react-query";
import { create } from "zustand";
import * as api from "../../api/endpoints";
import { queryClient as pageQueryClient } from "../../query/client";
import { runChange, type ActionAnswer, type ChangeSpec } from "../../query/change";
import { libraryQuery, likedTracksQuery } from "../../query/queries";
import { toggleLikedTrack } from "./library-actions";

// Each track's liked state is a query of the page's cache (["liked", id]):
// it is dropped with the cache at sign-out or a change of user, goes stale
// like any answer, and is looked up again by the next button that shows it.

export const LIKE_BATCH_DELAY_MS = 50;
/** The most ids the service takes in one look-up. */
export const LIKE_LOOKUP_LIMIT = 200;

export const likedStateQuery = (trackId: string) =>
  queryOptions({
    queryKey: ["liked", trackId] as const,
    queryFn: () => lookUpLiked(trackId),
    enabled: trackId !== "",
    // A failed look-up leaves the state unknown; a later button asks again.
    retry: false,
  });

const likedKey = (trackId: string) => likedStateQuery(trackId).queryKey;

/** A track's liked state: undefined while it is not known. */
export function isTrackLiked(trackId: string, client: QueryClient = pageQueryClient): boolean | undefined {
  return client.getQueryData<boolean>(likedKey(trackId));
}

export function setLiked(trackId: string, liked: boolean, client: QueryClient = pageQueryClient): void {
  client.setQueryData(likedKey(trackId), liked);
}

/** The toggles running now, by track id (what the buttons show as busy; not service data). */
export interface LikesState {
  toggling: Readonly<Record<string, true>>;
}

export const useLikesStore = create<LikesState>()(() => ({ toggling: {} }));

interface Waiter {
  resolve: (liked: boolean) => void;
  reject: (error: Error) => void;
}

let pending = new Map<string, Waiter[]>();
let scheduled = false;

async function runBatch(): Promise<void> {
  scheduled = false;
  const batch = pending;
  pending = new Map();
  const ids = [...batch.keys()];
  // Consecutive look-ups of at most 200 ids each.
  for (let start = 0; start < ids.length; start += LIKE_LOOKUP_LIMIT) {
    const chunk = ids.slice(start, start + LIKE_LOOKUP_LIMIT);
    const result = await Promise.resolve()
      .then(() => api.fetchLikedMap(chunk))
      .catch(() => null);
    for (const id of chunk) {
      for (const waiter of batch.get(id) ?? []) {
        if (result?.ok) waiter.resolve(result.value.liked[id] === true);
        else waiter.reject(new Error(result ? result.failure.message : "look-up failed"));
      }
    }
  }
}

/** One id's look-up; ids asked for within 50 ms share one request. */
function lookUpLiked(trackId: string): Promise<boolean> {
  return new Promise((resolve, reject) => {
    pending.set(trackId, [...(pending.get(trackId) ?? []), { resolve, reject }]);
    if (scheduled) return;
    scheduled = true;
    setTimeout(() => void runBatch(), LIKE_BATCH_DELAY_MS);
  });
}

/**
 * Makes sure the liked state of `trackId` is (being) looked up. Settles when
 * the look-up that carries the id is done, whatever its outcome.
 */
export function ensureLikeState(trackId: string, client: QueryClient = pageQueryClient): Promise<void> {
  if (trackId === "" || isTrackLiked(trackId, client) !== undefined) return Promise.resolve();
  return client.fetchQuery(likedStateQuery(trackId)).then(
    () => undefined,
    () => undefined,
  );
}

function setToggling(trackId: string, running: boolean): void {
  useLikesStore.setState((s) => {
    const toggling = { ...s.toggling };
    if (running) toggling[trackId] = true;
    else delete toggling[trackId];
    return { toggling };
  });
}

/**
 * A like: the new state shows at once; the answer's state on success, unless
 * a later like of the track runs (its state stays shown); on failure the old
 * one comes back while this change's state still shows (an unknown old state
 * is looked up again). It settles the liked songs and the library (its liked
 * count).
 */
const likeChange: ChangeSpec<string, { isLiked: boolean }> = {
  action: toggleLikedTrack,
  apply: (trackId, client) => {
    const previous = isTrackLiked(trackId, client);
    const shown = !(previous ?? false);
    setLiked(trackId, shown, client);
    return () => {
      if (isTrackLiked(trackId, client) !== shown) return;
      if (previous === undefined) void client.invalidateQueries({ queryKey: likedKey(trackId), exact: true });
      else setLiked(trackId, previous, client);
    };
  },
  onSuccess: ({ isLiked }, trackId, client, { newest }) => {
    if (newest) setLiked(trackId, isLiked, client);
  },
  // The track's own state is touched too, so a look-up already running cannot land over the new mark.
  touches: (trackId) => [likedKey(trackId), likedTracksQuery().queryKey, libraryQuery().queryKey],
};

/**
 * The like toggle of every like button: ignored while one runs for the same
 * track, and while the track's state is not known yet: the service's request
 * flips the state, so a press meant to like a song not yet known to be liked
 * would un-like it. Such a press asks for the state instead (a look-up that
 * runs already is shared), and the button shows it once it is known. Answers
 * the running toggle, or null when the press was ignored.
 */
export function toggleTrackLike(trackId: string): Promise<void> | null {
  if (trackId === "" || useLikesStore.getState().toggling[trackId]) return null;
  if (isTrackLiked(trackId) === undefined) {
    void ensureLikeState(trackId);
    return null;
  }
  setToggling(trackId, true);
  return runChange(likeChange, trackId)
    .then(() => undefined)
    .finally(() => setToggling(trackId, false));
}

/**
 * One like of the track, whatever else runs on it (the like shortcut: every
 * press flips the mark). A state not known yet is looked up first and the
 * known state flipped; when the look-up fails nothing is sent (the service's
 * request flips, so a guess could un-like a liked song) and the answer is a
 * failure. Answers the service's answer.
 */
export async function likeTrack(trackId: string): Promise<ActionAnswer<{ isLiked: boolean }>> {
  if (isTrackLiked(trackId) === undefined) {
    await ensureLikeState(trackId);
    if (isTrackLiked(trackId) === undefined) return { ok: false, reason: "internal_error" };
  }
  return runChange(likeChange, trackId);
}

/**
 * Liked state of one track for a like button: looked up when unknown (only
 * while mounted). Busy while a toggle runs and while the unknown state is
 * being looked up; `toggle` answers whether the press started a toggle.
 */
export function useTrackLike(trackId: string | null | undefined): {
  liked: boolean | undefined;
  busy: boolean;
  toggle: () => boolean;
} {
  const id = trackId ?? "";
  // The page's cache, which the toggle writes too.
  const { data: liked, fetchStatus } = useQuery(likedStateQuery(id), pageQueryClient);
  const toggling = useLikesStore((s) => s.toggling[id] === true);
  const busy = toggling || (liked === undefined && fetchStatus !== "idle");
  const toggle = useCallback(() => toggleTrackLike(id) !== null, [id]);
  return { liked, busy, toggle };
}

/** Test seam: forgets the pending batch and every known state. */
export function resetLikesForTests(): void {
  pending = new Map();
  scheduled = false;
  pageQueryClient.removeQueries({ queryKey: ["liked"] });
  useLikesStore.setState({ toggling: {} });
}
