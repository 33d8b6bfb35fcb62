// The search state of one component: the text, the answer it shows, and
// whether a search is due, running, done or failed. Each new text abandons
// the previous search; a sequence number makes late answers harmless. A failure
// the service answering again can mend is searched again by itself, as every
// screen's reads are: with the same back-off, only while shown, and at once when
// the connection comes back.

import { focusManager, onlineManager } from "@tanstack/react-query";
import { useEffect, useReducer, useState } from "react";
import type { SearchResponse } from "../../api/contracts";
import { recoveryDelay } from "../../query/client";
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
  /** The failure, and how many searches of this text failed in a row. */
  error?: unknown;
  failures?: number;
}

/** Whether a text is long enough to search. */
export function isSearchable(text: string): boolean {
  return text.trim().length >= MIN_QUERY_LENGTH;
}

/**
 * `shown`: whether the answer is on screen (the box's list is open); a failed search is searched again
 * by itself only then.
 */
export function useSearch(initialQuery = "", debounceMs = SEARCH_DEBOUNCE_MS, shown = true): SearchState {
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

  // A failure that the service answering again can mend asks again after the back-off step (skipped while
  // the window is hidden), or at once when the connection comes back.
  const [attempt, searchAgain] = useReducer((count: number) => count + 1, 0);
  const failedHere = outcome !== null && outcome.key === key && outcome.errorMessage !== null ? outcome : null;
  useEffect(() => {
    if (!failedHere || !shown || !searchable || answered) return;
    const delay = recoveryDelay(failedHere.error, failedHere.failures ?? 1);
    if (delay === false) return;
    let timer: ReturnType<typeof setTimeout>;
    const tick = () => {
      if (focusManager.isFocused()) searchAgain();
      else timer = setTimeout(tick, delay);
    };
    timer = setTimeout(tick, delay);
    const unsubscribe = onlineManager.subscribe((online) => {
      if (online) searchAgain();
    });
    return () => {
      clearTimeout(timer);
      unsubscribe();
    };
  }, [failedHere, shown, searchable, answered]);
  // Shown again over a failure, it asks at once, as a screen mounted again over a failed read does.
  const [shownBefore, setShownBefore] = useState(shown);
  if (shownBefore !== shown) {
    setShownBefore(shown);
    if (shown && failedHere) searchAgain();
  }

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
          setOutcome((last) => ({
            key,
            response: null,
            errorMessage: failed?.status === 429 ? TOO_FAST_MESSAGE : UNAVAILABLE_MESSAGE,
            retryAfterSeconds: failed?.retryAfterSeconds ?? null,
            error,
            failures: (last?.key === key && last.errorMessage !== null ? (last.failures ?? 1) : 0) + 1,
          }));
        },
      );
    }, Math.max(0, debounceMs));
    return () => {
      clearTimeout(timer);
      abort.abort();
    };
    // `query` differs from the last run only when `key` does, or in spacing that the search ignores.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key, searchable, answered, debounceMs, attempt]);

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
