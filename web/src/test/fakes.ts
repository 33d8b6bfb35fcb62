// Small fakes shared by the unit tests: a scripted fetch and a token provider.

import { vi } from "vitest";
import type { LibraryPlaylist, Track } from "../api/contracts";
import type { ConnectivityMonitor } from "../api/images";
import type { RefreshOutcome, TokenProvider } from "../api/tokens";

export interface Sent {
  url: string;
  method: string;
  headers: Headers;
  body: unknown;
  signal: AbortSignal | null | undefined;
}

export type Handler = (sent: Sent) => Response | Promise<Response>;

/** A fetch that records every call and answers through the handler. */
export function scriptedFetch(handler: Handler) {
  const calls: Sent[] = [];
  const impl = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = typeof input === "string" ? input : input instanceof URL ? input.href : input.url;
    const sent: Sent = {
      url,
      method: init?.method ?? "GET",
      headers: new Headers(init?.headers),
      body: init?.body,
      signal: init?.signal,
    };
    calls.push(sent);
    return handler(sent);
  });
  return { fetch: impl as unknown as typeof fetch, calls };
}

/** A fetch that never answers until its signal aborts. */
export function hangingFetch(): Handler {
  return (sent) =>
    new Promise<Response>((_, reject) => {
      if (sent.signal?.aborted) {
        reject(new DOMException("aborted", "AbortError"));
        return;
      }
      sent.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")));
    });
}

export function json(body: unknown, status = 200, headers: Record<string, string> = {}): Response {
  return new Response(JSON.stringify(body), {
    status,
    headers: { "content-type": "application/json", ...headers },
  });
}

export function fakeTokens(initial: string | null = "t1", refresh?: () => Promise<RefreshOutcome>) {
  const provider = {
    getAccessToken: vi.fn(async () => initial),
    refresh: vi.fn(refresh ?? (async (): Promise<RefreshOutcome> => ({ kind: "ok", accessToken: "t2" }))),
    onAuthLost: vi.fn(),
  } satisfies TokenProvider;
  return provider;
}

/** The access record of a playlist that the viewer owns. */
export const ownerPlaylistAccess = {
  canView: true,
  canEdit: true,
  canReorder: true,
  canManageVisibility: true,
  canSave: false,
  isOwner: true,
  role: "owner",
  visibility: "public",
  denialReason: null,
} as const;

/** A connectivity monitor whose answer the test sets; `check` answers the current flag without probing. */
export function fakeReachability(initiallyOnline = true) {
  let online = initiallyOnline;
  const listeners = new Set<(online: boolean) => void>();
  let checks = 0;
  const monitor: ConnectivityMonitor = {
    isOnline: () => online,
    check: async () => {
      checks += 1;
      return online;
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    reportServiceDown: () => {},
    stop: () => listeners.clear(),
  };
  return {
    monitor,
    set(value: boolean) {
      if (value === online) return;
      online = value;
      for (const listener of [...listeners]) listener(value);
    },
    checks: () => checks,
  };
}

/** A catalogue track with nothing but its id (also its title) and a length. */
export function fakeTrack(id: string, durationMs = 1000): Track {
  return {
    id: `quorvane:track:${id}`,
    title: id,
    artists: [],
    albumId: null,
    albumTitle: null,
    artworkUrl: null,
    durationMs,
    isExplicit: false,
  };
}

/** A playlist of the library: owned, editable, public, empty, unless `over` says otherwise. */
export function fakeLibraryPlaylist(id: string, name: string, over: Partial<LibraryPlaylist> = {}): LibraryPlaylist {
  return {
    id,
    name,
    description: null,
    artworkUrl: null,
    first4Artworks: [],
    trackCount: 0,
    isCollaborative: false,
    isOwned: true,
    canEdit: true,
    isPinned: false,
    excludeFromTaste: false,
    visibility: "public",
    ...over,
  };
}
