// The import screen's moving parts: following the current job, the pages of
// the connected account's playlists, and the debounced search text.

import { useCallback, useEffect, useRef, useState } from "react";
import type { ImportJob, SpotifyPlaylist } from "../../api/account-contracts";
import * as api from "../../api/endpoints";
import { isFinished } from "./jobs";
import { generalMessage, importReason } from "./messages";

export const POLL_INTERVAL_MS = 2_000;
export const MAX_POLL_FAILURES = 5;
export const PAGE_SIZE = 20;
export const SEARCH_DEBOUNCE_MS = 250;

/**
 * Follows `current` until it finishes: polls it every 2 s and gives up after
 * five failures in a row. Answers the latest known state of the job. Each
 * finished job is handed to `onFinished` once per id while the hook lives.
 */
export function useImportJob(current: ImportJob | null, onFinished: (job: ImportJob) => void): ImportJob | null {
  const [followed, setFollowed] = useState(current);
  const [shown, setShown] = useState(current);
  if (followed !== current) {
    setFollowed(current);
    setShown(current);
  }
  const reported = useRef(new Set<string>());
  const finished = useRef(onFinished);
  useEffect(() => {
    finished.current = onFinished;
  });

  useEffect(() => {
    if (current === null) return;
    const report = (job: ImportJob) => {
      if (reported.current.has(job.id)) return;
      reported.current.add(job.id);
      finished.current(job);
    };
    if (isFinished(current)) {
      report(current);
      return;
    }
    let stopped = false;
    let failures = 0;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const poll = async () => {
      const result = await api.fetchImportJob(current.id).catch(() => null);
      if (stopped) return;
      if (result?.ok) {
        failures = 0;
        setShown(result.value.job);
        if (isFinished(result.value.job)) {
          report(result.value.job);
          return;
        }
      } else {
        failures += 1;
        if (failures >= MAX_POLL_FAILURES) return;
      }
      timer = setTimeout(() => void poll(), POLL_INTERVAL_MS);
    };
    timer = setTimeout(() => void poll(), POLL_INTERVAL_MS);
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [current]);

  return shown;
}

/** `value` once it has stayed the same for `delayMs`. */
export function useDebouncedValue<T>(value: T, delayMs: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delayMs);
    return () => clearTimeout(timer);
  }, [value, delayMs]);
  return settled;
}

export interface PlaylistsPage {
  items: SpotifyPlaylist[];
  total: number;
  offset: number;
}

interface PageRequest {
  offset: number;
  query: string;
  serial: number;
}

interface PageAnswer {
  serial: number;
  error: string | null;
}

/**
 * Pages of the connected account's playlists for the (debounced) search text.
 * Only the latest request's answer is shown: an older page answered late is dropped.
 */
export function usePlaylistsPage(search: string) {
  const [request, setRequest] = useState<PageRequest>({ offset: 0, query: search, serial: 0 });
  if (request.query !== search) setRequest({ offset: 0, query: search, serial: request.serial + 1 });
  const [answer, setAnswer] = useState<PageAnswer | null>(null);
  const [page, setPage] = useState<PlaylistsPage>({ items: [], total: 0, offset: 0 });

  useEffect(() => {
    let current = true;
    void api.fetchSpotifyPlaylists(request.offset, request.query).then((result) => {
      if (!current) return;
      if (result.ok) {
        const { items, total, offset } = result.value;
        setPage({ items, total, offset });
        setAnswer({ serial: request.serial, error: null });
      } else {
        const error = generalMessage(importReason(result.failure)) ?? "Could not load your Spotify playlists.";
        setAnswer({ serial: request.serial, error });
      }
    });
    return () => {
      current = false;
    };
  }, [request]);

  const loading = answer?.serial !== request.serial;
  const goTo = useCallback(
    (offset: number) => setRequest((r) => ({ offset: Math.max(0, Math.floor(offset)), query: r.query, serial: r.serial + 1 })),
    [],
  );
  return { page, loading, error: loading ? null : (answer?.error ?? null), goTo };
}
