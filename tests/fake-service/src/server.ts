// The service's HTTP(S) front: request ids, CORS, body reading, failure injection, routing, answers.
import { randomUUID } from 'node:crypto';
import type { IncomingMessage, ServerResponse } from 'node:http';
import { brotliCompressSync, gzipSync } from 'node:zlib';
import { Ctx, RawReply, Reply, type PieceBody } from './context.ts';
import { ApiError, errorBody } from './errors.ts';
import type { FaultRule, Faults } from './faults.ts';
import { gradientPng } from './media.ts';
import type { Router } from './router.ts';
import type { World } from './world.ts';

/** Largest request body read (the media upload limit plus room for the multipart framing). */
export const MAX_BODY_BYTES = 11 * 1024 * 1024;

const EXPOSED = 'retry-after, x-request-id, content-range, accept-ranges, content-length';
const ALLOWED_METHODS = 'GET, HEAD, POST, PUT, PATCH, DELETE, OPTIONS';
const DEFAULT_ALLOWED_HEADERS = 'accept, authorization, content-type, x-quorvane-client, range';

const STATUS_CODES: Record<number, string> = {
  400: 'invalid_input',
  401: 'unauthenticated',
  403: 'forbidden',
  404: 'not_found',
  409: 'conflict',
  413: 'payload_too_large',
  415: 'unsupported_media_type',
  429: 'rate_limited',
  500: 'internal_error',
  502: 'bad_gateway',
  503: 'unavailable',
  504: 'gateway_timeout',
};

function corsHeaders(req: IncomingMessage): Record<string, string> {
  const origin = req.headers.origin;
  return {
    'access-control-allow-origin': typeof origin === 'string' && origin !== '' ? origin : '*',
    'access-control-expose-headers': EXPOSED,
    vary: 'origin',
  };
}

export interface AppDeps {
  world: () => World | undefined;
  faults: Faults;
  router: Router;
  origin: () => string;
}

export function createHandler(deps: AppDeps): (req: IncomingMessage, res: ServerResponse) => void {
  return (req, res) => {
    handle(deps, req, res).catch((e) => {
      if (!res.headersSent) {
        const body = Buffer.from(JSON.stringify(errorBody(500, 'internal_error', 'Something went wrong on our side.')));
        res.writeHead(500, { ...corsHeaders(req), 'content-type': 'application/json' });
        res.end(body);
      } else {
        res.destroy();
      }
      if (process.env.FAKE_SERVICE_DEBUG) console.error(e);
    });
  };
}

async function readBody(req: IncomingMessage): Promise<Buffer | 'too-large'> {
  const chunks: Buffer[] = [];
  let size = 0;
  let tooLarge = false;
  for await (const chunk of req) {
    size += (chunk as Buffer).length;
    if (size > MAX_BODY_BYTES) tooLarge = true;
    if (!tooLarge) chunks.push(chunk as Buffer);
  }
  return tooLarge ? 'too-large' : Buffer.concat(chunks);
}

