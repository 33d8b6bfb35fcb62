// Settings kept on the device at once and on the account a second later. The
// newer of the device's and the account's copies wins when the store is
// hydrated; a device copy that wins is stamped anew and uploaded.

import { createStore, type StoreApi } from "zustand/vanilla";

export type SaveState = "idle" | "saving" | "saved" | "failed";

export interface Envelope<T> {
  value: T;
  updatedAt: number;
}

export interface SyncedState<T> {
  value: T;
  /** Time of the value in milliseconds since the epoch; 0 until something is known. */
  updatedAt: number;
  hydrated: boolean;
  saving: SaveState;
}

export interface SyncedSettingsOptions<T> {
  sanitize: (value: unknown) => T;
  defaults: () => T;
  /** The stored envelope as parsed JSON, or nothing. */
  readLocal: () => unknown;
  writeLocal: (envelope: Envelope<T>) => void;
  /** Sends the envelope to the account; answers whether it was accepted. */
  save: (envelope: Envelope<T>) => Promise<boolean>;
  saveDelayMs?: number;
  now?: () => number;
}

export interface SyncedSettings<T> {
  store: StoreApi<SyncedState<T>>;
  getState(): SyncedState<T>;
  hydrate(serverCopy?: unknown): void;
  update(partial: Partial<T>): void;
  reset(): void;
  retrySave(): void;
  clear(): void;
}

export const SAVE_DELAY_MS = 1_000;

export function createSyncedSettings<T extends object>(options: SyncedSettingsOptions<T>): SyncedSettings<T> {
  const { sanitize, defaults, save } = options;
  const delay = options.saveDelayMs ?? SAVE_DELAY_MS;
  const now = options.now ?? (() => Date.now());
  const store = createStore<SyncedState<T>>()(() => ({ value: defaults(), updatedAt: 0, hydrated: false, saving: "idle" }));
  let timer: ReturnType<typeof setTimeout> | null = null;
  // Bumped by every save and by clear(), so that only the latest answer counts.
  let generation = 0;

  function envelopeOf(raw: unknown): Envelope<T> | null {
    if (!raw || typeof raw !== "object" || Array.isArray(raw)) return null;
    const { value, updatedAt } = raw as { value?: unknown; updatedAt?: unknown };
    return { value: sanitize(value), updatedAt: typeof updatedAt === "number" && Number.isFinite(updatedAt) ? updatedAt : 0 };
  }

  function readLocal(): Envelope<T> | null {
    try {
      return envelopeOf(options.readLocal());
    } catch {
      return null;
    }
  }

  function cancelTimer(): void {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function scheduleSave(): void {
    cancelTimer();
    timer = setTimeout(() => {
      timer = null;
      const { value, updatedAt } = store.getState();
      const mine = ++generation;
      let answer: Promise<boolean>;
      try {
        answer = save({ value, updatedAt });
      } catch {
        answer = Promise.resolve(false);
      }
      void answer
        .catch(() => false)
        .then((accepted) => {
          // A newer change has its own save coming; a cleared store has none.
          if (mine !== generation || timer !== null) return;
          store.setState({ saving: accepted ? "saved" : "failed" });
        });
    }, delay);
  }

  function commit(value: T): void {
    const hydrated = store.getState().hydrated;
    const updatedAt = now();
    store.setState(hydrated ? { value, updatedAt, saving: "saving" } : { value, updatedAt });
    try {
      options.writeLocal({ value, updatedAt });
    } catch {
      // the device copy is best effort
    }
    if (hydrated) scheduleSave();
  }

  return {
    store,
    getState: () => store.getState(),
    hydrate(serverCopy) {
      const server = envelopeOf(serverCopy);
      const local = readLocal();
      const useLocal = local !== null && (server === null || local.updatedAt > server.updatedAt);
      const chosen = useLocal ? local : server;
      store.setState({
        value: chosen ? chosen.value : defaults(),
        updatedAt: chosen ? chosen.updatedAt : 0,
        hydrated: true,
        saving: "idle",
      });
      if (useLocal) commit(local.value);
    },
    update(partial) {
      commit(sanitize({ ...store.getState().value, ...partial }));
    },
    reset() {
      commit(defaults());
    },
    retrySave() {
      const { hydrated, saving } = store.getState();
      if (!hydrated || saving !== "failed") return;
      store.setState({ saving: "saving" });
      scheduleSave();
    },
    clear() {
      cancelTimer();
      generation += 1;
      store.setState({ value: defaults(), updatedAt: 0, hydrated: false, saving: "idle" });
    },
  };
}
