// The account's playback preferences: one resource, the `preferences` of the
// ["me"] answer. Every screen reads them from there and every writer changes
// them through `preferencesChange`, which shows the new values in the cache at
// once, puts back only the values it set when the save fails, and settles
// ["me"], so each reader follows what is saved.

import { queryOptions, type QueryClient } from "@tanstack/react-query";
import type { MeResponse, UserPreferences } from "../api/account-contracts";
import type { Result } from "../api/client";
import { updateUserPreferences, type UserPreferencesPatch } from "../api/endpoints";
import { answerOf, runChange, type ActionAnswer, type ChangeSpec } from "./change";
import { queryClient as pageQueryClient } from "./client";
import { meQuery } from "./queries";

export type { UserPreferencesPatch };

const ME_KEY = meQuery().queryKey;

/** The preferences view of the ["me"] entry (null for an account that has none yet). */
export const preferencesQuery = () =>
  queryOptions({ ...meQuery(), select: (me: MeResponse): UserPreferences | null => me.preferences });

export interface PreferencesVars {
  patch: UserPreferencesPatch;
  /**
   * The request, started by the caller at once (a save sent as a screen goes
   * away leaves then); the change waits for its answer.
   */
  sent: Promise<Result<unknown>>;
}

function editPreferences(client: QueryClient, edit: (preferences: UserPreferences) => UserPreferences): void {
  client.setQueryData<MeResponse>(ME_KEY, (me) => (me?.preferences ? { ...me, preferences: edit(me.preferences) } : me));
}

/** Sends only the values the writer changed, so it never overwrites another writer's value. */
export const preferencesChange: ChangeSpec<PreferencesVars, object> = {
  action: async ({ sent }) => answerOf(await sent),
  apply: ({ patch }, client) => {
    const before = client.getQueryData<MeResponse>(ME_KEY)?.preferences;
    if (!before) return undefined;
    editPreferences(client, (preferences) => ({ ...preferences, ...patch }));
    return () =>
      editPreferences(client, (preferences) => {
        const back = { ...preferences };
        for (const key of Object.keys(patch) as (keyof UserPreferencesPatch)[]) {
          // A value set since by another change stays.
          if (preferences[key] === patch[key]) Object.assign(back, { [key]: before[key] });
        }
        return back;
      });
  },
  touches: () => [ME_KEY],
};

/**
 * Saves playback preferences to the account through the change above; never
 * throws. An account that has no preferences yet gets its first record made
 * of `inForce` (the values the player uses now) and the patch, so the values
 * the user did not touch stay what they were instead of the service's own
 * defaults.
 */
export function savePreferences(
  patch: UserPreferencesPatch,
  client: QueryClient = pageQueryClient,
  inForce?: () => UserPreferencesPatch,
): Promise<ActionAnswer> {
  const firstRecord = inForce !== undefined && client.getQueryData<MeResponse>(ME_KEY)?.preferences === null;
  const sent = firstRecord ? { ...inForce(), ...patch } : patch;
  return runChange(preferencesChange, { patch: sent, sent: updateUserPreferences(sent) }, client);
}
