// How this client describes itself to Connect, and the ids of its frames.

import { STORAGE_KEYS } from "../../lib/storage-keys";
import type { DeviceHello } from "./records";

export type Platform = "android" | "ios" | "chromeos" | "windows" | "macos" | "linux";

const PLATFORM_RULES: readonly [RegExp, Platform][] = [
  // Android user agents also say Linux: Android is tested first.
  [/android/i, "android"],
  [/iphone|ipad|ipod/i, "ios"],
  [/cros/i, "chromeos"],
  [/windows/i, "windows"],
  [/mac os x|macintosh/i, "macos"],
  [/linux|x11/i, "linux"],
];

const PLATFORM_LABELS: Record<Platform, string> = {
  windows: "Windows",
  macos: "macOS",
  linux: "Linux",
  android: "Android",
  ios: "iOS",
  chromeos: "ChromeOS",
};

/** The platform a user-agent text names, or null. */
export function detectPlatform(userAgent: string): Platform | null {
  for (const [pattern, platform] of PLATFORM_RULES) if (pattern.test(userAgent)) return platform;
  return null;
}

/** This client's device hello. */
export function deviceHello(userAgent: string, installationId: string): DeviceHello {
  const platform = detectPlatform(userAgent);
  return {
    installationId,
    name: `Quorvane on ${platform ? PLATFORM_LABELS[platform] : "desktop"}`,
    type: "desktop",
    platform,
    supportsVolume: true,
  };
}

function randomId(random: () => number, now: () => number): string {
  const uuid = globalThis.crypto?.randomUUID?.bind(globalThis.crypto);
  if (uuid) return uuid();
  return `${now().toString(36)}-${random().toString(36).slice(2, 12).padEnd(10, "0")}`;
}

/**
 * The id of this installation, kept in local storage; a fresh one each time
 * when storage cannot be used.
 */
export function getInstallationId(
  storage: () => Storage | null = () => globalThis.localStorage ?? null,
  random: () => number = Math.random,
  now: () => number = Date.now,
): string {
  try {
    const store = storage();
    if (store === null) return randomId(random, now);
    const stored = store.getItem(STORAGE_KEYS.connectInstallationId);
    if (stored !== null && stored.length >= 8) return stored;
    const id = randomId(random, now);
    store.setItem(STORAGE_KEYS.connectInstallationId, id);
    return id;
  } catch {
    return randomId(random, now);
  }
}

let frameCounter = 0;

/** A frame id: "c", the time in base 36, then a process-wide counter in base 36. */
export function cid(now: () => number = Date.now): string {
  frameCounter += 1;
  return `c${now().toString(36)}${frameCounter.toString(36)}`;
}
