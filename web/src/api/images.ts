// Artwork URLs, service links and the reachability of the service. These
// talk to the service origin directly, outside the request core.

import { SERVICE_ORIGIN } from "../config";
import { artworkHosts } from "./sources";

// ---------------------------------------------------------------------------
// Artwork URLs

function base64UrlEncode(text: string): string {
  const bytes = new TextEncoder().encode(text);
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

function base64UrlDecode(encoded: string): string | null {
  try {
    let b64 = encoded.replace(/-/g, "+").replace(/_/g, "/");
    while (b64.length % 4 !== 0) b64 += "=";
    const binary = atob(b64);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return new TextDecoder("utf-8").decode(bytes);
  } catch {
    return null;
  }
}

/** True when the source is an https URL on an allowed artwork host. */
export function isProxiableArtwork(source: unknown, hosts: readonly string[] = artworkHosts()): boolean {
  if (typeof source !== "string" || source === "" || hosts.length === 0) return false;
  let url: URL;
  try {
    url = new URL(source);
  } catch {
    return false;
  }
  if (url.protocol !== "https:") return false;
  const host = url.hostname.toLowerCase();
  return hosts.some((allowed) => host === allowed || host.endsWith(`.${allowed}`));
}

/** The service's image-proxy URL of an allowed artwork source; anything else unchanged. */
export function imageUrl<T extends string | null | undefined>(source: T, width = 256): T | string {
  if (!isProxiableArtwork(source)) return source;
  return `${SERVICE_ORIGIN}/api/image/${base64UrlEncode(source as string)}.webp?w=${width}`;
}

const SIZE_TOKEN = /150x150|500x500|50x50/;
const artworkOverrides = new Map<string, string>();

function overrideKey(url: string): string {
  return url.replace(SIZE_TOKEN, "");
}

/** Replaces the whole table of downloaded artwork copies. */
export function replaceArtworkOverrides(pairs: Iterable<readonly [string, string]>): void {
  artworkOverrides.clear();
  for (const [remote, local] of pairs) artworkOverrides.set(overrideKey(remote), local);
}

export function setArtworkOverride(remote: string, local: string): void {
  artworkOverrides.set(overrideKey(remote), local);
}

export function lookupArtworkOverride(remote: string): string | undefined {
  return artworkOverrides.get(overrideKey(remote));
}

/** The local copy of a picture when there is one, else its (proxied) URL. */
export function resolveArtworkUrl<T extends string | null | undefined>(url: T, width = 256): T | string {
  if (typeof url === "string" && url !== "") {
    const local = lookupArtworkOverride(url);
    if (local !== undefined) return local;
  }
  return imageUrl(url, width);
}

export const FALLBACK_ATTRIBUTE = "data-artwork-fallback";

/**
 * Attributes for an artwork image: proxied sources need no mark (the error
 * handler recognises them), every other source is marked "direct" so that a
 * failing load goes straight to the placeholder.
 */
export function artworkImageProps(
  url: string | null | undefined,
  width = 256,
): { src: string; [FALLBACK_ATTRIBUTE]?: "direct" | "placeholder" } {
  const resolved = resolveArtworkUrl(url, width);
  if (typeof resolved !== "string" || resolved === "") {
    return { src: ARTWORK_PLACEHOLDER, [FALLBACK_ATTRIBUTE]: "placeholder" };
  }
  if (resolved.includes("/api/image/")) return { src: resolved };
  return { src: resolved, [FALLBACK_ATTRIBUTE]: "direct" };
}

export const ARTWORK_PLACEHOLDER =
  "data:image/svg+xml;charset=utf-8," +
  encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="64" height="64">' +
      '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">' +
      '<stop offset="0" stop-color="#2a2a2a"/><stop offset="1" stop-color="#1a1a1a"/>' +
      "</linearGradient></defs>" +
      '<rect width="64" height="64" fill="url(#g)"/>' +
      '<path fill="#5a5a5a" d="M26 20v17.2a5 5 0 1 0 3 4.6V27.5l12-2.6v9.3a5 5 0 1 0 3 4.6V17z"/>' +
      "</svg>",
  );

