// Whether the library is known. Until its read has answered, the library
// store holds its empty start values: a read that failed is not an empty
// library, so every place that shows the library asks this first.

import type { FetchStatus, QueryState } from "@tanstack/react-query";
import { mendsWhenServiceAnswers, queryClient as pageQueryClient } from "../../query/client";
import { libraryQuery } from "../../query/queries";

/**
 * "ready": the library answer is there (also when a later read failed); "loading": its first read has
 * not answered yet; "offline": it failed in a way the service answering again mends, or waits for a
 * network, and is asked again by itself; "failed": any other failure.
 */
export type LibraryAvailability = "ready" | "loading" | "offline" | "failed";

export const LIBRARY_OFFLINE = "Your library will load when you're back online.";
export const LIBRARY_FAILED = "Couldn't load your library.";
export const PLAYLISTS_LOADING = "Loading your playlists…";
export const PLAYLISTS_OFFLINE = "Your playlists will load when you're back online";
export const PLAYLISTS_FAILED = "Couldn't load your playlists";

type LibraryQueryState = Pick<QueryState<unknown, unknown>, "data" | "status" | "error"> & { fetchStatus: FetchStatus };

export function libraryAvailabilityOf(state: LibraryQueryState | undefined): LibraryAvailability {
  if (state === undefined) return "loading";
  if (state.data !== undefined) return "ready";
  if (state.status === "error") return mendsWhenServiceAnswers(state.error) ? "offline" : "failed";
  return state.fetchStatus === "paused" ? "offline" : "loading";
}

/** The library's availability now, for code outside components (menus built on the fly). */
export function libraryAvailability(client = pageQueryClient): LibraryAvailability {
  return libraryAvailabilityOf(client.getQueryState(libraryQuery().queryKey));
}