async function handle(deps: AppDeps, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const requestId = randomUUID();
  res.setHeader('x-request-id', requestId);
  for (const [k, v] of Object.entries(corsHeaders(req))) res.setHeader(k, v);
  const method = (req.method ?? 'GET').toUpperCase();
  const url = new URL(req.url ?? '/', 'http://127.0.0.1');
  const path = url.pathname;

  const body = await readBody(req);

  const query: Record<string, string | string[]> = {};
  for (const key of new Set(url.searchParams.keys())) {
    const all = url.searchParams.getAll(key);
    query[key] = all.length === 1 ? all[0]! : all;
  }
  deps.faults.record({
    id: requestId,
    method,
    path,
    query,
    headers: { ...req.headers },
    body: body === 'too-large' ? '' : body.toString('base64'),
    time: Date.now(),
  });

  if (method === 'OPTIONS') {
    res.writeHead(204, {
      'access-control-allow-methods': ALLOWED_METHODS,
      'access-control-allow-headers': (req.headers['access-control-request-headers'] as string | undefined) ?? DEFAULT_ALLOWED_HEADERS,
      'access-control-max-age': '600',
    });
    res.end();
    return;
  }

  // A redirect chain carries the redirects still to come in its own address.
  const left = url.searchParams.get('fault-redirects-left');
  const rule = left === null ? deps.faults.take(method, path, url.search) : undefined;
  const redirectsLeft = left !== null ? Number(left) : rule?.mode === 'redirect' ? rule.count : 0;
  if (redirectsLeft > 0) {
    const next = new URL(url.toString());
    next.searchParams.set('fault-redirects-left', String(redirectsLeft - 1));
    send(res, method, 302, { location: next.pathname + next.search }, Buffer.alloc(0));
    return;
  }
  if (rule?.mode === 'delay') {
    // Answer normally, only later.
    await new Promise((resolve) => setTimeout(resolve, rule.delayMs));
    if (res.destroyed) return;
  } else if (rule && rule.mode !== 'slow-body' && rule.mode !== 'redirect') {
    applyFault(rule, req, res);
    return;
  }

  if (body === 'too-large') {
    sendJson(res, method, 413, errorBody(413, 'payload_too_large', 'The request body is too large.'), {}, rule);
    return;
  }

  const world = deps.world();
  if (!world) {
    sendJson(res, method, 503, errorBody(503, 'unavailable', 'The service is starting.'), { 'retry-after': '1' }, rule);
    return;
  }

  const match = deps.router.match(method, path);
  if (!match.handler) {
    const err = match.methodMismatch
      ? new ApiError(405, 'method_not_allowed', 'That method is not allowed here.')
      : new ApiError(404, 'not_found', 'That address does not exist.');
    sendJson(res, method, err.status, err.body(), {}, rule);
    return;
  }

  const ctx = new Ctx(req, res, method, path, url.searchParams, body, requestId, world, deps.origin());
  ctx.params = match.params;
  let result: unknown;
  try {
    result = await match.handler(ctx);
  } catch (e) {
    if (e instanceof ApiError) {
      const headers: Record<string, string> = {};
      if (e.retryAfterSeconds !== undefined) headers['retry-after'] = String(e.retryAfterSeconds);
      sendJson(res, method, e.status, e.body(), headers, rule);
      return;
    }
    throw e;
  }
  if (res.headersSent || res.writableEnded) return;
  if (result instanceof RawReply) {
    send(res, method, result.status, result.headers, result.body, rule);
  } else if (result instanceof Reply) {
    if (result.status === 204 || result.body === undefined) send(res, method, result.status, result.headers, Buffer.alloc(0), rule);
    else sendJson(res, method, result.status, result.body, result.headers, rule);
  } else {
    sendJson(res, method, 200, result ?? { ok: true }, {}, rule);
  }
}

