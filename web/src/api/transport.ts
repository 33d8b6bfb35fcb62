// The desktop transport: requests for the service origin are carried through
// the shell's `api` URL scheme, which forwards them to the service. The
// scheme answers a request it could not deliver with a marked 502, which is
// turned back into a failed fetch here.

import { SERVICE_ORIGIN } from "../config";
import { isDesktop } from "../desktop/bridge";

export const TRANSPORT_ERROR_HEADER = "x-quorvane-transport-error";

/** Origin of the `api` scheme for a user agent. */
export function apiSchemeOriginFor(userAgent: string): string {
  const native = (userAgent.includes("Linux") && !userAgent.includes("Android")) || userAgent.includes("Macintosh");
  return native ? "api://localhost" : "http://api.localhost";
}

export const apiSchemeOrigin = apiSchemeOriginFor(typeof navigator === "undefined" ? "" : navigator.userAgent);

export interface DesktopFetchOptions {
  serviceOrigin?: string;
  schemeOrigin?: string;
  fetchImpl?: typeof fetch;
}

/** Multipart bodies as bytes plus their content type (with the boundary). */
export async function serialiseFormBody(
  form: FormData,
  schemeOrigin: string,
): Promise<{ contentType: string; body: ArrayBuffer }> {
  let carrier: Request | Response;
  try {
    carrier = new Request(`${schemeOrigin}/`, { method: "POST", body: form });
  } catch {
    carrier = new Response(form);
  }
  const contentType = carrier.headers.get("content-type") ?? "multipart/form-data";
  return { contentType, body: await carrier.arrayBuffer() };
}

export function createDesktopFetch(options: DesktopFetchOptions = {}): typeof fetch {
  const serviceOrigin = options.serviceOrigin ?? SERVICE_ORIGIN;
  const schemeOrigin = options.schemeOrigin ?? apiSchemeOrigin;
  const fetchImpl = options.fetchImpl ?? ((...args: Parameters<typeof fetch>) => fetch(...args));
  const prefix = `${serviceOrigin}/`;

  const rewrite = (address: string): string =>
    address.startsWith(prefix) ? schemeOrigin + address.slice(serviceOrigin.length) : address;

  return async (input: RequestInfo | URL, init?: RequestInit): Promise<Response> => {
    let target: RequestInfo | URL;
    if (typeof input === "string") target = rewrite(input);
    else if (input instanceof URL) target = rewrite(input.href);
    else {
      const address = rewrite(input.url);
      target = address === input.url ? input : new Request(address, input);
    }

    let finalInit = init;
    if (init?.body instanceof FormData) {
      const { contentType, body } = await serialiseFormBody(init.body, schemeOrigin);
      const headers = new Headers(init.headers);
      headers.set("content-type", contentType);
      finalInit = { ...init, headers, body };
    } else if (init?.body instanceof Blob) {
      // The engine cannot hand a Blob or File body to a custom scheme (it fails inside the engine):
      // uploads travel as bytes, typed by the blob unless the caller set a type.
      const headers = new Headers(init.headers);
      if (!headers.has("content-type") && init.body.type) headers.set("content-type", init.body.type);
      finalInit = { ...init, headers, body: await init.body.arrayBuffer() };
    }

    const response = await fetchImpl(target, finalInit);
    if (response.headers.has(TRANSPORT_ERROR_HEADER)) {
      throw new TypeError("Failed to fetch");
    }
    return response;
  };
}

/** The transport through the `api` scheme. */
export const desktopFetch: typeof fetch = createDesktopFetch();

/**
 * The page's transport: through the `api` scheme inside the desktop shell,
 * straight to the service in a plain browser.
 */
export const pageFetch: typeof fetch = (input, init) =>
  isDesktop() ? desktopFetch(input, init) : fetch(input, init);
