// Keyboard shortcuts. Stand-in until the handler and its help dialog are built.

import type { NavigateFunction } from "react-router";

/** Installs the window-wide key handler; answers the function that removes it. */
export function installShortcuts(_navigate: NavigateFunction): () => void {
  return () => {};
}

/** The help dialog listing the shortcuts. */
export function ShortcutHelpDialog() {
  return null;
}