function applyFault(rule: FaultRule, req: IncomingMessage, res: ServerResponse): void {
  switch (rule.mode) {
    case 'stall':
      // Keep the connection open and never answer; the client's time-out or the shutdown ends it.
      return;
    case 'reset': {
      const socket = req.socket as typeof req.socket & { resetAndDestroy?: () => void };
      if (typeof socket.resetAndDestroy === 'function') socket.resetAndDestroy();
      else socket.destroy();
      return;
    }
    case 'status': {
      const headers = { 'content-type': 'application/json', ...rule.headers };
      let body: Buffer;
      if (rule.body === undefined) {
        body = Buffer.from(JSON.stringify(errorBody(rule.status, STATUS_CODES[rule.status] ?? 'error', 'Injected failure.')));
      } else if (typeof rule.body === 'string') {
        body = Buffer.from(rule.body);
        if (!rule.headers['content-type']) headers['content-type'] = 'text/plain; charset=utf-8';
      } else {
        body = Buffer.from(JSON.stringify(rule.body));
      }
      send(res, req.method ?? 'GET', rule.status, headers, body);
      return;
    }
    case 'bytes': {
      let body: Buffer = rule.picture ? paddedPng(rule.size) : generatedBytes(rule.size);
      const headers: Record<string, string> = { 'content-type': rule.picture ? 'image/png' : 'application/octet-stream', ...rule.headers };
      if (rule.coding === 'gzip') body = gzipSync(body);
      if (rule.coding === 'br') body = brotliCompressSync(body);
      if (rule.coding) headers['content-encoding'] = rule.coding;
      if (rule.length === 'correct') headers['content-length'] = String(body.length);
      if (rule.length === 'wrong') headers['content-length'] = String(body.length + 1);
      res.writeHead(rule.status, headers);
      if (req.method === 'HEAD') {
        res.end();
        return;
      }
      if (rule.length === 'wrong') {
        // The promised last byte never comes: the connection ends early.
        res.write(body, () => setTimeout(() => req.socket.destroy(), 20));
        return;
      }
      res.end(body);
      return;
    }
    default:
      return;
  }
}

/** N bytes, byte i being i % 251. */
function generatedBytes(n: number): Buffer {
  const b = Buffer.alloc(n);
  for (let i = 0; i < n; i++) b[i] = i % 251;
  return b;
}

/** A small PNG picture padded after its end to exactly `n` bytes (pictures decode as the picture). */
function paddedPng(n: number): Buffer {
  const png = gradientPng('artwork', 16);
  return n <= png.length ? png.subarray(0, n) : Buffer.concat([png, Buffer.alloc(n - png.length)]);
}

function sendJson(
  res: ServerResponse,
  method: string,
  status: number,
  value: unknown,
  headers: Record<string, string>,
  slow?: FaultRule,
): void {
  send(res, method, status, { 'content-type': 'application/json; charset=utf-8', 'cache-control': 'no-store', ...headers }, Buffer.from(JSON.stringify(value)), slow);
}

function send(
  res: ServerResponse,
  method: string,
  status: number,
  headers: Record<string, string>,
  given: Buffer | PieceBody,
  slow?: FaultRule,
): void {
  const head = method === 'HEAD' || status === 204 || status === 304;
  res.writeHead(status, { ...headers, 'content-length': String(given.length) });
  if (head) {
    res.end();
    return;
  }
  if (!Buffer.isBuffer(given) && slow?.mode !== 'slow-body') {
    sendPieces(res, given);
    return;
  }
  const body = Buffer.isBuffer(given) ? given : given.length > 0 ? given.piece(0, given.length - 1) : Buffer.alloc(0);
  if (!slow || slow.mode !== 'slow-body' || body.length === 0) {
    res.end(body);
    return;
  }
  // Trickle the body out in small pieces.
  const pieces = Math.min(16, body.length);
  const size = Math.ceil(body.length / pieces);
  let offset = 0;
  const step = (): void => {
    if (res.destroyed) return;
    const piece = body.subarray(offset, offset + size);
    offset += piece.length;
    if (offset >= body.length) res.end(piece);
    else {
      res.write(piece);
      setTimeout(step, slow.delayMs);
    }
  };
  step();
}

const PIECE_BYTES = 64 * 1024;

/** Sends a body made piece by piece, each piece made once the one before has gone out. */
function sendPieces(res: ServerResponse, body: PieceBody): void {
  let at = 0;
  const next = (): void => {
    while (at < body.length) {
      if (res.destroyed) return;
      const end = Math.min(body.length, at + PIECE_BYTES) - 1;
      const piece = body.piece(at, end);
      at = end + 1;
      if (at >= body.length) {
        res.end(piece);
        return;
      }
      if (!res.write(piece)) {
        res.once('drain', next);
        return;
      }
    }
    res.end();
  };
  next();
}
