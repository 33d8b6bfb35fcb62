// Which keys (a switch, a list row) have a request running: what a screen
// draws as busy, and the guard that refuses a second press of a busy key
// before the next render.

import { useRef, useState } from "react";

export interface RunningKeys<K> {
  has(key: K): boolean;
  /** Runs `work` under `key`; answers null without running it while the key is busy. */
  run<T>(key: K, work: () => Promise<T>): Promise<T | null>;
}

export function useRunningKeys<K>(): RunningKeys<K> {
  const taken = useRef(new Set<K>());
  const [running, setRunning] = useState<ReadonlySet<K>>(new Set());
  return {
    has: (key) => running.has(key),
    run: async (key, work) => {
      if (taken.current.has(key)) return null;
      taken.current.add(key);
      setRunning(new Set(taken.current));
      try {
        return await work();
      } finally {
        taken.current.delete(key);
        setRunning(new Set(taken.current));
      }
    },
  };
}
