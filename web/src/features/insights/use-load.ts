// Loading a value that belongs to a key (a month, a day, a date), as the query
// ["insights", resource, key] of the page's cache: a new key reads as loading
// until its own answer arrives, a key the screen has moved away from has its
// request aborted, and a key seen again is answered from the cache. A failure
// follows the cache's read rules: one more try unless the time limit ran out,
// and while the screen shows it, asking again with back-off when the service
// answering again can mend it.

import { useQuery } from "@tanstack/react-query";

export type Loaded<T> = { status: "loading" } | { status: "loaded"; value: T } | { status: "failed" };

const LOADING = { status: "loading" } as const;

/**
 * Loads `load(key)` of `resource` whenever `key` changes (null loads nothing
 * and reads as loading). The loader must pass the abort signal on and throw
 * the request's failure (see requests.ts).
 */
export function useKeyedLoad<T>(
  resource: string,
  key: string | null,
  load: (key: string, signal: AbortSignal) => Promise<T>,
): Loaded<T> {
  const query = useQuery({
    queryKey: ["insights", resource, key],
    queryFn: ({ signal }) => load(key!, signal),
    enabled: key !== null,
  });
  if (key === null) return LOADING;
  if (query.data !== undefined) return { status: "loaded", value: query.data };
  return query.isError ? { status: "failed" } : LOADING;
}
