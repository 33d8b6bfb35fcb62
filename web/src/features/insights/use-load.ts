// Loading a value that belongs to a key (a month, a day, a date): the latest
// key's answer is the only one kept; an answer for a key the screen has moved
// away from is dropped, and its request is aborted.

import { useEffect, useRef, useState } from "react";

export type Loaded<T> = { status: "loading" } | { status: "loaded"; value: T } | { status: "failed" };

const LOADING = { status: "loading" } as const;

/**
 * Loads `load(key)` whenever `key` changes (null loads nothing and reads as
 * loading). A new key reads as loading until its own answer arrives.
 */
export function useKeyedLoad<T>(key: string | null, load: (key: string, signal: AbortSignal) => Promise<T>): Loaded<T> {
  const [entry, setEntry] = useState<{ key: string; state: Loaded<T> } | null>(null);
  const loadRef = useRef(load);
  useEffect(() => {
    loadRef.current = load;
  });
  useEffect(() => {
    if (key === null) return;
    const controller = new AbortController();
    let current = true;
    loadRef.current(key, controller.signal).then(
      (value) => {
        if (current) setEntry({ key, state: { status: "loaded", value } });
      },
      () => {
        if (current) setEntry({ key, state: { status: "failed" } });
      },
    );
    return () => {
      current = false;
      controller.abort();
    };
  }, [key]);
  return entry !== null && entry.key === key ? entry.state : LOADING;
}
