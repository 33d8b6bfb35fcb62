// Pieces that exist for the service's web site and installed web app; in the
// desktop window they do nothing beyond the storage effects noted here.

import { followNavigationRequest, type Navigate } from "../desktop/navigation";
import { readStorage, removeStorage, STORAGE_KEYS, writeStorage } from "../lib/storage-keys";

/** Web push is never supported in the desktop window. */
export function webPushSupport(): "unsupported" {
  return "unsupported";
}

/** Drops the page's push subscription; the desktop never has one. */
export async function dropWebPushSubscription(): Promise<void> {}

/** The open-in-app banner's one effect: the first path of the page session is recorded. */
export function recordEntryPath(path: string): void {
  if (readStorage("session", STORAGE_KEYS.entryPath) === null) writeStorage("session", STORAGE_KEYS.entryPath, path);
}

/** On "/home": the resume-after-onboarding request is read and removed (nothing writes it here). */
export function takeResumeAfterOnboarding(): string | null {
  const value = readStorage("session", STORAGE_KEYS.resumeAfterOnboarding);
  if (value !== null) removeStorage("session", STORAGE_KEYS.resumeAfterOnboarding);
  return value;
}

/** Service-worker navigation messages; no service worker is registered, so this never fires. */
export function listenForServiceWorkerNavigation(navigate: Navigate): () => void {
  const container = typeof navigator !== "undefined" ? navigator.serviceWorker : undefined;
  if (!container) return () => {};
  const onMessage = (event: MessageEvent) => {
    const data = event.data as { type?: unknown; path?: unknown } | null;
    if (data?.type === "quorvane:navigate") followNavigationRequest(data.path, navigate);
  };
  container.addEventListener("message", onMessage);
  return () => container.removeEventListener("message", onMessage);
}
