// Every key the client keeps in the web view's local and session storage, with
// one owner each, and the few storage helpers that never throw. A new key is
// named "quorvane:" + kebab-case words (+ ":v" and a number for a versioned
// format) and gets a line here.

export const STORAGE_KEYS = {
  /** local: the device's UUID (bootstrap). */
  desktopDevice: "quorvane:desktop-device",
  /** session: the same UUID, copied at start; the now-playing reporter's device id. */
  nowPlayingDevice: "quorvane:now-playing-device",
  /** local: id of the last user who signed in on this device (bootstrap). */
  localAccount: "quorvane:local-account",
  /** local: appearance envelope {value, updatedAt}. */
  appearance: "quorvane:appearance",
  /** local: sound settings. */
  audioEffects: "quorvane:audio-effects",
  /** local: the remembered queue, its position and the playback position. */
  queue: "quorvane:queue",
  queueIndex: "quorvane:queueIndex",
  progress: "quorvane:progress",
  /** local: offline download index. */
  offlineIndex: "quorvane:offline:v1",
  /** local: cached "me", home and discover answers of one user. */
  startupCache: "quorvane:startup-cache:v2",
  /** local: the earlier start-up cache format, only ever removed. */
  startupCacheV1: "quorvane:startup-cache:v1",
  /** local: the Connect installation id. */
  connectInstallationId: "quorvane.connect.installationId",
  /** session: the window the mini player gives back (size, position, maximised, fullscreen) while it is on. */
  miniPlayerWindow: "quorvane:mini-player-window",
  /** local: recent searches. */
  searchHistory: "quorvane-search-history",
  // Inert pieces that exist for the service's web site and do nothing here.
  webPush: "quorvane:web-push",
  installHintDismissed: "quorvane:install-hint-dismissed",
  openInAppDismissed: "quorvane:open-in-app-dismissed",
  entryPath: "quorvane:entry-path",
  resumeAfterOnboarding: "quorvane:resume-after-onboarding",
} as const;

export type StorageKey = (typeof STORAGE_KEYS)[keyof typeof STORAGE_KEYS];

/** Keys of one account, cleared when the first owner is recorded on this device. */
export const FIRST_OWNER_CLEARED_KEYS: readonly StorageKey[] = [STORAGE_KEYS.appearance, STORAGE_KEYS.audioEffects];

/** Keys of one account, cleared when another account signs in on this device. */
export const OWNER_CHANGE_CLEARED_KEYS: readonly StorageKey[] = [
  STORAGE_KEYS.appearance,
  STORAGE_KEYS.audioEffects,
  STORAGE_KEYS.queue,
  STORAGE_KEYS.queueIndex,
  STORAGE_KEYS.progress,
];

type Area = "local" | "session";

function area(which: Area): Storage | null {
  try {
    return which === "local" ? globalThis.localStorage ?? null : globalThis.sessionStorage ?? null;
  } catch {
    return null;
  }
}

/** The stored text, or null when absent or when storage cannot be read. */
export function readStorage(which: Area, key: StorageKey): string | null {
  try {
    return area(which)?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

/** Writes a value; answers whether it was stored. */
export function writeStorage(which: Area, key: StorageKey, value: string): boolean {
  try {
    const storage = area(which);
    if (!storage) return false;
    storage.setItem(key, value);
    return true;
  } catch {
    return false;
  }
}

/** Removes a key; errors are ignored. */
export function removeStorage(which: Area, key: StorageKey): void {
  try {
    area(which)?.removeItem(key);
  } catch {
    // storage unavailable: nothing to remove
  }
}
