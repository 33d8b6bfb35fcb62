// The recently played list of the home page: the home answer's list, read
// again 750 ms after the play-logged counter last grew. An empty new list
// never replaces a shown one; a read overtaken by a newer one is dropped.

import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import type { Track } from "../../api/contracts";
import { toTracks } from "../../api/contracts";
import { fetchRecentlyPlayed } from "../../api/endpoints";
import { playLoggedStore } from "../player";

export const RECENT_REFRESH_DELAY_MS = 750;

/** The list to show after a read: the new one, unless it is empty and something is shown. */
export function nextRecentList(shown: readonly Track[], read: readonly Track[] | null): readonly Track[] {
  if (read === null) return shown;
  return read.length === 0 && shown.length > 0 ? shown : read;
}

export function useRecentlyPlayed(fromHome: readonly Track[]): readonly Track[] {
  const [state, setState] = useState({ source: fromHome, list: fromHome });
  // A new home answer replaces the list.
  if (state.source !== fromHome) setState({ source: fromHome, list: fromHome });
  const version = useStore(playLoggedStore, (s) => s.version);
  const startVersion = useRef(version);
  const latest = useRef(0);

  useEffect(() => {
    if (version === startVersion.current) return;
    const timer = setTimeout(() => {
      const number = ++latest.current;
      void fetchRecentlyPlayed().then((result) => {
        if (number !== latest.current) return;
        const read = result.ok ? toTracks(result.value.recentlyPlayed) : null;
        setState((previous) => ({ ...previous, list: nextRecentList(previous.list, read) }));
      });
    }, RECENT_REFRESH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [version]);

  return state.list;
}
