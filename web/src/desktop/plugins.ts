// The account-connection flows' two desktop helpers: waiting for the browser
// round trip to come back, and desktop notifications.

import { invoke, listen } from "./bridge";

export const CONNECT_CALLBACK_TIMEOUT_MS = 300_000;

export type ConnectProvider = "spotify" | "discord";

interface ConnectCallback {
  provider?: unknown;
  query?: unknown;
}

/** The query of a "quorvane://connect-callback" payload ([key, value] pairs); anything else reads as empty. */
export function connectCallbackQuery(query: unknown): URLSearchParams {
  const params = new URLSearchParams();
  if (!Array.isArray(query)) return params;
  for (const pair of query) {
    if (Array.isArray(pair) && typeof pair[0] === "string" && typeof pair[1] === "string") {
      params.append(pair[0], pair[1]);
    }
  }
  return params;
}

/**
 * Hands every "quorvane://connect-callback" to `handler` with its provider and
 * query until the returned function is called (for screens that listen while
 * they are mounted).
 */
export function listenForConnectCallbacks(handler: (provider: string, query: URLSearchParams) => void): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  listen<ConnectCallback>("quorvane://connect-callback", (event) => {
    if (stopped || typeof event.payload?.provider !== "string") return;
    handler(event.payload.provider, connectCallbackQuery(event.payload.query));
  }).then(
    (stop) => {
      if (stopped) stop();
      else unlisten = stop;
    },
    () => {},
  );
  return () => {
    stopped = true;
    unlisten?.();
  };
}

/** The wait for a callback; `ready` settles once the listener is registered. */
export type ConnectCallbackWait = Promise<URLSearchParams | null> & { ready: Promise<void> };

/**
 * Waits for the provider's "quorvane://connect-callback" and resolves with its
 * query, or with null after 300 s; the listener and the timer are then removed.
 * Call it before opening the browser, and open it once `ready` has settled.
 */
export function waitForConnectCallback(
  provider: ConnectProvider,
  timeoutMs: number = CONNECT_CALLBACK_TIMEOUT_MS,
  signal?: AbortSignal,
): ConnectCallbackWait {
  let settle!: (value: URLSearchParams | null) => void;
  const result = new Promise<URLSearchParams | null>((resolve) => {
    settle = resolve;
  });
  let done = false;
  let unlisten: (() => void) | null = null;
  const finish = (value: URLSearchParams | null) => {
    if (done) return;
    done = true;
    clearTimeout(timer);
    unlisten?.();
    settle(value);
  };
  const timer = setTimeout(() => finish(null), timeoutMs);
  // A flow that gives up early (the browser could not be opened) stops waiting at once.
  if (signal?.aborted) finish(null);
  else signal?.addEventListener("abort", () => finish(null), { once: true });
  const ready = listen<ConnectCallback>("quorvane://connect-callback", (event) => {
    if (event.payload?.provider === provider) finish(connectCallbackQuery(event.payload.query));
  }).then(
    (stop) => {
      if (done) stop();
      else unlisten = stop;
    },
    () => finish(null),
  );
  return Object.assign(result, { ready });
}

/** Opens a link in the desktop's browser; links outside the opener's scope are refused. */
export async function openExternalUrl(url: string): Promise<void> {
  await invoke("plugin:opener|open_url", { url });
}

let permission: Promise<boolean> | null = null;

async function decidePermission(): Promise<boolean> {
  const pagePermission = typeof Notification === "undefined" ? "default" : Notification.permission;
  if (pagePermission === "granted") return true;
  const granted = await invoke<unknown>("plugin:notification|is_permission_granted").then(
    (answer) => answer === true,
    () => false,
  );
  if (granted) return true;
  try {
    return (await invoke<unknown>("plugin:notification|request_permission")) === "granted";
  } catch {
    return false;
  }
}

/** Shows a desktop notification when notifications are allowed (decided once per page). */
export async function notifyDesktop(title: string, body: string): Promise<void> {
  permission ??= decidePermission();
  if (!(await permission)) return;
  await invoke("plugin:notification|notify", { options: { title, body } }).catch(() => {});
}

/** Forgets the permission decision (tests). */
export function resetNotificationPermission(): void {
  permission = null;
}
