// The rows of the keyboard-shortcut help dialog, by group, keys as typed.

export interface HelpRow {
  group: "Playback" | "Go to" | "View";
  keys: string;
  description: string;
}

export const HELP_ROWS: readonly HelpRow[] = [
  { group: "Playback", keys: "Space", description: "Play / pause" },
  { group: "Playback", keys: "Ctrl + →", description: "Next" },
  { group: "Playback", keys: "Ctrl + ←", description: "Previous" },
  { group: "Playback", keys: "Shift + →", description: "Seek forward 5 seconds" },
  { group: "Playback", keys: "Shift + ←", description: "Seek back 5 seconds" },
  { group: "Playback", keys: "Ctrl + ↑", description: "Volume up" },
  { group: "Playback", keys: "Ctrl + ↓", description: "Volume down" },
  { group: "Playback", keys: "M  or  Ctrl + Shift + ↓", description: "Mute / unmute" },
  { group: "Playback", keys: "Ctrl + S", description: "Shuffle" },
  { group: "Playback", keys: "Ctrl + R", description: "Repeat" },
  { group: "Playback", keys: "Alt + Shift + B", description: "Like / unlike the song playing" },
  { group: "Go to", keys: "Alt + Shift + H", description: "Home" },
  { group: "Go to", keys: "Ctrl + K  or  Ctrl + L", description: "Search" },
  { group: "Go to", keys: "Alt + Shift + 0", description: "Your Library" },
  { group: "Go to", keys: "Alt + Shift + 1", description: "Playlists" },
  { group: "Go to", keys: "Alt + Shift + 3", description: "Artists" },
  { group: "Go to", keys: "Alt + Shift + 4", description: "Albums" },
  { group: "Go to", keys: "Alt + Shift + S", description: "Liked Songs" },
  { group: "Go to", keys: "Alt + Shift + M", description: "Made for you" },
  { group: "Go to", keys: "Alt + Shift + J", description: "Now playing, full screen" },
  { group: "Go to", keys: "Alt + Shift + Q", description: "Queue" },
  { group: "Go to", keys: "Ctrl + ,", description: "Preferences" },
  { group: "Go to", keys: "Alt + ←  /  Alt + →", description: "Back / forward" },
  { group: "View", keys: "Alt + Shift + R", description: "Now playing sidebar" },
  { group: "View", keys: "Alt + Shift + L", description: "Your Library sidebar" },
  { group: "View", keys: "Ctrl + F", description: "Find in this list" },
  { group: "View", keys: "F11", description: "Full screen" },
  { group: "View", keys: "Ctrl + Shift + M", description: "Mini player" },
  { group: "View", keys: "Esc", description: "Leave full screen" },
  { group: "View", keys: "Ctrl + +  /  Ctrl + -", description: "Maximize / restore or minimize the window" },
  { group: "View", keys: "Ctrl + /  or  Shift + ?", description: "Keyboard shortcuts" },
];

export const HELP_GROUPS = ["Playback", "Go to", "View"] as const;
