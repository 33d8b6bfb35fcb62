// The access token that signed-in requests carry. The native session owns the
// token; the page keeps a copy for 30 s so that a burst of requests asks the
// shell once.

import { invoke, invokeCommand } from "../desktop/bridge";

export const ACCESS_TOKEN_CACHE_MS = 30_000;

export type RefreshOutcome = { kind: "ok"; accessToken: string } | { kind: "invalid" } | { kind: "unavailable" };

export interface TokenProvider {
  /** The current access token, or null; never fails. */
  getAccessToken(): Promise<string | null>;
  /** Asks the native session for a new token. */
  refresh(): Promise<RefreshOutcome>;
  /** The session is gone: forget it everywhere and sign the user out. */
  onAuthLost(): void;
}

interface CachedToken {
  value: string;
  until: number;
}

let cached: CachedToken | null = null;
let now: () => number = () => Date.now();

/** Stores a token (or empties the cache for null). */
export function setCachedAccessToken(token: string | null): void {
  cached = typeof token === "string" ? { value: token, until: now() + ACCESS_TOKEN_CACHE_MS } : null;
}

/** The cached token while it is fresh. */
export function cachedAccessToken(): string | null {
  return cached !== null && cached.until > now() ? cached.value : null;
}

/** Replaces the clock (tests). */
export function setTokenClock(clock: () => number): void {
  now = clock;
}

let authLostHandler: (() => void) | null = null;

/** Registers what signing out after a lost session does; a later call replaces it. */
export function registerAuthLostHandler(handler: (() => void) | null): void {
  authLostHandler = handler;
}

function toTokenAnswer(answer: unknown): string | null {
  return typeof answer === "string" && answer !== "" ? answer : null;
}

/**
 * The access token from the cache, else from the native session. A rejection of
 * `auth_access_token` propagates.
 */
export async function readAccessToken(): Promise<string | null> {
  const fresh = cachedAccessToken();
  if (fresh !== null) return fresh;
  const token = toTokenAnswer(await invokeCommand<unknown>("auth_access_token"));
  setCachedAccessToken(token);
  return token;
}

export const tokenProvider: TokenProvider = {
  async getAccessToken() {
    try {
      return await readAccessToken();
    } catch {
      return null;
    }
  },
  async refresh() {
    let answer: unknown;
    try {
      answer = await invokeCommand<unknown>("auth_refresh");
    } catch {
      return { kind: "unavailable" };
    }
    const token = toTokenAnswer(answer);
    setCachedAccessToken(token);
    return token === null ? { kind: "invalid" } : { kind: "ok", accessToken: token };
  },
  onAuthLost() {
    setCachedAccessToken(null);
    invoke("auth_forget").catch(() => {});
    authLostHandler?.();
  },
};
