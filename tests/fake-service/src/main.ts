// Fake of the Quorvane service for tests and local runs.
//   node --import tsx tests/fake-service/src/main.ts [--port N] [--large] [--now TIME] [--tls-cert F --tls-key F]
import { readFileSync } from 'node:fs';
import { createServer as createHttpServer, type Server } from 'node:http';
import { createServer as createHttpsServer } from 'node:https';
import type { AddressInfo } from 'node:net';
import { clock } from './clock.ts';
import { setConnectionSwitches } from './connections.ts';
import { createControlServer } from './control.ts';
import { Faults } from './faults.ts';
import { Realtime } from './realtime.ts';
import { buildRouter } from './routes/index.ts';
import { createHandler } from './server.ts';
import { World } from './world.ts';

interface Options {
  port: number;
  controlPort: number;
  large: boolean;
  /** Fixed start time of the clock (ms since the epoch), from `--now`. */
  nowMs?: number;
  tlsCert?: string;
  tlsKey?: string;
}

function parseArgs(argv: string[]): Options {
  const opts: Options = { port: 47831, controlPort: 0, large: false };
  for (let i = 0; i < argv.length; i++) {
    const arg = argv[i]!;
    const value = (): string => {
      const v = argv[++i];
      if (v === undefined) fail(`${arg} needs a value`);
      return v;
    };
    const port = (v: string): number => {
      const n = Number(v);
      if (!Number.isInteger(n) || n < 0 || n > 65535) fail(`bad port: ${v}`);
      return n;
    };
    switch (arg) {
      case '--port':
        opts.port = port(value());
        break;
      case '--control-port':
        opts.controlPort = port(value());
        break;
      case '--large':
        opts.large = true;
        break;
      case '--now': {
        const v = value();
        const ms = /^-?\d+$/.test(v) ? Number(v) : Date.parse(v);
        if (!Number.isFinite(ms)) fail(`bad time for --now: ${v} (an ISO 8601 date-time or milliseconds since the epoch)`);
        opts.nowMs = ms;
        break;
      }
      case '--tls-cert':
        opts.tlsCert = value();
        break;
      case '--tls-key':
        opts.tlsKey = value();
        break;
      default:
        fail(`unknown argument: ${arg}`);
    }
  }
  if (!!opts.tlsCert !== !!opts.tlsKey) fail('--tls-cert and --tls-key go together');
  return opts;
}

function fail(message: string): never {
  process.stderr.write(`fake-service: ${message}\n`);
  process.exit(2);
}

// Idle connections are kept a minute, so a client always closes its idle ones first (clients keep them
// a second less than the server says): one closed by the server (after Node's default 5 s) while a busy
// machine's client sent on it failed that request ("fetch failed", ECONNRESET), on the service and on
// the control server alike.
function keepIdleConnections(server: Server): void {
  server.keepAliveTimeout = 60_000;
}

function listen(server: Server, port: number): Promise<number> {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => resolve((server.address() as AddressInfo).port));
  });
}

async function main(): Promise<void> {
  const opts = parseArgs(process.argv.slice(2));
  if (opts.nowMs !== undefined) clock.startAt(opts.nowMs);
  const faults = new Faults();
  const router = buildRouter();
  const tls = opts.tlsCert ? { cert: readFileSync(opts.tlsCert), key: readFileSync(opts.tlsKey!) } : undefined;
  const scheme = tls ? 'https' : 'http';
  let world: World | undefined;
  let origin = '';
  const handler = createHandler({ world: () => world, faults, router, origin: () => origin });
  const server: Server = tls ? createHttpsServer(tls, handler) : createHttpServer(handler);
  keepIdleConnections(server);
  const realtime = new Realtime(() => world);
  realtime.attach(server);

  const port = await listen(server, opts.port).catch((e: Error) => fail(`cannot listen on port ${opts.port}: ${e.message}`));
  origin = `${scheme}://127.0.0.1:${port}`;
  world = new World({ origin, large: opts.large });
  const control = createControlServer({
    faults,
    realtime,
    revokeTokens: () => world!.auth.revokeAllRefreshTokens(),
    pushInbox: (email, item, seq) => {
      const user = world!.userByEmail(email);
      if (!user) return null;
      return world!.pushInbox(user.id, item, seq);
    },
    clearInbox: (email) => {
      const user = world!.userByEmail(email);
      if (!user) return false;
      world!.library(user.id).inbox = [];
      return true;
    },
    readyCapsule: (email) => {
      const user = world!.userByEmail(email);
      if (!user) return false;
      world!.markCapsuleReady(user.id, new Date(clock.now()).toISOString().slice(0, 7));
      return true;
    },
    resetWorld: () => {
      world = new World({ origin, large: opts.large });
    },
    connections: (o) => setConnectionSwitches(world!, o),
  });
  keepIdleConnections(control);
  const controlPort = await listen(control, opts.controlPort).catch((e: Error) => fail(`cannot listen for control: ${e.message}`));
  process.stdout.write(`listening ${origin}\n`);
  process.stdout.write(`control http://127.0.0.1:${controlPort}\n`);

  let stopping = false;
  const stop = (): void => {
    if (stopping) return;
    stopping = true;
    realtime.closeAll();
    server.close();
    control.close();
    server.closeAllConnections();
    control.closeAllConnections();
    setTimeout(() => process.exit(0), 200).unref();
  };
  process.on('SIGTERM', stop);
  process.on('SIGINT', stop);
}

void main();
