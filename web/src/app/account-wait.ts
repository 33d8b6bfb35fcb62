/** What the frame knows of the "me" query while it decides whether to show itself. */
export interface MeQueryState {
  isPending: boolean;
  isError: boolean;
  fetchStatus: "fetching" | "paused" | "idle";
}

/**
 * Whether the frame keeps the loading mark for the account's answer: only while one can still come.
 * With the service out of reach (or the query paused for want of a network) the frame shows what the
 * cache holds, without the account's preferences.
 */
export function waitsForAccount(me: MeQueryState, reachable: boolean): boolean {
  return me.isPending && !me.isError && reachable && me.fetchStatus !== "paused";
}
