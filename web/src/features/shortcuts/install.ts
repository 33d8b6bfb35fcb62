// The window-wide key handler of the signed-in client.

import { isDesktopFullscreen, syncDesktopFullscreen } from "../../desktop/window";
import { acceptShortcut } from "./keys";
import { runShortcut } from "./run";

/** Installs the key handler on the window; answers the function that removes it. */
export function installShortcuts(navigate: (path: string) => void, win: Window = window): () => void {
  void syncDesktopFullscreen();
  const onKeyDown = (event: KeyboardEvent) => {
    const action = acceptShortcut(event, { document: win.document, desktopFullscreen: isDesktopFullscreen() });
    if (!action) return;
    event.preventDefault();
    runShortcut(action, navigate);
  };
  win.addEventListener("keydown", onKeyDown);
  return () => win.removeEventListener("keydown", onKeyDown);
}
