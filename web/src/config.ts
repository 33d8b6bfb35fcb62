// Build-time settings of the web client. Each origin is taken from its Vite
// variable; the release origins are the defaults. Trailing "/" characters are
// removed so that paths can be appended directly.
//
// Test builds first take the origins the page was handed at start
// (`window.__QUORVANE_TEST_ORIGINS__`, set by the shell of a test build or by
// a test browser), so that tests can run the fake service on any free port.
// Release builds drop that branch entirely.

const RELEASE_SERVICE_ORIGIN = "https://api.quorvane.in";
const RELEASE_MEDIA_ORIGIN = "https://media.quorvane.in";
const RELEASE_WS_ORIGIN = "wss://api.quorvane.in";

function origin(value: string | undefined, fallback: string): string {
  const text = (value ?? "").trim();
  return (text === "" ? fallback : text).replace(/\/+$/, "");
}

const env: Partial<ImportMetaEnv> = import.meta.env ?? {};

interface GivenOrigins {
  service?: unknown;
  media?: unknown;
  websocket?: unknown;
}

const given: GivenOrigins =
  import.meta.env?.VITE_QUORVANE_TEST_HOOKS === "1"
    ? ((globalThis as { __QUORVANE_TEST_ORIGINS__?: GivenOrigins }).__QUORVANE_TEST_ORIGINS__ ?? {})
    : {};

function text(value: unknown): string | undefined {
  return typeof value === "string" ? value : undefined;
}

/** HTTPS origin of the service API, without a trailing "/". */
export const SERVICE_ORIGIN = origin(text(given.service) ?? env.VITE_QUORVANE_SERVICE_ORIGIN, RELEASE_SERVICE_ORIGIN);
/** Origin of the service's media host. */
export const MEDIA_ORIGIN = origin(text(given.media) ?? env.VITE_QUORVANE_MEDIA_ORIGIN, RELEASE_MEDIA_ORIGIN);
/** Origin of the service's WebSocket channels. */
export const WS_ORIGIN = origin(text(given.websocket) ?? env.VITE_QUORVANE_WS_ORIGIN, RELEASE_WS_ORIGIN);

/** Value of the "x-quorvane-client" header. */
export const CLIENT_VERSION = "quorvane-desktop/1.13.1";
