// The recommendation preferences behind the controls: one query, changed by
// one change per edit. A change shows at once and sends only its fields; the
// answer becomes the preferences, except that while a later change runs only
// this change's fields are taken from it. A failure says so and puts back only
// this change's values (while they still show); the preferences are read anew
// once the last change on them settles.

import { queryOptions } from "@tanstack/react-query";
import type { RecommendationPrefs } from "../../api/account-contracts";
import { unwrapResult } from "../../api/client";
import * as api from "../../api/endpoints";
import { answerOf, storeAnswer, type ChangeSpec } from "../../query/change";
import type { PrefsChanges } from "./actions";

export const SAVE_FAILED = "Couldn't save that. Try again.";
export const LOAD_FAILED = "Couldn't load your recommendation settings.";

export const recommendationPrefsQuery = () =>
  queryOptions({
    queryKey: ["radio", "recommendation-prefs"] as const,
    queryFn: async ({ signal }) => unwrapResult(await api.fetchRecommendationPrefs({ signal })),
  });

const PREFS_KEY = recommendationPrefsQuery().queryKey;

export function prefsChange(onFailure: (reason: string) => void): ChangeSpec<PrefsChanges, { value: RecommendationPrefs }> {
  return {
    action: async (changes) => answerOf(await api.updateRecommendationPrefs(changes)),
    apply: (changes, client) => {
      const before = client.getQueryData<RecommendationPrefs>(PREFS_KEY);
      if (!before) return undefined;
      client.setQueryData<RecommendationPrefs>(PREFS_KEY, { ...before, ...changes });
      return () =>
        client.setQueryData<RecommendationPrefs>(PREFS_KEY, (prefs) => {
          if (!prefs) return prefs;
          const back = { ...prefs };
          for (const field of Object.keys(changes) as (keyof PrefsChanges)[]) {
            if (prefs[field] === changes[field]) Object.assign(back, { [field]: before[field] });
          }
          return back;
        });
    },
    onSuccess: ({ value }, changes, client, info) => storeAnswer(client, PREFS_KEY, value, changes, info),
    // The preferences also shape the suggestions of home and discover.
    touches: () => [PREFS_KEY, ["home"], ["discover"]],
    onFailure,
  };
}
