// The player's big views load when first opened, so they stay out of the first
// chunk: the full-screen player (with lyrics and the equaliser), the equaliser
// panel and the mini player. Their modules are fetched once the page is idle,
// so the first opening shows no delay.

import { lazy, Suspense, useEffect, type ComponentProps } from "react";
import { AnimatePresence } from "framer-motion";
import { prefetchWhenIdle } from "../../components/lazy";
import { bindDesktopFullScreen } from "./fullscreen/binding";
import { playerStore, usePlayerStore } from "./playerStore";

const loadFullScreen = () => import("./fullscreen/FullScreenPlayer");
const loadEqualizer = () => import("./equalizer/EqualizerPanel");
const loadMiniPlayer = () => import("./mini/MiniPlayerView");

const FullScreenView = lazy(() => loadFullScreen().then((module) => ({ default: module.FullScreenView })));
const LazyEqualizerPanel = lazy(() => loadEqualizer().then((module) => ({ default: module.EqualizerPanel })));
const LazyMiniPlayerView = lazy(() => loadMiniPlayer().then((module) => ({ default: module.MiniPlayerView })));

/** Fetches the player's views while the page is idle; returns the undo. */
export function prefetchPlayerViews(): () => void {
  return prefetchWhenIdle([loadFullScreen, loadEqualizer, loadMiniPlayer]);
}

/** The full-screen player: always bound to the window's full-screen state, shown while the store says so. */
export function FullScreenPlayer() {
  const isFullScreen = usePlayerStore((s) => s.isFullScreen);
  useEffect(() => bindDesktopFullScreen(playerStore), []);
  return (
    <AnimatePresence>
      {isFullScreen && (
        <Suspense key="full-screen" fallback={null}>
          <FullScreenView />
        </Suspense>
      )}
    </AnimatePresence>
  );
}

export function EqualizerPanel(props: ComponentProps<typeof LazyEqualizerPanel>) {
  return (
    <Suspense fallback={null}>
      <LazyEqualizerPanel {...props} />
    </Suspense>
  );
}

export function MiniPlayerView() {
  return (
    <Suspense fallback={null}>
      <LazyMiniPlayerView />
    </Suspense>
  );
}
