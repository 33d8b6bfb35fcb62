// The artist search of onboarding: 300 ms after the last change, at least two
// characters; each search is numbered and an outcome applies only when it is
// newer than the last one applied.

import { useCallback, useEffect, useRef, useState } from "react";
import type { OnboardingArtist } from "../../api/account-contracts";
import { searchOnboardingArtists } from "../../api/endpoints";

export const ARTIST_SEARCH_DEBOUNCE_MS = 300;
export const TOO_FAST_MESSAGE = "You are searching a little too fast. Try again shortly.";
export const ARTIST_SEARCH_UNAVAILABLE = "Artist search is temporarily unavailable.";

export type ArtistSearchStatus = "idle" | "debouncing" | "loading" | "ready" | "error";

export interface ArtistSearch {
  query: string;
  setQuery: (text: string) => void;
  artists: OnboardingArtist[];
  status: ArtistSearchStatus;
  errorMessage: string | null;
}

export function useArtistSearch(debounceMs = ARTIST_SEARCH_DEBOUNCE_MS): ArtistSearch {
  const [query, setText] = useState("");
  const [artists, setArtists] = useState<OnboardingArtist[]>([]);
  const [status, setStatus] = useState<ArtistSearchStatus>("idle");
  const [errorMessage, setErrorMessage] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const controller = useRef<AbortController | null>(null);
  const issued = useRef(0);
  const applied = useRef(0);

  const abandon = useCallback(() => {
    if (timer.current !== null) clearTimeout(timer.current);
    timer.current = null;
    controller.current?.abort();
    controller.current = null;
  }, []);

  useEffect(() => abandon, [abandon]);

  const search = useCallback((text: string) => {
    controller.current?.abort();
    const abort = new AbortController();
    controller.current = abort;
    const number = ++issued.current;
    setStatus("loading");
    void searchOnboardingArtists(text, { signal: abort.signal }).then((result) => {
      if (number <= applied.current || abort.signal.aborted) return;
      applied.current = number;
      if (result.ok) {
        setArtists(result.value.artists);
        setErrorMessage(null);
        setStatus("ready");
        return;
      }
      setErrorMessage(result.failure.httpStatus === 429 ? TOO_FAST_MESSAGE : ARTIST_SEARCH_UNAVAILABLE);
      setStatus("error");
    });
  }, []);

  const setQuery = useCallback(
    (text: string) => {
      setText(text);
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
      const trimmed = text.trim();
      if (trimmed.length < 2) {
        abandon();
        // Whatever is still under way may no longer apply.
        applied.current = issued.current;
        setArtists([]);
        setStatus("idle");
        setErrorMessage(null);
        return;
      }
      setStatus("debouncing");
      timer.current = setTimeout(() => {
        timer.current = null;
        search(trimmed);
      }, debounceMs);
    },
    [abandon, debounceMs, search],
  );

  return { query, setQuery, artists, status, errorMessage };
}
