// The state behind the recommendation controls. Every change shows at once
// and is sent as its own numbered request; only the answer to the newest
// request replaces the form. A failure says so and, when no newer request
// runs, reloads the preferences from the service (putting back the values
// from before the change could wipe a later change that did save).

import type { RecommendationPrefs } from "../../api/account-contracts";
import type { PrefsChanges } from "./actions";

export const SAVE_FAILED = "Couldn't save that. Try again.";
export const LOAD_FAILED = "Couldn't load your recommendation settings.";

export interface PrefsFormState {
  status: "loading" | "ready" | "failed";
  prefs: RecommendationPrefs | null;
  message: string | null;
}

export interface PrefsFormDeps {
  load: () => Promise<RecommendationPrefs>;
  save: (changes: PrefsChanges) => Promise<RecommendationPrefs>;
  onState: (state: PrefsFormState) => void;
}

export interface PrefsForm {
  load(): void;
  change(changes: PrefsChanges): void;
  state(): PrefsFormState;
}

export function createPrefsForm({ load, save, onState }: PrefsFormDeps): PrefsForm {
  let current: PrefsFormState = { status: "loading", prefs: null, message: null };
  let latest = 0;
  const set = (next: Partial<PrefsFormState>) => {
    current = { ...current, ...next };
    onState(current);
  };

  function reload(showLoading: boolean): void {
    const number = ++latest;
    if (showLoading) set({ status: "loading" });
    load().then(
      (prefs) => number === latest && set({ status: "ready", prefs }),
      () => {
        if (number !== latest) return;
        // A failed first load shows its message instead of the form; a failed reload keeps the form.
        if (current.prefs === null) set({ status: "failed" });
      },
    );
  }

  return {
    load: () => reload(true),
    state: () => current,
    change(changes) {
      if (current.prefs === null) return;
      const number = ++latest;
      set({ prefs: { ...current.prefs, ...changes }, message: null });
      save(changes).then(
        (prefs) => number === latest && set({ prefs }),
        () => {
          set({ message: SAVE_FAILED });
          if (number === latest) reload(false);
        },
      );
    },
  };
}
