// What the playback controller offers the views below it: the engine itself,
// a play of the active element whose rejection is classified like any other
// playback failure, and the audio context's set-up, which the Play buttons
// call inside the click so the context is made within a user gesture.

import { createContext, useCallback, useContext } from "react";
import type { CrossfadeEngine } from "./engine";
import { playerStore } from "./playerStore";

export interface AudioEngineValue {
  /** The page's one engine. */
  getEngine(): CrossfadeEngine;
  /** Plays the active element; a rejection reaches the store as a playback error. */
  requestPlay(): Promise<void>;
  /** Builds or resumes the audio context. */
  ensureContext(): Promise<void>;
}

export const AudioEngineContext = createContext<AudioEngineValue | null>(null);

export function useAudioEngine(): AudioEngineValue {
  const value = useContext(AudioEngineContext);
  if (value === null) throw new Error("useAudioEngine must be used inside AudioProvider");
  return value;
}

/**
 * The Play/Pause buttons' action: before resuming, the audio context is built
 * or resumed in the same click (not awaited, errors ignored), then the store
 * flips its intent.
 */
export function useTogglePlayback(): () => void {
  const { ensureContext } = useAudioEngine();
  return useCallback(() => {
    const state = playerStore.getState();
    if (!state.isPlaying) void ensureContext().catch(() => {});
    state.togglePlayback();
  }, [ensureContext]);
}
