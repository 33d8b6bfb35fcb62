// The desktop shell's "http://api.localhost" scheme in the tests: a request of the page is answered
// with the fake service's answer to the same method, path, headers and body, and CORS headers the page
// may read. A preflight is answered here; a service that cannot be reached gets the shell's
// transport error.
//
// A file's pages reach its own fake service through a small loopback server that answers this way
// (Chromium is told that api.localhost is that server), so their requests go over the network as any
// other. A page that must reach another service is answered through a Playwright route with the same
// answer; a route intercepts every request of the context, its page's files too, and turns the
// browser's cache off, which makes each page load several times slower on a busy machine.

import { createServer, type IncomingMessage } from "node:http";
import type { AddressInfo } from "node:net";
import type { BrowserContext } from "playwright-core";

export const API_SCHEME_ORIGIN = "http://api.localhost";
export const CONNECTION_LOST = "Connection lost. Check your network and try again.";

const CORS = {
  "access-control-allow-origin": "*",
  "access-control-expose-headers": "retry-after, x-request-id, x-quorvane-transport-error",
};

const PREFLIGHT = {
  "access-control-allow-origin": "*",
  "access-control-allow-methods": "GET, POST, PUT, PATCH, DELETE, OPTIONS",
  "access-control-allow-headers": "accept, authorization, content-type, x-quorvane-client, range",
};

// Not passed on: they belong to one connection, or are set anew for the answer's body.
const REQUEST_HOP = new Set(["host", "connection", "keep-alive", "transfer-encoding", "upgrade", "expect", "content-length", "proxy-connection"]);
const ANSWER_HOP = new Set(["connection", "keep-alive", "transfer-encoding", "content-length", "content-encoding"]);

export interface SchemeAnswer {
  status: number;
  headers: Record<string, string>;
  body: Buffer;
}

/**
 * The scheme's answer to one request, `pathAndQuery` being what follows the scheme's origin. The
 * service's answer is read whole (redirects followed, its body decoded) before it is given, so a
 * connection the service drops part way is a transport error, not a cut body.
 */
export async function answerSchemeRequest(
  serviceUrl: string,
  method: string,
  pathAndQuery: string,
  headers: Record<string, string>,
  body: Buffer | null,
): Promise<SchemeAnswer> {
  if (method === "OPTIONS") return { status: 204, headers: { ...PREFLIGHT }, body: Buffer.alloc(0) };
  const sent: Record<string, string> = {};
  for (const [name, value] of Object.entries(headers)) if (!REQUEST_HOP.has(name.toLowerCase())) sent[name] = value;
  try {
    const response = await fetch(serviceUrl + pathAndQuery, {
      method,
      headers: sent,
      body: body && body.length > 0 && method !== "GET" && method !== "HEAD" ? new Uint8Array(body) : undefined,
    });
    const answer = Buffer.from(await response.arrayBuffer());
    const given: Record<string, string> = {};
    response.headers.forEach((value, name) => {
      if (!ANSWER_HOP.has(name)) given[name] = value;
    });
    return { status: response.status, headers: { ...given, ...CORS }, body: answer };
  } catch {
    return {
      status: 502,
      headers: { "content-type": "application/json", "x-quorvane-transport-error": "1", ...CORS },
      body: Buffer.from(JSON.stringify({ error: { code: "transport", message: CONNECTION_LOST } })),
    };
  }
}

/** Answers the scheme's requests of `context` through a route, against `serviceUrl`. */
export async function routeScheme(context: BrowserContext, serviceUrl: string): Promise<void> {
  await context.route(`${API_SCHEME_ORIGIN}/**`, async (route) => {
    const request = route.request();
    const answer = await answerSchemeRequest(
      serviceUrl,
      request.method(),
      request.url().slice(API_SCHEME_ORIGIN.length),
      await request.allHeaders(),
      request.postDataBuffer(),
    );
    // A page closed at the end of a test takes its open requests with it: nothing is left to answer.
    await route.fulfill(answer).catch(() => {});
  });
}

export interface SchemeServer {
  /** The loopback port the scheme's host is to be resolved to. */
  port: number;
  close(): Promise<void>;
}

/** A loopback server that answers the scheme's requests against `serviceUrl`. */
export async function startSchemeServer(serviceUrl: string): Promise<SchemeServer> {
  const server = createServer((request, response) => {
    void (async () => {
      const body = await readBody(request);
      const headers: Record<string, string> = {};
      for (const [name, value] of Object.entries(request.headers)) if (value !== undefined) headers[name] = Array.isArray(value) ? value.join(", ") : value;
      const answer = await answerSchemeRequest(serviceUrl, request.method ?? "GET", request.url ?? "/", headers, body);
      response.writeHead(answer.status, { ...answer.headers, "content-length": String(answer.body.length) });
      response.end(request.method === "HEAD" ? undefined : answer.body);
    })().catch(() => response.destroy());
  });
  // Keep-alive connections of the page would hold the close back; they are ended with it.
  await new Promise<void>((resolve, reject) => {
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => resolve());
  });
  return {
    port: (server.address() as AddressInfo).port,
    close: () =>
      new Promise<void>((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}

async function readBody(request: IncomingMessage): Promise<Buffer> {
  const chunks: Buffer[] = [];
  for await (const chunk of request) chunks.push(chunk as Buffer);
  return Buffer.concat(chunks);
}
