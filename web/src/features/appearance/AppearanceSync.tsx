import { useEffect } from "react";
import { loadPersonalizationAction } from "../../api/personalize";
import { applyAppearance, resetAppearance } from "./apply";
import { watchColourScheme } from "./colour-scheme";
import { appearanceSettings } from "./store";

export interface AppearanceSyncProps {
  /** The account's stored envelope when the caller has it; otherwise it is loaded here. */
  serverCopy?: unknown;
}

/**
 * Hydrates the appearance once per sign-in, applies it to the document while
 * mounted (and again when the desktop's scheme changes under "system"),
 * retries a failed save when the window comes back online, and removes its
 * effects when unmounted at sign-out.
 */
export function AppearanceSync({ serverCopy }: AppearanceSyncProps) {
  useEffect(() => {
    let active = true;
    const settings = appearanceSettings;
    if (!settings.getState().hydrated) {
      settings.hydrate(serverCopy);
      if (serverCopy === undefined) {
        void loadPersonalizationAction()
          .then((record) => {
            if (active && record?.appearance) settings.hydrate(record.appearance);
          })
          .catch(() => {});
      }
    }
    const apply = () => applyAppearance(settings.getState().value);
    apply();
    const unsubscribe = settings.store.subscribe((state, previous) => {
      if (state.value !== previous.value) apply();
    });
    const unwatch = watchColourScheme(() => {
      if (settings.getState().value.mode === "system") apply();
    });
    const onOnline = () => settings.retrySave();
    window.addEventListener("online", onOnline);
    return () => {
      active = false;
      unsubscribe();
      unwatch();
      window.removeEventListener("online", onOnline);
      resetAppearance();
      settings.clear();
    };
    // Hydration takes the copy given at the first mount of a sign-in.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return null;
}
