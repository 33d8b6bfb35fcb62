// The window-wide key handler of the signed-in client.

import { useMiniPlayer } from "../../desktop/mini-player";
import { isDesktopFullscreen, syncDesktopFullscreen } from "../../desktop/window";
import { acceptShortcut } from "./keys";
import { isRegionKey, moveBetweenRegions } from "./regions";
import { runShortcut, useShortcutHelp } from "./run";

/** Installs the key handler on the window; answers the function that removes it. */
export function installShortcuts(navigate: (path: string) => void, win: Window = window): () => void {
  void syncDesktopFullscreen();
  const onKeyDown = (event: KeyboardEvent) => {
    // A modal dialog keeps the focus inside.
    if (isRegionKey(event) && !event.defaultPrevented && !win.document.querySelector('[aria-modal="true"]')) {
      if (moveBetweenRegions(win.document, event.shiftKey)) event.preventDefault();
      return;
    }
    // The mini player left fullscreen to make the window small: the window is not fullscreen while it
    // shows, whatever it goes back to, and Escape there has nothing to leave (it would close the
    // full-screen player out of sight under it).
    const desktopFullscreen = isDesktopFullscreen() && !useMiniPlayer.getState().active;
    const action = acceptShortcut(event, { document: win.document, desktopFullscreen });
    if (!action) return;
    event.preventDefault();
    runShortcut(action, navigate);
  };
  win.addEventListener("keydown", onKeyDown);
  return () => {
    win.removeEventListener("keydown", onKeyDown);
    // Removed at sign-out: a help dialog left open would show again at the next sign-in.
    useShortcutHelp.getState().setOpen(false);
  };
}
