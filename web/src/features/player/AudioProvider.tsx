// The playback controller's component: one per signed-in page, above the
// onboarding screens and the main frame alike, so moving between them keeps
// what plays. Unmounting it (signing out) stops the controller and pauses.

import { useEffect, useMemo, useRef, type ReactNode } from "react";
import type { UserPreferences } from "../../api/account-contracts";
import { connectivityMonitor } from "../../api/images";
import { loadPersonalizationAction } from "../../api/personalize";
import { whenIdle } from "../../lib/idle";
import { AudioEngineContext, type AudioEngineValue } from "./audioEngineContext";
import { startPlaybackController } from "./controller";
import { getCrossfadeEngine } from "./engine";
import { startJamFollowing } from "./jam";
import { browserMediaSession } from "./mediaSession";
import { offlineAccess } from "./offline";
import { jamBinding, playerStore } from "./playerStore";
import { PlayReporter, playLoggedStore, sendPlayLog } from "./playReports";
import { classifyPlayRejection } from "./recovery";
import { getSoundSettingsStore } from "./soundSettings";
import { browserStorage } from "./store";
import { streamResolver } from "./streams";
import { runtimeTimeZone } from "../../lib/intl";

export interface AudioProviderProps {
  initialPreferences?: UserPreferences | null;
  /** Whether a restored queue starts playing by itself (the desktop passes false). */
  playOnRestore?: boolean;
  children?: ReactNode;
}

function pageReporter(): PlayReporter {
  return new PlayReporter({
    send: sendPlayLog,
    modes: () => {
      const { repeatMode, shuffle } = playerStore.getState();
      return { repeatMode, shuffle };
    },
    now: () => Date.now(),
    timeZone: runtimeTimeZone,
    onLogged: () => playLoggedStore.getState().markPlayLogged(),
    log: (message, detail) => console.log(message, detail),
  });
}

export function AudioProvider({ initialPreferences, playOnRestore = true, children }: AudioProviderProps) {
  // The controller starts once per mount, with the preferences the page started with.
  const started = useRef({ initialPreferences, playOnRestore });

  // The audio graph is built when the page is first idle (rather than in the first Play press), not
  // while the signed-in page's first screen is still coming.
  useEffect(() => whenIdle(() => getCrossfadeEngine().prepare()), []);

  // While a Jam binding is present the active element follows the room's clock.
  useEffect(() => startJamFollowing(jamBinding, getCrossfadeEngine()), []);

  useEffect(
    () =>
      startPlaybackController(
        {
          store: playerStore,
          engine: getCrossfadeEngine(),
          resolver: streamResolver,
          offline: offlineAccess,
          storage: browserStorage,
          reporter: pageReporter(),
          sound: getSoundSettingsStore(),
          loadPersonalization: loadPersonalizationAction,
          connectivity: connectivityMonitor,
          mediaSession: browserMediaSession(),
          window: typeof window === "undefined" ? null : window,
          document: typeof document === "undefined" ? null : document,
        },
        started.current,
      ),
    [],
  );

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
