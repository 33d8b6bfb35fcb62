// The page's one player store and the hook that reads a slice of it.

import { useCallback, useRef, useSyncExternalStore } from "react";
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

/** Calls `onChange` at each change of the store and of the page's visibility; returns the undo. */
function subscribeShown(onChange: () => void): () => void {
  const unsubscribe = playerStore.subscribe(onChange);
  document.addEventListener("visibilitychange", onChange);
  return () => {
    unsubscribe();
    document.removeEventListener("visibilitychange", onChange);
  };
}

/**
 * The position in whole seconds (see `shownPosition`): a view reading it draws once a second. While the
 * page is hidden it stands where it was, so a hidden window does no work for its time and seek bar: the
 * web engine spends far more on a change of the slider's value together with its time than on either
 * alone, seen or not. It is up to date as soon as the page is seen again. `held` stands it still in the
 * same way while its view lies under another (the player bar under the full-screen player): the two seek
 * bars moving together had the engine draw the whole window again each second.
 */
export function useShownProgress(held = false): number {
  const shown = useRef(shownPosition(playerStore.getState().progress));
  const snapshot = useCallback(() => {
    if (!held && document.visibilityState !== "hidden") shown.current = shownPosition(playerStore.getState().progress);
    return shown.current;
  }, [held]);
  return useSyncExternalStore(subscribeShown, snapshot);
}
