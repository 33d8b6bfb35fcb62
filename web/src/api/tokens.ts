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
// Bumped by every store, so that an answer asked for before a store (a
// refresh, an applied session status, a lost session) cannot overwrite it.
let generation = 0;
// The one `auth_access_token` call in flight, shared by every cache miss of
// its generation.
let pending: { generation: number; answer: Promise<string | null> } | null = null;

/** Stores a token (or empties the cache for null). */
export function setCachedAccessToken(token: string | null): void {
  generation += 1;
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
export function readAccessToken(): Promise<string | null> {
  const fresh = cachedAccessToken();
  if (fresh !== null) return Promise.resolve(fresh);
  if (pending !== null && pending.generation === generation) return pending.answer;
  const asked = generation;
  const answer = invokeCommand<unknown>("auth_access_token").then((value) => {
    const token = toTokenAnswer(value);
    // A store since the question was asked holds the newer token: keep it.
    if (generation !== asked) return cachedAccessToken();
    setCachedAccessToken(token);
    return token;
  });
  const slot = { generation: asked, answer };
  pending = slot;
  const release = () => {
    if (pending === slot) pending = null;
  };
  answer.then(release, release);
  return answer;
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
    const asked = generation;
    let answer: unknown;
    try {
      answer = await invokeCommand<unknown>("auth_refresh");
    } catch {
      return { kind: "unavailable" };
    }
    const token = toTokenAnswer(answer);
    // A store since the refresh began (a session status, a lost session) is newer.
    if (generation === asked) setCachedAccessToken(token);
    return token === null ? { kind: "invalid" } : { kind: "ok", accessToken: token };
  },
  onAuthLost() {
    setCachedAccessToken(null);
    invoke("auth_forget").catch(() => {});
    try {
      authLostHandler?.();
    } catch (error) {
      // Signing out is the handler's business; the request that lost the session keeps its result.
      console.error("The auth-lost handler failed:", error);
    }
  },
};
