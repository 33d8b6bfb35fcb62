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

/**
 * Runs `run` just after the page's next frame is painted (a frame, then a task), so that the frame is
 * not held up by it; answers its cancel. Where no frames are drawn (a page not shown), it waits until
 * they are.
 */
export function afterNextPaint(run: () => void): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  const frame = requestAnimationFrame(() => {
    timer = setTimeout(run, 0);
  });
  return () => {
    cancelAnimationFrame(frame);
    if (timer !== null) clearTimeout(timer);
  };
}
