// The one search request of the title-bar box and the search page, on the
// page's query cache: answers are kept 60 s per normalised query (at most 50)
// under ["search", query], and a request running for a query is shared by
// everyone who asks for it meanwhile.

import type { Query, QueryClient } from "@tanstack/react-query";
import type { Failure } from "../../api/client";
import type { SearchResponse } from "../../api/contracts";
import { fetchSearchSuggestions } from "../../api/endpoints";
import { queryClient as pageQueryClient } from "../../query/client";

export const SEARCH_CACHE_TTL_MS = 60_000;
export const SEARCH_CACHE_LIMIT = 50;

/** A search that did not answer a good result: the status (502 for a malformed answer, 0 without an answer). */
export class SearchRequestError extends Error {
  constructor(
    readonly status: number,
    readonly retryAfterSeconds: number | null,
    /** The request's failure, which tells whether the service answering again can mend it. */
    readonly failure?: Failure,
  ) {
    super(`search_failed_${status}`);
    this.name = "SearchRequestError";
  }
}

/** The cache key of a query: trimmed, white space collapsed, lower case. */
export function normaliseQuery(query: string): string {
  return query.trim().replace(/\s+/g, " ").toLowerCase();
}

/** A stored answer and when it was stored (by the cache's clock). */
interface Entry {
  answer: SearchResponse;
  storedAt: number;
}

const SEARCH_PREFIX = "search";
const keyOf = (normalised: string) => [SEARCH_PREFIX, normalised] as const;

let client: QueryClient = pageQueryClient;
let now: () => number = () => Date.now();

const isFresh = (entry: Entry | undefined): entry is Entry => entry !== undefined && entry.storedAt + SEARCH_CACHE_TTL_MS > now();

/** The unexpired answer for `query`, or null. */
export function getCachedSearch(query: string): SearchResponse | null {
  const entry = client.getQueryData<Entry>(keyOf(normaliseQuery(query)));
  return isFresh(entry) ? entry.answer : null;
}

/**
 * Calls `onStored` whenever an answer for `query` is stored, by whoever asked for it (the title bar's
 * box warms the page's search this way); returns the undo.
 */
export function watchSearch(query: string, onStored: () => void): () => void {
  const normalised = normaliseQuery(query);
  return client.getQueryCache().subscribe((event) => {
    if (event.type !== "updated" || event.action.type !== "success") return;
    const [prefix, key] = event.query.queryKey;
    if (prefix === SEARCH_PREFIX && key === normalised) onStored();
  });
}

/** Keeps the 50 latest stored answers (a cache hit does not count as stored). */
function trim(): void {
  const cache = client.getQueryCache();
  const stored = cache
    .findAll({ queryKey: [SEARCH_PREFIX], predicate: (query) => query.state.data !== undefined })
    .map((query) => ({ query, storedAt: (query.state.data as Entry).storedAt }));
  if (stored.length <= SEARCH_CACHE_LIMIT) return;
  // Oldest first; entries stored at the same moment keep the cache's insertion order.
  const oldest = [...stored].sort((a, b) => a.storedAt - b.storedAt).slice(0, stored.length - SEARCH_CACHE_LIMIT);
  for (const { query } of oldest) cache.remove(query as Query);
}

async function load(query: string, signal: AbortSignal): Promise<Entry> {
  const result = await fetchSearchSuggestions(query, { signal });
  if (!result.ok) {
    const { httpStatus, code, retryAfterSeconds } = result.failure;
    const malformed = code === "invalid_response" || code === "contract_mismatch";
    const status = httpStatus ?? (malformed ? 502 : 0);
    throw new SearchRequestError(status, Number.isInteger(retryAfterSeconds) ? retryAfterSeconds : null, result.failure);
  }
  return { answer: result.value, storedAt: now() };
}

function abandoned(signal: AbortSignal): Promise<never> {
  return new Promise((_, reject) => {
    const stop = () => reject(signal.reason instanceof Error ? signal.reason : new DOMException("Aborted", "AbortError"));
    if (signal.aborted) stop();
    else signal.addEventListener("abort", stop, { once: true });
  });
}

/**
 * The answer for `query`: from the cache, from a running request for the same
 * query, or from a new one. With `signal`, the caller stops waiting when it
 * fires (the request goes on for the others).
 */
export function searchWithCache(query: string, signal?: AbortSignal): Promise<SearchResponse> {
  const normalised = normaliseQuery(query);
  const cached = getCachedSearch(normalised);
  let answer: Promise<SearchResponse>;
  if (cached) {
    answer = Promise.resolve(cached);
  } else {
    // Freshness is the cache's own clock: an expired entry loads anew, a running load is joined.
    answer = client
      .fetchQuery({
        queryKey: keyOf(normalised),
        queryFn: ({ signal: querySignal }) => load(query.trim(), querySignal),
        staleTime: 0,
        gcTime: SEARCH_CACHE_TTL_MS,
        retry: false,
      })
      .then((entry) => {
        trim();
        return entry.answer;
      });
  }
  return signal ? Promise.race([answer, abandoned(signal)]) : answer;
}

/** Empties the cache and sets its clock and query client (tests). */
export function resetSearchCache(clock: () => number = () => Date.now(), queryClient: QueryClient = pageQueryClient): void {
  client.removeQueries({ queryKey: [SEARCH_PREFIX] });
  client = queryClient;
  client.removeQueries({ queryKey: [SEARCH_PREFIX] });
  now = clock;
}
