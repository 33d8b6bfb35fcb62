// While the signed-in frame is mounted, the player's full-screen toggle opens
// and closes the full-screen view together with window fullscreen; leaving
// window fullscreen by another road (F11, Escape) closes the view too.

import { attachFullScreenView, toggleFullScreenView } from "../../../desktop/window";
import type { PlayerStore } from "../store";

/** Replaces the store's `toggleFullScreen`; answers the function that puts the store's own back. */
export function bindDesktopFullScreen(store: PlayerStore, toggle: () => unknown = () => toggleFullScreenView()): () => void {
  const original = store.getState().toggleFullScreen;
  attachFullScreenView({
    isOn: () => store.getState().isFullScreen,
    setOn: (on) => store.getState().setIsFullScreen(on),
  });
  const replacement = () => {
    void toggle();
  };
  store.setState({ toggleFullScreen: replacement });
  return () => {
    attachFullScreenView(null);
    if (store.getState().toggleFullScreen === replacement) store.setState({ toggleFullScreen: original });
  };
}
