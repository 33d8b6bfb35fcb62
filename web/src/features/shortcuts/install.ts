// The window-wide key handler of the signed-in client.

import { isDesktopFullscreen, syncDesktopFullscreen } from "../../desktop/window";
import { acceptShortcut } from "./keys";
import { isRegionKey, moveBetweenRegions } from "./regions";
import { runShortcut } from "./run";

/** Installs the key handler on the window; answers the function that removes it. */
export function installShortcuts(navigate: (path: string) => void, win: Window = window): () => void {
  void syncDesktopFullscreen();
  const onKeyDown = (event: KeyboardEvent) => {
    // A modal dialog keeps the focus inside.
    if (isRegionKey(event) && !event.defaultPrevented && !win.document.querySelector('[aria-modal="true"]')) {
      if (moveBetweenRegions(win.document, event.shiftKey)) event.preventDefault();
      return;
    }
    const action = acceptShortcut(event, { document: win.document, desktopFullscreen: isDesktopFullscreen() });
    if (!action) return;
    event.preventDefault();
    runShortcut(action, navigate);
  };
  win.addEventListener("keydown", onKeyDown);
  return () => win.removeEventListener("keydown", onKeyDown);
}
