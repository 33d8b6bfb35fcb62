// Work that can wait for a quiet moment of the page.

export const IDLE_FALLBACK_DELAY_MS = 1_500;

/** Runs `run` at the page's next idle time (after 1.5 s where there is no such time); answers its cancel. */
export function whenIdle(run: () => void): () => void {
  if (typeof window !== "undefined" && typeof window.requestIdleCallback === "function") {
    const handle = window.requestIdleCallback(run);
    return () => window.cancelIdleCallback(handle);
  }
  const timer = setTimeout(run, IDLE_FALLBACK_DELAY_MS);
  return () => clearTimeout(timer);
}

