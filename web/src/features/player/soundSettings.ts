// The page's sound settings: kept in local storage at once and saved to the
// account one second after the last change. The newer of the two copies wins
// when the account's copy arrives.

import { createStore, type StoreApi } from "zustand/vanilla";
import { savePersonalization } from "../../api/endpoints";
import { STORAGE_KEYS } from "../../lib/storage-keys";
import {
  BUILT_IN_PRESETS,
  MAX_PROFILES,
  MAX_USER_PRESETS,
  defaultEffects,
  sanitizeEffects,
  sanitizeName,
  sanitizeSettings,
  type AudioEffects,
  type BuiltInPreset,
  type EqBand,
  type SoundProfile,
  type SoundSettingsRecord,
  type UserPreset,
} from "./effects";

export const SOUND_SETTINGS_KEY = STORAGE_KEYS.audioEffects;
export const SAVE_DELAY_MS = 1000;

export type SaveStatus = "idle" | "saving" | "saved" | "failed";

export interface SoundSettingsState {
  effects: AudioEffects;
  customPresets: UserPreset[];
  profiles: SoundProfile[];
  updatedAt: number;
  hydrated: boolean;
  saving: SaveStatus;
}

export interface SoundSettingsActions {
  /**
   * Merges the account's copy with the local one. `null` before the account
   * has answered adopts the local copy as it is; pass `accountAnswered` true
   * when the account answered that it holds none, so the local copy is saved.
   */
  hydrate(accountCopy: unknown, accountAnswered?: boolean): void;
  update(partial: Partial<AudioEffects>): void;
  setBand(index: number, partial: Partial<EqBand>): void;
  applyPreset(id: string): void;
  savePreset(name: string): UserPreset | null;
  deletePreset(id: string): void;
  saveProfile(name: string): SoundProfile | null;
  applyProfile(id: string): void;
  deleteProfile(id: string): void;
  resetCurve(): void;
  resetAll(): void;
  retrySave(): void;
  clear(): void;
}

export type SoundSettingsStore = StoreApi<SoundSettingsState & SoundSettingsActions>;

export interface SoundSettingsDeps {
  storage: Pick<Storage, "getItem" | "setItem"> | null;
  /** Sends the record to the account; true when it was accepted. */
  save: (record: SoundSettingsRecord) => Promise<boolean>;
  now: () => number;
  random: () => number;
}

const SHELF_KEYS = ["preampDb", "bassDb", "trebleDb"] as const;

function initialState(): SoundSettingsState {
  return { effects: defaultEffects(), customPresets: [], profiles: [], updatedAt: 0, hydrated: false, saving: "idle" };
}

function readLocal(storage: SoundSettingsDeps["storage"]): SoundSettingsRecord | null {
  try {
    const text = storage?.getItem(SOUND_SETTINGS_KEY) ?? null;
    if (text === null) return null;
    const parsed: unknown = JSON.parse(text);
    if (typeof parsed !== "object" || parsed === null || Array.isArray(parsed)) return null;
    return sanitizeSettings(parsed);
  } catch {
    return null;
  }
}

function idSuffix(now: number, random: () => number): string {
  let tail = "";
  for (let i = 0; i < 6; i++) tail += Math.floor(random() * 36).toString(36);
  return (now.toString(36) + tail)
    .toLowerCase()
    .replace(/[^a-z0-9-]/g, "")
    .slice(0, 30);
}

const FLAT = BUILT_IN_PRESETS[0] as BuiltInPreset;

function withPreset(effects: AudioEffects, preset: BuiltInPreset, enabled: boolean): AudioEffects {
  return {
    ...effects,
    enabled,
    presetId: preset.id,
    preampDb: preset.preampDb,
    bands: copyBands(preset.bands),
    bassDb: preset.bassDb,
    trebleDb: preset.trebleDb,
  };
}

function copyBands(bands: readonly EqBand[]): EqBand[] {
  return bands.map((band) => ({ ...band }));
}

