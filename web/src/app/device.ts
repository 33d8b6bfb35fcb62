// The device's identity and its owner: which account's settings the browser
// storage of this device holds.

import {
  FIRST_OWNER_CLEARED_KEYS,
  OWNER_CHANGE_CLEARED_KEYS,
  readStorage,
  removeStorage,
  STORAGE_KEYS,
  writeStorage,
} from "../lib/storage-keys";

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

export function isUuid(value: unknown): value is string {
  return typeof value === "string" && UUID.test(value);
}

function randomUuid(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

let deviceId: string | null = null;

/**
 * Makes sure the device has its id: the stored one when it is a UUID, else a
 * new one, written back to local storage and copied to session storage. When
 * storage fails the id is kept in memory for this run; each write is tried on
 * its own. Answers the id.
 */
export function ensureDeviceId(): string {
  const stored = readStorage("local", STORAGE_KEYS.desktopDevice);
  const id = isUuid(stored) ? stored : (deviceId ?? randomUuid());
  deviceId = id;
  writeStorage("local", STORAGE_KEYS.desktopDevice, id);
  writeStorage("session", STORAGE_KEYS.nowPlayingDevice, id);
  return id;
}

/** The id made by `ensureDeviceId` for this run. */
export function currentDeviceId(): string | null {
  return deviceId;
}

let claimedUserId: string | null = null;

/**
 * Records `userId` as the device's owner. A first owner clears the settings
 * left without one; another owner clears the previous owner's settings and
 * queue. A second user in the same page reloads it, so nothing of the first
 * stays in memory.
 */
export function claimDeviceAccount(userId: string, reload: () => void = () => window.location.reload()): void {
  if (userId === claimedUserId) return;
  const hadEarlierClaim = claimedUserId !== null;
  claimedUserId = userId;
  const owner = readStorage("local", STORAGE_KEYS.localAccount);
  if (owner !== userId) {
    for (const key of owner === null ? FIRST_OWNER_CLEARED_KEYS : OWNER_CHANGE_CLEARED_KEYS) {
      removeStorage("local", key);
    }
    writeStorage("local", STORAGE_KEYS.localAccount, userId);
  }
  if (hadEarlierClaim) reload();
}

/** Forgets this page's memory (tests). */
export function resetDeviceMemory(): void {
  deviceId = null;
  claimedUserId = null;
}
