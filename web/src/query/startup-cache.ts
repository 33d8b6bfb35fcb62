// The start-up cache: the signed-in user's "me", home and discover answers
// kept in local storage between runs, so that a restart paints the frame at
// once while the session is restored and fresh data loads.

import type { QueryCacheNotifyEvent, QueryClient } from "@tanstack/react-query";
import { MeResponse, type SessionUser } from "../api/account-contracts";
import { readStorage, removeStorage, STORAGE_KEYS, writeStorage } from "../lib/storage-keys";

export interface StartupCacheEntry {
  key: unknown[];
  data: unknown;
  updatedAt: number;
}

export interface StartupCacheRecord {
  userId: string;
  entries: StartupCacheEntry[];
}

/** The cached query keys, in the order they are written. */
export const STARTUP_CACHE_KEYS: readonly (readonly string[])[] = [["me"], ["home"], ["discover"]];
export const STARTUP_CACHE_MAX_AGE_MS = 7 * 24 * 60 * 60 * 1000;
export const STARTUP_CACHE_WRITE_DELAY_MS = 1_000;

const CACHED_KEY_TEXTS = new Set(STARTUP_CACHE_KEYS.map((key) => JSON.stringify(key)));

function keyText(key: unknown): string | null {
  try {
    return JSON.stringify(key) ?? null;
  } catch {
    return null;
  }
}

function isCachedKey(key: unknown): boolean {
  const text = keyText(key);
  return text !== null && CACHED_KEY_TEXTS.has(text);
}

/** The stored record, or null; the earlier format's key is removed on every read. */
export function readStartupCache(): StartupCacheRecord | null {
  removeStorage("local", STORAGE_KEYS.startupCacheV1);
  const text = readStorage("local", STORAGE_KEYS.startupCache);
  if (text === null) return null;
  try {
    const record = JSON.parse(text) as unknown;
    if (!record || typeof record !== "object" || Array.isArray(record)) return null;
    const { userId, entries } = record as { userId?: unknown; entries?: unknown };
    if (typeof userId !== "string" || !Array.isArray(entries)) return null;
    return { userId, entries: entries as StartupCacheEntry[] };
  } catch {
    return null;
  }
}

/** The user of the cached "me" answer when it validates, else null. */
export function cachedSessionUser(): SessionUser | null {
  const record = readStartupCache();
  const entry = record?.entries.find((e) => e && typeof e === "object" && keyText(e.key) === '["me"]');
  if (!entry) return null;
  const me = MeResponse.safeParse(entry.data);
  if (!me.success) return null;
  const { id, email, displayName, handle, avatarUrl, role, tier } = me.data.user;
  return { id, email, displayName, handle, avatarUrl, role, tier, onboardedAt: me.data.onboardedAt };
}

/** Puts the user's fresh entries into the query cache; a record of another user is removed. */
export function hydrateStartupCache(client: QueryClient, userId: string, now: number = Date.now()): void {
  const record = readStartupCache();
  if (!record) return;
  if (record.userId !== userId) {
    clearStartupCache();
    return;
  }
  for (const entry of record.entries) {
    if (!entry || typeof entry !== "object" || !isCachedKey(entry.key)) continue;
    const updatedAt = entry.updatedAt;
    if (typeof updatedAt !== "number" || !Number.isFinite(updatedAt) || now - updatedAt > STARTUP_CACHE_MAX_AGE_MS) continue;
    const key = entry.key as readonly string[];
    if (client.getQueryData(key) !== undefined) continue;
    const isMe = keyText(key) === '["me"]';
    client.setQueryData(key, entry.data, { updatedAt: isMe ? now : updatedAt });
  }
}

function isSuccessfulFetch(event: QueryCacheNotifyEvent): boolean {
  if (event.type !== "updated" || event.action.type !== "success") return false;
  // Data put in by hand (a restored entry, the session's own "me") is no fetch.
  return event.action.manual !== true && isCachedKey(event.query.queryKey);
}

/** Writes the record a second after successful fetches of the cached keys; answers the unsubscribe function. */
export function persistStartupCache(client: QueryClient, currentUserId: () => string | null): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;

  const write = () => {
    timer = null;
    const userId = currentUserId();
    if (!userId) return;
    const entries: StartupCacheEntry[] = [];
    for (const key of STARTUP_CACHE_KEYS) {
      const query = client.getQueryCache().find({ queryKey: key, exact: true });
      const state = query?.state;
      if (!state || state.status !== "success" || state.data === undefined) continue;
      entries.push({ key: [...key], data: state.data, updatedAt: state.dataUpdatedAt });
    }
    try {
      writeStorage("local", STORAGE_KEYS.startupCache, JSON.stringify({ userId, entries }));
    } catch {
      // storage errors never surface
    }
  };

  const unsubscribe = client.getQueryCache().subscribe((event) => {
    if (timer === null && isSuccessfulFetch(event)) timer = setTimeout(write, STARTUP_CACHE_WRITE_DELAY_MS);
  });
  return () => {
    unsubscribe();
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}

/** Removes the record; errors are ignored. */
export function clearStartupCache(): void {
  removeStorage("local", STORAGE_KEYS.startupCache);
}
