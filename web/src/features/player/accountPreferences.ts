// The player follows the account's playback preferences in the query cache:
// whatever changes them there (a save shown at once, the undo of a refused
// save, a refetch that brings a value set on another device) reaches the
// player, one changed value at a time.

import { hashKey, type QueryClient } from "@tanstack/react-query";
import type { MeResponse, UserPreferences } from "../../api/account-contracts";
import { queryClient as pageQueryClient } from "../../query/client";
import { meQuery } from "../../query/queries";
import { playerStore } from "./playerStore";
import type { PlaybackPreferences, PlayerState } from "./store";

const PLAYBACK_KEYS = [
  "autoplay",
  "crossfadeSeconds",
  "gaplessPlayback",
  "volumeNormalization",
  "defaultVolume",
  "autoResume",
  "rememberQueue",
] as const satisfies readonly (keyof PlaybackPreferences & keyof UserPreferences)[];

const ME_HASH = hashKey(meQuery().queryKey);

/**
 * The playback preferences the player uses now. The default volume is not
 * among them: the player keeps only the level it plays at, which the user
 * may have turned down for the moment.
 */
export function preferencesInForce(state: PlayerState): Required<Omit<PlaybackPreferences, "defaultVolume">> {
  return {
    autoplay: state.autoplay,
    crossfadeSeconds: Math.round(state.crossfadeDurationMs / 1000),
    gaplessPlayback: state.gaplessPlayback,
    volumeNormalization: state.volumeNormalization,
    autoResume: state.autoResume,
    rememberQueue: state.rememberQueue,
  };
}

/** Starts following; answers the stop. */
export function followAccountPreferences(client: QueryClient = pageQueryClient, store = playerStore): () => void {
  let last = client.getQueryData<MeResponse>(meQuery().queryKey)?.preferences ?? null;
  return client.getQueryCache().subscribe((event) => {
    if (event.type !== "updated" || event.query.queryHash !== ME_HASH) return;
    const next = (event.query.state.data as MeResponse | undefined)?.preferences ?? null;
    if (next === null || next === last) return;
    const previous = last;
    last = next;
    const changed: PlaybackPreferences = {};
    for (const key of PLAYBACK_KEYS) {
      if (previous === null || previous[key] !== next[key]) Object.assign(changed, { [key]: next[key] });
    }
    if (Object.keys(changed).length > 0) store.getState().hydratePreferences(changed);
  });
}
