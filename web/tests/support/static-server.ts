// A tiny static server for the built client: serves files of one directory,
// answers unknown paths with index.html (as the shell does) and sends a
// content-security policy with every HTML document that admits only the
// page's own scripts, plus hashes of every script file.

import { createHash } from "node:crypto";
import { createServer, type Server } from "node:http";
import { readdirSync, readFileSync, statSync } from "node:fs";
import { extname, join, normalize, relative, sep } from "node:path";
import type { AddressInfo } from "node:net";

const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".gif": "image/gif",
  ".woff2": "font/woff2",
  ".txt": "text/plain",
  ".json": "application/json",
};

function scriptHashes(root: string): string[] {
  const hashes: string[] = [];
  const walk = (dir: string) => {
    for (const name of readdirSync(dir)) {
      const path = join(dir, name);
      if (statSync(path).isDirectory()) walk(path);
      else if (name.endsWith(".js")) {
        hashes.push(`'sha256-${createHash("sha256").update(readFileSync(path)).digest("base64")}'`);
      }
    }
  };
  walk(root);
  return hashes.sort();
}

export function contentSecurityPolicy(root: string, serviceOrigin: string, wsOrigin: string): string {
  return [
    "default-src 'self'",
    ["script-src 'self'", ...scriptHashes(root)].join(" "),
    "style-src 'self' 'unsafe-inline'",
    "font-src 'self' data:",
    `img-src 'self' data: blob: ${serviceOrigin}`,
    `media-src 'self' blob: ${serviceOrigin}`,
    `connect-src 'self' http://api.localhost ${serviceOrigin} ${wsOrigin}`,
    "worker-src 'self' blob:",
    "object-src 'none'",
    "base-uri 'self'",
    "form-action 'none'",
    "frame-ancestors 'none'",
  ].join("; ");
}

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

export async function startStaticServer(root: string, policy: string): Promise<StaticServer> {
  const server: Server = createServer((req, res) => {
    const pathname = decodeURIComponent(new URL(req.url ?? "/", "http://x").pathname);
    let file = normalize(join(root, pathname));
    const inside = relative(root, file);
    if (inside.startsWith("..") || inside.includes(`..${sep}`)) {
      res.writeHead(400).end();
      return;
    }
    let isFile: boolean;
    try {
      isFile = statSync(file).isFile();
    } catch {
      isFile = false;
    }
    if (!isFile) file = join(root, "index.html");
    const type = TYPES[extname(file)] ?? "application/octet-stream";
    const headers: Record<string, string> = { "content-type": type, "cache-control": "no-store" };
    if (type === "text/html") headers["content-security-policy"] = policy;
    res.writeHead(200, headers);
    res.end(readFileSync(file));
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return {
    url: `http://127.0.0.1:${port}`,
    close: () =>
      new Promise<void>((resolve) => {
        server.closeAllConnections();
        server.close(() => resolve());
      }),
  };
}
