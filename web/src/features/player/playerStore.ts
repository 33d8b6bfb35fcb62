// The page's one player store and the hook that reads a slice of it.

import { useStore } from "zustand";
import { createPlayerStore, type PlayerState } from "./store";

export const playerStore = createPlayerStore();

export function usePlayerStore<T>(selector: (state: PlayerState) => T): T {
  return useStore(playerStore, selector);
}
