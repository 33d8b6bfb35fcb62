// The page's one player store and the hook that reads a slice of it.

import { useStore } from "zustand";
import { broadcastJamIntent, createJamBinding, installJamHooks, withRemoteApply } from "./jam";
import { createPlayerStore, type PlayerState } from "./store";
import { shownPosition } from "./viewRules";

export const playerStore = createPlayerStore({ broadcastJamIntent, withRemoteApply });

/** The page's Jam binding over the player store; its hooks are the store's. */
export const jamBinding = createJamBinding(playerStore);
installJamHooks(jamBinding.hooks);

export function usePlayerStore<T>(selector: (state: PlayerState) => T): T {
  return useStore(playerStore, selector);
}

/** The position in whole seconds (see `shownPosition`): a view reading it draws once a second. */
export function useShownProgress(): number {
  return useStore(playerStore, (state) => shownPosition(state.progress));
}
