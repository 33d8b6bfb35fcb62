// The per-track "liked" state every like button reads and writes, its batched
// look-up and the one like toggle. A missing id means "not known yet": a
// failed look-up leaves its ids unknown (the service's like request toggles,
// so a liked song wrongly shown as not liked would be un-liked by a press).

import { useCallback, useEffect } from "react";
import { create } from "zustand";
import * as api from "../../api/endpoints";
import { runChange, type ChangeSpec } from "../../query/change";
import { libraryQuery, likedTracksQuery } from "../../query/queries";
import { toggleLikedTrack } from "./library-actions";

/** A like settles the liked songs and the library (its liked count); the optimistic mark is the toggle's own. */
const likeChange: ChangeSpec<string, { isLiked: boolean }> = {
  action: toggleLikedTrack,
  touches: () => [likedTracksQuery().queryKey, libraryQuery().queryKey],
};

export interface LikesState {
  likes: Readonly<Record<string, boolean>>;
  /** Track ids whose toggle is running (one at a time per id, across every button). */
  toggling: Readonly<Record<string, true>>;
  setLiked: (trackId: string, liked: boolean) => void;
}

export const useLikesStore = create<LikesState>()((set) => ({
  likes: {},
  toggling: {},
  setLiked: (trackId, liked) => set((s) => ({ likes: { ...s.likes, [trackId]: liked } })),
}));

export const LIKE_BATCH_DELAY_MS = 50;
/** The most ids the service takes in one look-up. */
export const LIKE_LOOKUP_LIMIT = 200;

let pending: string[] = [];
let scheduled: Promise<void> | null = null;

function isKnown(trackId: string): boolean {
  return Object.hasOwn(useLikesStore.getState().likes, trackId);
}

async function runBatch(): Promise<void> {
  scheduled = null;
  const ids = pending.filter((id) => !isKnown(id));
  pending = [];
  // Consecutive look-ups of at most 200 ids each.
  for (let start = 0; start < ids.length; start += LIKE_LOOKUP_LIMIT) {
    const chunk = ids.slice(start, start + LIKE_LOOKUP_LIMIT);
    try {
      const result = await api.fetchLikedMap(chunk);
      if (!result.ok) continue;
      const answer = result.value.liked;
      useLikesStore.setState((s) => {
        const likes = { ...s.likes };
        for (const id of chunk) likes[id] = answer[id] === true;
        return { likes };
      });
    } catch {
      // Left unknown; a later request asks again.
    }
  }
}

/**
 * Makes sure the liked state of `trackId` is (being) looked up; ids asked for
 * within 50 ms share one look-up. Settles when the batch that carries the id is done.
 */
export function ensureLikeState(trackId: string): Promise<void> {
  if (trackId === "" || isKnown(trackId)) return Promise.resolve();
  if (!pending.includes(trackId)) pending.push(trackId);
  if (scheduled === null) {
    scheduled = new Promise<void>((resolve) => {
      setTimeout(() => void runBatch().finally(resolve), LIKE_BATCH_DELAY_MS);
    });
  }
  return scheduled;
}

export function setLiked(trackId: string, liked: boolean): void {
  useLikesStore.getState().setLiked(trackId, liked);
}

function setToggling(trackId: string, running: boolean): void {
  useLikesStore.setState((s) => {
    const toggling = { ...s.toggling };
    if (running) toggling[trackId] = true;
    else delete toggling[trackId];
    return { toggling };
  });
}

function restore(trackId: string, previous: boolean | undefined): void {
  useLikesStore.setState((s) => {
    const likes = { ...s.likes };
    if (previous === undefined) delete likes[trackId];
    else likes[trackId] = previous;
    return { likes };
  });
}

/**
 * The like toggle of every like button: ignored while one runs for the same
 * track; the new state shows at once; the answer's state on success, the old
 * one back on failure. Answers whether a request was made.
 */
export async function toggleTrackLike(trackId: string): Promise<boolean> {
  const state = useLikesStore.getState();
  if (trackId === "" || state.toggling[trackId]) return false;
  const previous = Object.hasOwn(state.likes, trackId) ? state.likes[trackId] : undefined;
  setToggling(trackId, true);
  state.setLiked(trackId, !(previous ?? false));
  try {
    const result = await runChange(likeChange, trackId);
    if (result.ok) setLiked(trackId, result.isLiked);
    else restore(trackId, previous);
  } finally {
    setToggling(trackId, false);
  }
  return true;
}

/** Liked state of one track for a like button: looked up when unknown (only while mounted). */
export function useTrackLike(trackId: string | null | undefined): {
  liked: boolean | undefined;
  busy: boolean;
  toggle: () => void;
} {
  const id = trackId ?? "";
  const liked = useLikesStore((s) => (id !== "" && Object.hasOwn(s.likes, id) ? s.likes[id] : undefined));
  const busy = useLikesStore((s) => s.toggling[id] === true);
  useEffect(() => {
    if (id !== "" && liked === undefined) void ensureLikeState(id);
  }, [id, liked]);
  const toggle = useCallback(() => void toggleTrackLike(id), [id]);
  return { liked, busy, toggle };
}

/** Test seam: forgets the pending batch and every known state. */
export function resetLikesForTests(): void {
  pending = [];
  scheduled = null;
  useLikesStore.setState({ likes: {}, toggling: {} });
}

