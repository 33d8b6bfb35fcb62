// The playback controller's component: one per signed-in page, above the
// onboarding screens and the main frame alike.

import { useMemo, type ReactNode } from "react";
import type { UserPreferences } from "../../api/account-contracts";
import { AudioEngineContext, type AudioEngineValue } from "./audioEngineContext";
import { getCrossfadeEngine } from "./engine";
import { playerStore } from "./playerStore";
import { classifyPlayRejection } from "./recovery";

export interface AudioProviderProps {
  initialPreferences?: UserPreferences | null;
  /** Whether a restored queue starts playing by itself (the desktop passes false). */
  playOnRestore?: boolean;
  children?: ReactNode;
}

export function AudioProvider({ children }: AudioProviderProps) {
  const value = useMemo<AudioEngineValue>(
    () => ({
      getEngine: () => getCrossfadeEngine(),
      ensureContext: () => getCrossfadeEngine().ensureContext(),
      requestPlay: async () => {
        const engine = getCrossfadeEngine();
        try {
          await engine.play();
        } catch (rejection) {
          const code = classifyPlayRejection(engine.getActiveAudio(), rejection);
          if (code !== null) playerStore.getState().reportError(code);
        }
      },
    }),
    [],
  );
  return <AudioEngineContext.Provider value={value}>{children}</AudioEngineContext.Provider>;
}
