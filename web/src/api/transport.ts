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

/** A field name or file name inside a quoted multipart header: line breaks and quotes escaped. */
function quotedName(name: string): string {
  return name.replace(/\r/g, "%0D").replace(/\n/g, "%0A").replace(/"/g, "%22");
}

function randomBoundary(): string {
  const bytes = new Uint8Array(12);
  crypto.getRandomValues(bytes);
  return "----QuorvaneFormBoundary" + Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/**
 * Multipart bodies as bytes plus their content type (with the boundary), encoded here: the engine
 * cannot read a form holding a file into bytes itself ("Unable to read form data blob"), and a
 * custom scheme cannot take a form body at all.
 */
export async function serialiseFormBody(
  form: FormData,
  boundary: string = randomBoundary(),
): Promise<{ contentType: string; body: ArrayBuffer }> {
  const encoder = new TextEncoder();
  const chunks: Uint8Array[] = [];
  for (const [name, value] of form.entries()) {
    let head = `--${boundary}\r\nContent-Disposition: form-data; name="${quotedName(name)}"`;
    if (typeof value === "string") {
      chunks.push(encoder.encode(`${head}\r\n\r\n${value.replace(/\r\n|\r|\n/g, "\r\n")}\r\n`));
      continue;
    }
    head += `; filename="${quotedName(value.name)}"\r\nContent-Type: ${value.type || "application/octet-stream"}\r\n\r\n`;
    chunks.push(encoder.encode(head), new Uint8Array(await value.arrayBuffer()), encoder.encode("\r\n"));
  }
  chunks.push(encoder.encode(`--${boundary}--\r\n`));
  const body = new Uint8Array(chunks.reduce((size, chunk) => size + chunk.byteLength, 0));
  let offset = 0;
  for (const chunk of chunks) {
    body.set(chunk, offset);
    offset += chunk.byteLength;
  }
  return { contentType: `multipart/form-data; boundary=${boundary}`, body: body.buffer };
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
      const { contentType, body } = await serialiseFormBody(init.body);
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