/** The original source encoded in an image-proxy URL, when it is an https URL. */
export function decodeProxiedSource(src: string): string | null {
  const at = src.indexOf("/api/image/");
  if (at < 0) return null;
  let rest = src.slice(at + "/api/image/".length);
  const end = rest.search(/[?#]/);
  if (end >= 0) rest = rest.slice(0, end);
  const dot = rest.indexOf(".");
  if (dot >= 0) rest = rest.slice(0, dot);
  const decoded = base64UrlDecode(rest);
  return decoded !== null && decoded.startsWith("https://") ? decoded : null;
}

function handleImageError(event: Event): void {
  const image = event.target;
  if (!image || (image as Element).tagName !== "IMG") return;
  const img = image as HTMLImageElement;
  const source = img.currentSrc || img.getAttribute("src") || "";
  const proxied = source.includes("/api/image/");
  const attribute = img.getAttribute(FALLBACK_ATTRIBUTE);
  if (!proxied && attribute !== "direct") return;
  const stage = proxied ? null : attribute;
  if (stage === "placeholder" || source.startsWith("data:image/svg+xml")) return;
  if (stage === null) {
    const direct = decodeProxiedSource(source);
    if (direct !== null) {
      img.setAttribute(FALLBACK_ATTRIBUTE, "direct");
      img.removeAttribute("srcset");
      img.src = direct;
      return;
    }
  }
  img.setAttribute(FALLBACK_ATTRIBUTE, "placeholder");
  img.removeAttribute("srcset");
  img.src = ARTWORK_PLACEHOLDER;
}

/** Catches failing artwork loads of the whole document; returns the undo. */
export function installArtworkFallback(doc: Document): () => void {
  doc.addEventListener("error", handleImageError, true);
  return () => doc.removeEventListener("error", handleImageError, true);
}

// ---------------------------------------------------------------------------
// Service links

/**
 * Link to a page of the service's web site. The path must begin with "/":
 * without it the text would run into the host name ("…quorvane.inevil.example")
 * and name another site, so such a path is refused with an error.
 */
export function serviceUrl(path: string): string {
  if (!path.startsWith("/")) throw new Error(`A service link needs a path beginning with "/", not "${path}".`);
  return SERVICE_ORIGIN + path;
}

// ---------------------------------------------------------------------------
// Reachability

const HEALTH_TIMEOUT_MS = 5_000;

/**
 * What the service's health path answers: true when it answers well (or its answer cannot be read),
 * "unwell" when it answers with a server error (5xx: its host is there, the service is not), false when
 * nothing answers.
 */
export type HealthAnswer = boolean | "unwell";

/**
 * Asks the service's health path, straight to its origin. Its answer is read where the service lets the
 * page read it; where it does not, the path is asked again without reading the answer, and any answer
 * counts as well.
 */
export async function probeServiceHealth(fetchImpl: typeof fetch = (...args) => fetch(...args)): Promise<HealthAnswer> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), HEALTH_TIMEOUT_MS);
  const ask = (mode: RequestMode) =>
    fetchImpl(`${SERVICE_ORIGIN}/api/v1/health`, { cache: "no-store", mode, signal: controller.signal });
  try {
    const answer = await ask("cors");
    return answer.status >= 500 ? "unwell" : true;
  } catch {
    if (controller.signal.aborted) return false;
    try {
      await ask("no-cors");
      return true;
    } catch {
      return false;
    }
  } finally {
    clearTimeout(timer);
  }
}

export interface ConnectivityMonitorOptions {
  probe: () => Promise<HealthAnswer>;
  retryDelaysMs?: readonly number[];
  freshForMs?: number;
  now?: () => number;
  initiallyOnline?: boolean;
  /** Starts watching the platform's own network state; returns the undo. */
  watchPlatform?: (report: (online: boolean) => void) => () => void;
}

export interface ConnectivityMonitor {
  /** Whether the service's host answers (a service that answers unwell still counts). */
  isOnline(): boolean;
  check(): Promise<boolean>;
  /**
   * Listeners hear each change of `isOnline`, and `true` once more when a service reported down (or
   * found answering unwell) answers well again.
   */
  subscribe(listener: (online: boolean) => void): () => void;
  /**
   * A request to the service failed although its host answers: the monitor probes the service on its
   * back-off until it answers well, then tells its listeners.
   */
  reportServiceDown(): void;
  stop(): void;
}

/** A service that fails again within this long of answering well continues the back-off where it was. */
const RELAPSE_MS = 60_000;

