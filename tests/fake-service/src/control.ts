// Control server for tests: failure rules, the request log, the clock, token revocation, the realtime sockets.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from 'node:http';
import { clock } from './clock.ts';
import type { Faults } from './faults.ts';
import type { Realtime, SocketFilter } from './realtime.ts';

export interface ControlDeps {
  faults: Faults;
  revokeTokens: () => number;
  resetWorld: () => void;
  /**
   * Adds an inbox notification for the account with that e-mail, at position `seq` (ms of the service's
   * clock) when given, else at the current time; answers the position, or null when there is no such account.
   */
  pushInbox: (email: string, item: { id: string; title: string; body: string; path: string }, seq?: number) => number | null;
  /** Empties the inbox of the account with that e-mail; false when there is no such account. */
  clearInbox: (email: string) => boolean;
  /** Makes the current month's Sound Capsule of the account with that e-mail ready; false when there is no such account. */
  readyCapsule: (email: string) => boolean;
  /** The realtime channel, for the /realtime/* routes. */
  realtime?: Realtime;
  /** Applies the POST /connections switches; an error text when the body is not valid. */
  connections?: (o: Record<string, unknown>) => string | null;
}

/** The socket filter of a /realtime/* body, or an error text. */
function socketFilter(o: Record<string, unknown>): SocketFilter | string {
  const f: SocketFilter = {};
  for (const k of ['email', 'deviceId', 'jamSessionId'] as const) {
    if (o[k] === undefined) continue;
    if (typeof o[k] !== 'string') return `"${k}" must be a text`;
    f[k] = o[k] as string;
  }
  return f;
}

export function createControlServer(deps: ControlDeps): Server {
  return createServer((req, res) => {
    handle(deps, req, res).catch((e) => answer(res, 500, { error: String(e) }));
  });
}

function answer(res: ServerResponse, status: number, value: unknown): void {
  const body = Buffer.from(JSON.stringify(value));
  res.writeHead(status, { 'content-type': 'application/json', 'content-length': String(body.length) });
  res.end(body);
}

async function readJson(req: IncomingMessage): Promise<unknown> {
  const chunks: Buffer[] = [];
  for await (const c of req) chunks.push(c as Buffer);
  const text = Buffer.concat(chunks).toString('utf8').trim();
  if (text === '') return {};
  return JSON.parse(text);
}

