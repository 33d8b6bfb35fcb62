// Recent searches: at most ten texts, newest first, kept on this device under
// "quorvane-search-history" whoever is signed in.

import { create } from "zustand";
import { createJSONStorage, persist } from "zustand/middleware";
import { STORAGE_KEYS } from "../../lib/storage-keys";

export const HISTORY_LIMIT = 10;

export interface SearchHistoryState {
  recent: string[];
  addRecent: (text: string) => void;
  removeRecent: (text: string) => void;
  clearRecent: () => void;
}

/** `recent` with `text` first (trimmed; empty texts are not kept), no duplicates, at most ten. */
export function withRecent(recent: readonly string[], text: string): string[] {
  const entry = text.trim();
  if (entry === "") return [...recent];
  return [entry, ...recent.filter((item) => item !== entry)].slice(0, HISTORY_LIMIT);
}

function storedRecent(value: unknown): string[] {
  const recent = (value as { recent?: unknown } | null)?.recent;
  if (!Array.isArray(recent)) return [];
  return recent.filter((item): item is string => typeof item === "string" && item.trim() !== "").slice(0, HISTORY_LIMIT);
}

export const useSearchHistory = create<SearchHistoryState>()(
  persist(
    (set) => ({
      recent: [],
      addRecent: (text) => set((state) => ({ recent: withRecent(state.recent, text) })),
      removeRecent: (text) => set((state) => ({ recent: state.recent.filter((item) => item !== text) })),
      clearRecent: () => set({ recent: [] }),
    }),
    {
      name: STORAGE_KEYS.searchHistory,
      version: 0,
      storage: createJSONStorage(() => localStorage),
      partialize: (state) => ({ recent: state.recent }),
      merge: (persisted, current) => ({ ...current, recent: storedRecent(persisted) }),
    },
  ),
);
