// Keyboard shortcuts: the window-wide handler and its help dialog.

export { installShortcuts } from "./install";
export { ShortcutHelpDialog } from "./ShortcutHelpDialog";
export { connectShortcutTargets, runShortcut, useShortcutHelp } from "./run";
export type { LibraryFilter, ShortcutLikes, ShortcutPlayer } from "./run";
export { shortcutForKey } from "./keys";
export type { ShortcutAction } from "./keys";
