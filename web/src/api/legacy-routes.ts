// Fetch-compatible access to a handful of older routes under "/api/" (and to
// the bearer-less password paths). Each request is mapped onto its "/api/v1/"
// path and sent through the page transport with the access token; no
// time-out and no refresh-and-retry apply here.

import { CLIENT_VERSION, SERVICE_ORIGIN } from "../config";
import { hasInvalidSegment, INVALID_REQUEST_MESSAGE } from "./paths";
import { readAccessToken } from "./tokens";
import { pageFetch } from "./transport";

export interface LegacyFetchOptions {
  serviceOrigin?: string;
  fetchImpl?: typeof fetch;
  readToken?: () => Promise<string | null>;
  clientVersion?: string;
}

const PLACEHOLDER_BASE = "http://legacy.invalid";

interface Route {
  pattern: RegExp;
  target: (url: URL) => string;
}

const ROUTES: readonly Route[] = [
  { pattern: /^\/api\/songs$/, target: (url) => `/api/v1/songs${url.search}` },
  { pattern: /^\/api\/search$/, target: (url) => `/api/v1/search${url.search}` },
  { pattern: /^\/api\/onboarding\/artists$/, target: (url) => `/api/v1/onboarding/artists${url.search}` },
  { pattern: /^\/api\/now-playing$/, target: () => "/api/v1/me/now-playing" },
  {
    pattern: /^\/api\/lyrics$/,
    target: (url) => `/api/v1/tracks/${encodeURIComponent(url.searchParams.get("track") ?? "")}/lyrics/lines`,
  },
];

const BEARERLESS_PREFIXES = ["/api/v1/auth/password/", "/api/v1/auth/oauth/providers"];

/** A request whose path would name another address; nothing was sent. */
export class InvalidPathError extends Error {
  constructor() {
    super(INVALID_REQUEST_MESSAGE);
    this.name = "InvalidPathError";
  }
}

function inputAddress(input: RequestInfo | URL): string {
  if (typeof input === "string") return input;
  if (input instanceof URL) return input.href;
  return input.url;
}

function unauthenticatedAnswer(): Response {
  return new Response(
    JSON.stringify({ error: { code: "unauthenticated", message: "Sign in to continue." } }),
    { status: 401, headers: { "content-type": "application/json" } },
  );
}

async function reshapeLyrics(response: Response): Promise<Response> {
  let body: unknown;
  try {
    body = await response.json();
  } catch {
    body = undefined;
  }
  const lines = (body as { lines?: unknown } | undefined)?.lines;
  const shaped = Array.isArray(lines)
    ? { ok: true, synced: (body as { synced?: unknown }).synced === true, lines }
    : { ok: false, reason: "not_found" };
  return new Response(JSON.stringify(shaped), {
    status: response.status,
    headers: { "content-type": "application/json" },
  });
}

export function createLegacyFetch(options: LegacyFetchOptions = {}): typeof fetch {
  const serviceOrigin = options.serviceOrigin ?? SERVICE_ORIGIN;
  const fetchImpl = options.fetchImpl ?? pageFetch;
  const readToken = options.readToken ?? readAccessToken;
  const clientVersion = options.clientVersion ?? CLIENT_VERSION;

  return async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    const address = inputAddress(input);
    const url = new URL(address, PLACEHOLDER_BASE);
    const route = ROUTES.find((candidate) => candidate.pattern.test(url.pathname));
    const target = route ? route.target(url) : url.pathname + url.search;
    if (!target.startsWith("/api/v1/")) {
      throw new Error(`quorvane-desktop: no bearer route for "${address}".`);
    }
    if (hasInvalidSegment(target)) throw new InvalidPathError();

    const headers = new Headers(init?.headers ?? (input instanceof Request ? input.headers : undefined));
    headers.set("x-quorvane-client", clientVersion);

    if (!BEARERLESS_PREFIXES.some((prefix) => target.startsWith(prefix))) {
      const token = await readToken();
      if (token === null) return unauthenticatedAnswer();
      headers.set("authorization", `Bearer ${token}`);
    }

    const forwarded: RequestInit = { headers };
    const source = input instanceof Request ? input : undefined;
    const method = init?.method ?? source?.method;
    if (method !== undefined) forwarded.method = method;
    if (init?.body !== undefined) forwarded.body = init.body;
    const signal = init?.signal ?? source?.signal;
    if (signal) forwarded.signal = signal;
    const cache = init?.cache ?? source?.cache;
    if (cache !== undefined) forwarded.cache = cache;
    if (init?.keepalive !== undefined) forwarded.keepalive = init.keepalive;

    const response = await fetchImpl(serviceOrigin + target, forwarded);
    const isLyrics = route !== undefined && route.pattern.source === ROUTES[4]?.pattern.source;
    if (isLyrics && response.status >= 200 && response.status <= 299) {
      return reshapeLyrics(response);
    }
    return response;
  };
}

let legacyFetch: typeof fetch | null = null;

/** Replaces the legacy fetch (tests and the contract smoke run); null restores the page's. */
export function setLegacyFetch(fetchImpl: typeof fetch | null): void {
  legacyFetch = fetchImpl;
}

/** Fetch for the legacy routes with the page's transport and token. */
export const desktopApiFetch: typeof fetch = (input, init) => {
  if (legacyFetch === null) legacyFetch = createLegacyFetch();
  return legacyFetch(input, init);
};
