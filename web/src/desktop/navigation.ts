// Navigation requests from the desktop: deep links and notification clicks.

import { invokeCommand, listen } from "./bridge";

/** The only paths the desktop may open. */
export const NAVIGATION_PATH =
  /^\/(?:(?:track|album|artist|playlist|user|jam|blend)\/[A-Za-z0-9._-]{1,200}|blend|capsule|import)$/;

export type Navigate = (path: string) => void;

/** Opens `path` (a new history entry) when it is one the desktop may open; anything else is ignored. */
export function followNavigationRequest(path: unknown, navigate: Navigate): void {
  if (typeof path === "string" && NAVIGATION_PATH.test(path)) navigate(path);
}

/**
 * Follows "quorvane://navigate" events, then asks for the link that arrived
 * before the page was ready. Answers the function that stops listening.
 */
export function listenForNavigation(navigate: Navigate): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  listen<{ path?: unknown }>("quorvane://navigate", (event) => {
    if (!stopped) followNavigationRequest(event.payload?.path, navigate);
  })
    .then((stop) => {
      if (stopped) {
        stop();
        return;
      }
      unlisten = stop;
      return invokeCommand<unknown>("deep_link_ready").then((path) => {
        if (!stopped) followNavigationRequest(path, navigate);
      });
    })
    .catch(() => {});
  return () => {
    stopped = true;
    unlisten?.();
  };
}

