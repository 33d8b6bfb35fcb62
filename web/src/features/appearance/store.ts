// The page's one appearance store: kept in local storage at once and saved to
// the account a second after the last change.

import { useStore } from "zustand";
import { readStorage, STORAGE_KEYS, writeStorage } from "../../lib/storage-keys";
import { saveAppearanceAction } from "../../api/personalize";
import { DEFAULT_APPEARANCE, sanitizeAppearance, type AppearanceSettings } from "./settings";
import { createSyncedSettings, type SyncedState } from "./synced-settings";

export const appearanceSettings = createSyncedSettings<AppearanceSettings>({
  sanitize: sanitizeAppearance,
  defaults: () => ({ ...DEFAULT_APPEARANCE }),
  readLocal: () => {
    const text = readStorage("local", STORAGE_KEYS.appearance);
    return text === null ? null : (JSON.parse(text) as unknown);
  },
  writeLocal: (envelope) => {
    writeStorage("local", STORAGE_KEYS.appearance, JSON.stringify(envelope));
  },
  // Not a change of the change builder: the device copy is the truth the window is drawn from at once
  // (before sign-in and without the service too); the account's copy is the newest envelope sent a
  // second after the last change and again when the connection is back, and the newer copy wins on the
  // next start. No query holds it, so no key to settle and nothing to roll back.
  save: async (envelope) => (await saveAppearanceAction(envelope)).ok,
});

export function useAppearance<T>(selector: (state: SyncedState<AppearanceSettings>) => T): T {
  return useStore(appearanceSettings.store, selector);
}