export function createSoundSettingsStore(deps: SoundSettingsDeps): SoundSettingsStore {
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Bumped by every save and by clear(), so that only the latest save's answer counts.
  let generation = 0;

  return createStore<SoundSettingsState & SoundSettingsActions>()((set, get) => {
    const record = (): SoundSettingsRecord => {
      const { effects, customPresets, profiles, updatedAt } = get();
      return { effects, customPresets, profiles, updatedAt };
    };

    const scheduleSave = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        timer = undefined;
        const sent = record();
        const mine = ++generation;
        deps.save(sent).then(
          (ok) => settle(mine, ok),
          () => settle(mine, false),
        );
      }, SAVE_DELAY_MS);
    };

    const settle = (mine: number, ok: boolean) => {
      // A change made while the request was out has its own save coming; a later
      // save answers for itself, and a cleared store has nothing to report.
      if (mine !== generation || timer !== undefined || !get().hydrated) return;
      set({ saving: ok ? "saved" : "failed" });
    };

    const commit = (change: Partial<Pick<SoundSettingsRecord, "effects" | "customPresets" | "profiles">>) => {
      const { hydrated } = get();
      set({ ...change, updatedAt: deps.now(), ...(hydrated ? { saving: "saving" as const } : {}) });
      try {
        deps.storage?.setItem(SOUND_SETTINGS_KEY, JSON.stringify(record()));
      } catch {
        // A full or refused storage keeps the settings for this page only.
      }
      if (hydrated) scheduleSave();
    };

    const setEffects = (effects: AudioEffects) => commit({ effects: sanitizeEffects(effects) });

    return {
      ...initialState(),

      hydrate(accountCopy, accountAnswered = accountCopy !== null && accountCopy !== undefined) {
        const account = accountCopy === null || accountCopy === undefined ? null : sanitizeSettings(accountCopy);
        const local = readLocal(deps.storage);
        const chosen = local !== null && (account === null || local.updatedAt > account.updatedAt) ? local : account;
        clearTimeout(timer);
        timer = undefined;
        set({ ...(chosen ?? { ...initialState() }), hydrated: true, saving: "idle" });
        if (chosen !== null && chosen === local && accountAnswered) {
          commit({ effects: local.effects, customPresets: local.customPresets, profiles: local.profiles });
        }
      },

      update(partial) {
        const touchesCurve = SHELF_KEYS.some((key) => key in partial);
        setEffects({ ...get().effects, ...partial, ...(touchesCurve ? { presetId: "custom" } : {}) });
      },

      setBand(index, partial) {
        const effects = get().effects;
        if (!Number.isInteger(index) || index < 0 || index >= effects.bands.length) return;
        const bands = effects.bands.map((band, i) => (i === index ? { ...band, ...partial } : band));
        setEffects({ ...effects, bands, presetId: "custom", enabled: true });
      },

      applyPreset(id) {
        const found = BUILT_IN_PRESETS.find((p) => p.id === id) ?? get().customPresets.find((p) => p.id === id);
        if (found !== undefined) setEffects(withPreset(get().effects, found, true));
      },

      savePreset(name) {
        const { customPresets, effects } = get();
        if (customPresets.length >= MAX_USER_PRESETS) return null;
        const created: UserPreset = {
          id: `user-${idSuffix(deps.now(), deps.random)}`,
          name: sanitizeName(name) || "My preset",
          preampDb: effects.preampDb,
          bands: copyBands(effects.bands),
          bassDb: effects.bassDb,
          trebleDb: effects.trebleDb,
        };
        commit({ customPresets: [...customPresets, created], effects: { ...effects, presetId: created.id } });
        return created;
      },

      deletePreset(id) {
        const { customPresets, effects } = get();
        commit({
          customPresets: customPresets.filter((p) => p.id !== id),
          ...(effects.presetId === id ? { effects: { ...effects, presetId: "custom" } } : {}),
        });
      },

      saveProfile(name) {
        const { profiles, effects } = get();
        if (profiles.length >= MAX_PROFILES) return null;
        const created: SoundProfile = {
          id: `profile-${idSuffix(deps.now(), deps.random)}`,
          name: sanitizeName(name) || "My sound",
          effects: { ...effects, bands: copyBands(effects.bands), enabled: true },
        };
        commit({ profiles: [...profiles, created] });
        return created;
      },

      applyProfile(id) {
        const found = get().profiles.find((p) => p.id === id);
        if (found === undefined) return;
        setEffects({ ...found.effects, bands: copyBands(found.effects.bands), enabled: true });
      },

      deleteProfile(id) {
        commit({ profiles: get().profiles.filter((p) => p.id !== id) });
      },

      resetCurve() {
        const effects = get().effects;
        setEffects(withPreset(effects, FLAT, effects.enabled));
      },

      resetAll() {
        commit({ effects: defaultEffects() });
      },

      retrySave() {
        const { hydrated, saving } = get();
        if (!hydrated || saving !== "failed") return;
        set({ saving: "saving" });
        scheduleSave();
      },

      clear() {
        clearTimeout(timer);
        timer = undefined;
        generation += 1;
        set(initialState());
      },
    };
  });
}

let pageStore: SoundSettingsStore | undefined;

/** The page's one sound settings store, saving through the account's personalization record. */
export function getSoundSettingsStore(): SoundSettingsStore {
  pageStore ??= createSoundSettingsStore({
    storage: typeof localStorage === "undefined" ? null : localStorage,
    // Not a change of the change builder: the settings live on the device first (the sound follows at
    // once, also without the service), and the account's copy is the newest device copy sent a moment
    // after the last move and sent again when the connection is back. No query holds it, so no key to
    // settle and nothing to roll back: a refused save keeps the device copy and says so.
    save: async (record) => (await savePersonalization({ audioEffects: record })).ok,
    now: () => Date.now(),
    random: Math.random,
  });
  return pageStore;
}
