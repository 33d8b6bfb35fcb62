// The start-up cache: the signed-in user's "me", home and discover answers kept
// in local storage between runs, so a restart paints the frame at once.
// Stand-in until the cache is built: nothing is kept and nothing is restored.

import type { QueryClient } from "@tanstack/react-query";
import type { SessionUser } from "../api/account-contracts";
import { removeStorage, STORAGE_KEYS } from "../app/storage-keys";

export interface StartupCacheEntry {
  key: unknown[];
  data: unknown;
  updatedAt: number;
}

export interface StartupCacheRecord {
  userId: string;
  entries: StartupCacheEntry[];
}

/** The stored record, or null. */
export function readStartupCache(): StartupCacheRecord | null {
  removeStorage("local", STORAGE_KEYS.startupCacheV1);
  return null;
}

/** The user of the cached "me" answer, or null. */
export function cachedSessionUser(): SessionUser | null {
  return null;
}

/** Puts the user's fresh entries into the query cache. */
export function hydrateStartupCache(_client: QueryClient, _userId: string): void {}

/** Writes the record after successful fetches; answers the unsubscribe function. */
export function persistStartupCache(_client: QueryClient, _currentUserId: () => string | null): () => void {
  return () => {};
}

/** Removes the record. */
export function clearStartupCache(): void {
  removeStorage("local", STORAGE_KEYS.startupCache);
}