export function createConnectivityMonitor(options: ConnectivityMonitorOptions): ConnectivityMonitor {
  const retryDelays = options.retryDelaysMs ?? [3000, 6000, 12000, 24000, 30000];
  const freshForMs = options.freshForMs ?? 3000;
  const now = options.now ?? (() => Date.now());
  const listeners = new Set<(online: boolean) => void>();

  let online = options.initiallyOnline ?? true;
  let platform = true;
  let lastSuccess = 0;
  /** False while the service is reported down or answers unwell. */
  let serviceWell = true;
  /** When the service last answered well after being down (0 before). */
  let backAt = 0;
  let inFlight: Promise<boolean> | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let step = 0;
  let stopped = false;
  let unwatch: (() => void) | null = null;

  function cancelTimer(): void {
    if (timer !== null) {
      clearTimeout(timer);
      timer = null;
    }
  }

  function tell(value: boolean): void {
    for (const listener of [...listeners]) listener(value);
  }

  function setOnline(value: boolean): void {
    if (value) lastSuccess = now();
    if (value !== online) {
      online = value;
      tell(value);
    }
  }

  /**
   * The service is down while its host answers. One that fails again within RELAPSE_MS of being back
   * continues the back-off where it was, so that a service that fails each time it seems back is asked
   * less and less often.
   */
  function markDown(): void {
    if (!serviceWell) return;
    serviceWell = false;
    if (now() - backAt >= RELAPSE_MS) step = 0;
  }

  function scheduleRetry(): void {
    cancelTimer();
    if (stopped || !platform) return;
    const delay =
      retryDelays.length === 0 ? 30_000 : (retryDelays[Math.min(step, retryDelays.length - 1)] as number);
    step += 1;
    timer = setTimeout(() => {
      timer = null;
      void check();
    }, delay);
  }

  function check(): Promise<boolean> {
    if (!platform) return Promise.resolve(false);
    if (online && serviceWell && now() - lastSuccess < freshForMs) return Promise.resolve(true);
    if (inFlight) return inFlight;
    const run = (async () => {
      let answer: HealthAnswer;
      try {
        answer = await options.probe();
      } catch {
        answer = false;
      }
      inFlight = null;
      const result = answer !== false && platform;
      if (stopped) return result;
      const wasOnline = online;
      if (result && answer === "unwell") markDown();
      setOnline(result);
      if (result && answer === true) {
        cancelTimer();
        if (serviceWell) {
          step = 0;
        } else {
          // Back from being down: its back-off is kept a while (see `markDown`).
          serviceWell = true;
          backAt = now();
          if (wasOnline) tell(true);
        }
      } else {
        scheduleRetry();
      }
      return result;
    })();
    inFlight = run;
    return run;
  }

  function platformReport(value: boolean): void {
    if (stopped) return;
    platform = value;
    if (!value) {
      cancelTimer();
      setOnline(false);
    } else {
      step = 0;
      lastSuccess = 0;
      void check();
    }
  }

  if (options.watchPlatform) unwatch = options.watchPlatform(platformReport);

  return {
    isOnline: () => online,
    check,
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    reportServiceDown() {
      if (stopped || !serviceWell) return;
      markDown();
      if (inFlight === null && timer === null) scheduleRetry();
    },
    stop() {
      stopped = true;
      cancelTimer();
      unwatch?.();
      unwatch = null;
      listeners.clear();
    },
  };
}

let sharedMonitor: ConnectivityMonitor | null = null;

/** The page's one connectivity monitor. */
export function connectivityMonitor(): ConnectivityMonitor {
  if (sharedMonitor) return sharedMonitor;
  const hasWindow = typeof window !== "undefined";
  const browserOnline = typeof navigator === "undefined" ? true : navigator.onLine !== false;
  sharedMonitor = createConnectivityMonitor({
    probe: () => probeServiceHealth(),
    initiallyOnline: browserOnline,
    watchPlatform: hasWindow
      ? (report) => {
          if (navigator.onLine === false) report(false);
          const up = () => report(true);
          const down = () => report(false);
          window.addEventListener("online", up);
          window.addEventListener("offline", down);
          return () => {
            window.removeEventListener("online", up);
            window.removeEventListener("offline", down);
          };
        }
      : undefined,
  });
  return sharedMonitor;
}
