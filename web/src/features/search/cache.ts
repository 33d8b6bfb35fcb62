// The one search request of the title-bar box and the search page: answers
// are kept 60 s per normalised query (at most 50), and a request running for a
// query is shared by everyone who asks for it meanwhile.

import type { SearchResponse } from "../../api/contracts";
import { fetchSearchSuggestions } from "../../api/endpoints";

export const SEARCH_CACHE_TTL_MS = 60_000;
export const SEARCH_CACHE_LIMIT = 50;

/** A search that did not answer a good result: the status (502 for a malformed answer, 0 without an answer). */
export class SearchRequestError extends Error {
  constructor(
    readonly status: number,
    readonly retryAfterSeconds: number | null,
  ) {
    super(`search_failed_${status}`);
    this.name = "SearchRequestError";
  }
}

/** The cache key of a query: trimmed, white space collapsed, lower case. */
export function normaliseQuery(query: string): string {
  return query.trim().replace(/\s+/g, " ").toLowerCase();
}

interface Entry {
  answer: SearchResponse;
  expiresAt: number;
}

const answers = new Map<string, Entry>();
const running = new Map<string, Promise<SearchResponse>>();
let now: () => number = () => Date.now();

/** The unexpired answer for `query`, or null. */
export function getCachedSearch(query: string): SearchResponse | null {
  const key = normaliseQuery(query);
  const entry = answers.get(key);
  if (!entry) return null;
  if (entry.expiresAt <= now()) {
    answers.delete(key);
    return null;
  }
  return entry.answer;
}

function store(key: string, answer: SearchResponse): void {
  answers.delete(key);
  answers.set(key, { answer, expiresAt: now() + SEARCH_CACHE_TTL_MS });
  while (answers.size > SEARCH_CACHE_LIMIT) {
    const oldest = answers.keys().next().value;
    if (oldest === undefined) break;
    answers.delete(oldest);
  }
}

async function load(key: string, query: string): Promise<SearchResponse> {
  const result = await fetchSearchSuggestions(query);
  if (!result.ok) {
    const { httpStatus, code, retryAfterSeconds } = result.failure;
    const malformed = code === "invalid_response" || code === "contract_mismatch";
    const status = httpStatus ?? (malformed ? 502 : 0);
    throw new SearchRequestError(status, Number.isInteger(retryAfterSeconds) ? retryAfterSeconds : null);
  }
  store(key, result.value);
  return result.value;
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
  const key = normaliseQuery(query);
  const cached = getCachedSearch(key);
  let answer: Promise<SearchResponse>;
  if (cached) {
    answer = Promise.resolve(cached);
  } else {
    let shared = running.get(key);
    if (!shared) {
      shared = load(key, query.trim());
      running.set(key, shared);
      const settled = shared;
      void settled.then(
        () => running.get(key) === settled && running.delete(key),
        () => running.get(key) === settled && running.delete(key),
      );
    }
    answer = shared;
  }
  return signal ? Promise.race([answer, abandoned(signal)]) : answer;
}

/** Empties the cache and sets its clock (tests). */
export function resetSearchCache(clock: () => number = () => Date.now()): void {
  answers.clear();
  running.clear();
  now = clock;
}