async function handle(deps: ControlDeps, req: IncomingMessage, res: ServerResponse): Promise<void> {
  const url = new URL(req.url ?? '/', 'http://127.0.0.1');
  const route = `${req.method} ${url.pathname}`;
  let body: unknown;
  try {
    body = await readJson(req);
  } catch {
    answer(res, 400, { error: 'body is not JSON' });
    return;
  }
  const o = (body && typeof body === 'object' ? body : {}) as Record<string, unknown>;
  switch (route) {
    case 'POST /fail': {
      const rule = deps.faults.add(body);
      if (typeof rule === 'string') answer(res, 400, { error: rule });
      else answer(res, 200, { ok: true, id: rule.id });
      return;
    }
    case 'POST /clear':
      deps.faults.clear();
      answer(res, 200, { ok: true });
      return;
    case 'GET /rules':
      answer(res, 200, { rules: deps.faults.list() });
      return;
    case 'GET /requests': {
      let requests = deps.faults.requests();
      const filter = url.searchParams.get('path');
      if (filter) {
        let re: RegExp;
        try {
          re = new RegExp(filter);
        } catch {
          answer(res, 400, { error: 'bad path filter' });
          return;
        }
        requests = requests.filter((r) => re.test(r.path));
      }
      answer(res, 200, { requests });
      return;
    }
    case 'POST /requests/clear':
      deps.faults.clearRequests();
      answer(res, 200, { ok: true });
      return;
    case 'GET /clock':
      answer(res, 200, { offsetMs: clock.offset(), nowMs: clock.now() });
      return;
    case 'POST /clock': {
      if (typeof o.offsetMs !== 'number' || !Number.isFinite(o.offsetMs)) {
        answer(res, 400, { error: '"offsetMs" must be a number' });
        return;
      }
      clock.setOffset(Math.trunc(o.offsetMs));
      answer(res, 200, { offsetMs: clock.offset(), nowMs: clock.now() });
      return;
    }
    case 'POST /tokens/revoke':
      answer(res, 200, { ok: true, revoked: deps.revokeTokens() });
      return;
    case 'POST /inbox': {
      const fields = ['id', 'title', 'body', 'path'] as const;
      if (fields.some((k) => typeof o[k] !== 'string')) {
        answer(res, 400, { error: '"id", "title", "body" and "path" must be texts' });
        return;
      }
      if (o.seq !== undefined && !(Number.isSafeInteger(o.seq) && (o.seq as number) > 0)) {
        answer(res, 400, { error: '"seq" must be a positive whole number' });
        return;
      }
      const email = typeof o.email === 'string' ? o.email : 'demo@quorvane.test';
      const item = { id: o.id as string, title: o.title as string, body: o.body as string, path: o.path as string };
      const seq = deps.pushInbox(email, item, o.seq as number | undefined);
      answer(res, seq !== null ? 200 : 404, seq !== null ? { ok: true, seq } : { error: `no account ${email}` });
      return;
    }
    case 'POST /inbox/clear': {
      const email = typeof o.email === 'string' ? o.email : 'demo@quorvane.test';
      const ok = deps.clearInbox(email);
      answer(res, ok ? 200 : 404, ok ? { ok: true } : { error: `no account ${email}` });
      return;
    }
    case 'POST /capsule/ready': {
      const email = typeof o.email === 'string' ? o.email : 'demo@quorvane.test';
      const ok = deps.readyCapsule(email);
      answer(res, ok ? 200 : 404, ok ? { ok: true } : { error: `no account ${email}` });
      return;
    }
    case 'GET /realtime/sockets':
      answer(res, 200, { sockets: deps.realtime?.sockets() ?? [] });
      return;
    case 'POST /realtime/drop': {
      const f = socketFilter(o);
      if (typeof f === 'string') return answer(res, 400, { error: f });
      if (o.code !== undefined && !(Number.isSafeInteger(o.code) && ((o.code as number) === 1000 || ((o.code as number) >= 3000 && (o.code as number) <= 4999)))) {
        return answer(res, 400, { error: '"code" must be 1000 or 3000 to 4999' });
      }
      answer(res, 200, { ok: true, dropped: deps.realtime?.drop(f, o.code as number | undefined) ?? 0 });
      return;
    }
    case 'POST /realtime/push': {
      const f = socketFilter(o);
      if (typeof f === 'string') return answer(res, 400, { error: f });
      const given = ['frame', 'text', 'binaryBase64'].filter((k) => o[k] !== undefined);
      if (given.length !== 1) return answer(res, 400, { error: 'one of "frame", "text" or "binaryBase64" is required' });
      if (o.text !== undefined && typeof o.text !== 'string') return answer(res, 400, { error: '"text" must be a text' });
      if (o.binaryBase64 !== undefined && typeof o.binaryBase64 !== 'string') return answer(res, 400, { error: '"binaryBase64" must be a text' });
      const data = o.frame !== undefined ? JSON.stringify(o.frame) : o.text !== undefined ? (o.text as string) : Buffer.from(o.binaryBase64 as string, 'base64');
      answer(res, 200, { ok: true, sent: deps.realtime?.push(f, data) ?? 0 });
      return;
    }
    case 'POST /realtime/jam': {
      const error = deps.realtime ? deps.realtime.jamAction(o) : 'no realtime channel';
      answer(res, error ? 400 : 200, error ? { error } : { ok: true });
      return;
    }
    case 'POST /realtime/config': {
      const error = deps.realtime ? deps.realtime.configure(o) : 'no realtime channel';
      answer(res, error ? 400 : 200, error ? { error } : { ok: true });
      return;
    }
    case 'POST /connections': {
      const error = deps.connections ? deps.connections(o) : 'no connection switches';
      answer(res, error ? 400 : 200, error ? { error } : { ok: true });
      return;
    }
    case 'POST /reset':
      // The clock first: the new data is dated from it.
      clock.reset();
      deps.resetWorld();
      deps.realtime?.closeAll();
      deps.realtime?.configure({ pongDelayMs: 0 });
      deps.faults.clear();
      deps.faults.clearRequests();
      answer(res, 200, { ok: true });
      return;
    default:
      answer(res, 404, { error: `no control route ${route}` });
  }
}
