import { QueryClient, type QueryState } from "@tanstack/react-query";
import { MESSAGES, type Failure } from "../api/client";

export const DEFAULT_STALE_TIME_MS = 60_000;
export const DEFAULT_GC_TIME_MS = 600_000;

/**
 * How long a shown query in an error state waits before it asks again, by the number of its failures:
 * 5 s, doubling up to 60 s, which then repeats. Only while a screen observes it and the window is shown.
 */
export const RECOVERY_DELAYS_MS: readonly number[] = [5_000, 10_000, 20_000, 40_000, 60_000];

/** The request core's failure behind a query's error, or null for any other error. */
function failureOf(error: unknown): Failure | null {
  if (typeof error !== "object" || error === null) return null;
  const failure = (error as { failure?: unknown }).failure;
  return typeof failure === "object" && failure !== null && typeof (failure as Failure).code === "string"
    ? (failure as Failure)
    : null;
}

/**
 * A failure that waited out the request's whole time limit: asking again at once would make a hung
 * service keep the screen loading for twice that limit.
 */
function timedOut(failure: Failure | null): boolean {
  return failure !== null && failure.code === "network" && failure.message === MESSAGES.timedOut;
}

/** A failure that the service answering again can mend: no answer, or an answer that it is busy or down. */
export function mendsWhenServiceAnswers(error: unknown): boolean {
  const failure = failureOf(error);
  if (failure === null) return false;
  if (failure.code === "network") return true;
  const status = failure.httpStatus;
  return status !== null && (status >= 500 || status === 429 || status === 408);
}

/** One retry of a failed read, unless it failed on the time limit. */
export function retryRead(failureCount: number, error: unknown): boolean {
  return failureCount < 1 && !timedOut(failureOf(error));
}

/**
 * The interval at which a query in an error state that the service can mend asks again (false: never):
 * the failure's back-off step, or the service's own wait when it is longer.
 */
export function recoveryInterval(query: { state: Pick<QueryState<unknown, unknown>, "status" | "error" | "errorUpdateCount"> }): number | false {
  const { status, error, errorUpdateCount } = query.state;
  return status === "error" ? recoveryDelay(error, errorUpdateCount) : false;
}

/**
 * How long a read that failed `failures` times in a row waits before it asks again (false: it does not
 * ask again by itself): the back-off step, or the service's own wait when it is longer.
 */
export function recoveryDelay(error: unknown, failures: number): number | false {
  if (!mendsWhenServiceAnswers(error)) return false;
  const step = Math.min(Math.max(1, failures), RECOVERY_DELAYS_MS.length) - 1;
  const waitSeconds = failureOf(error)?.retryAfterSeconds ?? 0;
  return Math.max(RECOVERY_DELAYS_MS[step] as number, waitSeconds * 1000);
}

export function createQueryClient(): QueryClient {
  return new QueryClient({
    defaultOptions: {
      queries: {
        staleTime: DEFAULT_STALE_TIME_MS,
        gcTime: DEFAULT_GC_TIME_MS,
        retry: retryRead,
        refetchOnWindowFocus: false,
        // A screen showing a failure loads again by itself once the service answers.
        refetchInterval: recoveryInterval,
      },
      // A change is sent even while the browser reports no network: its request answers that failure
      // itself, so the change is undone and told at once instead of waiting, shown, for a connection.
      mutations: { retry: 0, networkMode: "always" },
    },
  });
}

/** The page's one query cache. */
export const queryClient = createQueryClient();
