// The player's big views load when first opened, so they stay out of the first
// chunk: the full-screen player (with lyrics and the equaliser), the equaliser
// panel and the mini player. Their modules are fetched once the page is idle,
// so the first opening shows no delay.

import { lazy, Suspense, useEffect, type ComponentProps } from "react";
import { AnimatePresence } from "framer-motion";
import { useFocusReturn } from "../../components/focus-return";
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

/**
 * The full-screen player: always bound to the window's full-screen state, shown while the store says so.
 * While the frame around it is `hidden` (the mini player takes the window) the view is not there at all:
 * a modal view out of sight would still hold the focus, the pointer and Escape of the page. It comes back
 * with the frame, and gives the focus back to what opened it.
 */
export function FullScreenPlayer({ hidden = false }: { hidden?: boolean }) {
  const isFullScreen = usePlayerStore((s) => s.isFullScreen);
  const focusReturn = useFocusReturn(isFullScreen);
  useEffect(() => bindDesktopFullScreen(playerStore), []);
  // Gone at once, without its closing slide, which would keep it modal a moment longer.
  if (hidden) return null;
  return (
    <AnimatePresence>
      {isFullScreen && (
        <Suspense key="full-screen" fallback={null}>
          <FullScreenView focusReturn={focusReturn} />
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

/**
 * The mini player takes the whole window, the frame with the focus hidden under it; when it goes, the
 * focus goes back to what had it before (the button that opened it), not to the page's body.
 */
export function MiniPlayerView() {
  const { onCloseAutoFocus } = useFocusReturn();
  useEffect(
    () => () => {
      if (document.activeElement === null || document.activeElement === document.body) onCloseAutoFocus(new Event("close"));
    },
    [], // eslint-disable-line react-hooks/exhaustive-deps -- at the close only
  );
  return (
    <Suspense fallback={null}>
      <LazyMiniPlayerView />
    </Suspense>
  );
}
