// The search state of one component: the text, the answer it shows, and
// whether a search is due, running, done or failed. Each new text abandons
// the previous search; a sequence number makes late answers harmless.

import { useEffect, useReducer, useState } from "react";
import type { SearchResponse } from "../../api/contracts";
import { getCachedSearch, normaliseQuery, SearchRequestError, searchWithCache, watchSearch } from "./cache";

export const SEARCH_DEBOUNCE_MS = 250;
export const MIN_QUERY_LENGTH = 2;
export const TOO_FAST_MESSAGE = "You are searching a little too fast. Try again shortly.";
export const UNAVAILABLE_MESSAGE = "Search is temporarily unavailable.";

export type SearchStatus = "idle" | "debouncing" | "loading" | "ready" | "error";

export interface SearchState {
  query: string;
  setQuery: (text: string) => void;
  response: SearchResponse | null;
  /** The normalised text the shown answer belongs to. */
  responseKey: string | null;
  status: SearchStatus;
  errorMessage: string | null;
  retryAfterSeconds: number | null;
}

interface Outcome {
  key: string;
  response: SearchResponse | null;
  errorMessage: string | null;
  retryAfterSeconds: number | null;
}

/** Whether a text is long enough to search. */
export function isSearchable(text: string): boolean {
  return text.trim().length >= MIN_QUERY_LENGTH;
}

export function useSearch(initialQuery = "", debounceMs = SEARCH_DEBOUNCE_MS): SearchState {
  const [query, setQuery] = useState(initialQuery);
  // A new initial text (the page's address) replaces the text.
  const [followed, setFollowed] = useState(initialQuery);
  if (followed !== initialQuery) {
    setFollowed(initialQuery);
    setQuery(initialQuery);
  }
  const [outcome, setOutcome] = useState<Outcome | null>(null);
  const [startedKey, setStartedKey] = useState<string | null>(null);
  const searchable = isSearchable(query);
  const key = normaliseQuery(query);
  const cached = searchable ? getCachedSearch(key) : null;
  // A cached answer that expired since the last render makes the text due again.
  const answered = cached !== null;

  // An answer for this text stored by another search (the same text submitted again in the title bar)
  // is shown at once, after an error too.
  const [, storedElsewhere] = useReducer((count: number) => count + 1, 0);
  useEffect(() => (searchable ? watchSearch(key, storedElsewhere) : undefined), [key, searchable]);

  // Each new text abandons the search of the previous one (the cleanup) and starts its own after the pause.
  useEffect(() => {
    if (!searchable || answered) return;
    const abort = new AbortController();
    const text = query;
    const timer = setTimeout(() => {
      setStartedKey(key);
      searchWithCache(text, abort.signal).then(
        (response) => {
          if (!abort.signal.aborted) setOutcome({ key, response, errorMessage: null, retryAfterSeconds: null });
        },
        (error: unknown) => {
          if (abort.signal.aborted) return;
          const failed = error instanceof SearchRequestError ? error : null;
          setOutcome({
            key,
            response: null,
            errorMessage: failed?.status === 429 ? TOO_FAST_MESSAGE : UNAVAILABLE_MESSAGE,
            retryAfterSeconds: failed?.retryAfterSeconds ?? null,
          });
        },
      );
    }, Math.max(0, debounceMs));
    return () => {
      clearTimeout(timer);
      abort.abort();
    };
    // `query` differs from the last run only when `key` does, or in spacing that the search ignores.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, searchable, answered, debounceMs]);

  if (!searchable) {
    return { query, setQuery, response: null, responseKey: null, status: "idle", errorMessage: null, retryAfterSeconds: null };
  }
  if (cached) {
    return { query, setQuery, response: cached, responseKey: key, status: "ready", errorMessage: null, retryAfterSeconds: null };
  }
  if (outcome?.key === key) {
    const failed = outcome.errorMessage !== null;
    return {
      query,
      setQuery,
      response: outcome.response,
      responseKey: failed ? null : key,
      status: failed ? "error" : "ready",
      errorMessage: outcome.errorMessage,
      retryAfterSeconds: outcome.retryAfterSeconds,
    };
  }
  // Due or running: the last answer stays shown (it belongs to another text).
  return {
    query,
    setQuery,
    response: outcome?.response ?? null,
    responseKey: outcome?.response ? outcome.key : null,
    status: startedKey === key ? "loading" : "debouncing",
    errorMessage: null,
    retryAfterSeconds: null,
  };
}
