// Starts the fake service as a child process for a test file and talks to it.
import { spawn, type ChildProcess } from 'node:child_process';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const MAIN = fileURLToPath(new URL('../src/main.ts', import.meta.url));

export interface Fake {
  base: string;
  control: string;
  stop(): Promise<void>;
  api(path: string, init?: RequestInit & { token?: string; json?: unknown }): Promise<{ status: number; headers: Headers; body: any; raw: Buffer }>;
  ctl(path: string, json?: unknown): Promise<any>;
  login(email?: string, password?: string): Promise<{ accessToken: string; refreshToken: string; accessTokenExpiresAtMs: number }>;
}

export const DEMO = { email: 'demo@quorvane.test', password: 'correct horse battery' };

export async function startFake(args: string[] = []): Promise<Fake> {
  const child: ChildProcess = spawn(process.execPath, ['--import', 'tsx', MAIN, '--port', '0', ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout! });
  const got: string[] = [];
  await new Promise<void>((resolve, reject) => {
    // A loaded machine can take a while to build the large account; a service that never says where it
    // listens is stopped, so no test run waits on it.
    const timer = setTimeout(() => {
      child.kill('SIGKILL');
      reject(new Error('fake service did not start'));
    }, 60_000);
    child.once('exit', (code) => reject(new Error(`fake service exited with ${code}`)));
    lines.on('line', (line) => {
      got.push(line);
      if (got.length === 2) {
        clearTimeout(timer);
        resolve();
      }
    });
  });
  const base = /^listening (\S+)$/.exec(got[0]!)![1]!;
  const control = /^control (\S+)$/.exec(got[1]!)![1]!;

  const api: Fake['api'] = async (path, init = {}) => {
    const headers = new Headers(init.headers);
    if (init.token) headers.set('authorization', `Bearer ${init.token}`);
    let body = init.body;
    if (init.json !== undefined) {
      headers.set('content-type', 'application/json');
      body = JSON.stringify(init.json);
    }
    const res = await fetch(base + path, { ...init, headers, body });
    const raw = Buffer.from(await res.arrayBuffer());
    let parsed: unknown = undefined;
    if ((res.headers.get('content-type') ?? '').includes('json') && raw.length) parsed = JSON.parse(raw.toString('utf8'));
    return { status: res.status, headers: res.headers, body: parsed, raw };
  };
  const ctl: Fake['ctl'] = async (path, json) => {
    const res = await fetch(control + path, json === undefined ? {} : { method: 'POST', body: JSON.stringify(json) });
    return res.json();
  };
  return {
    base,
    control,
    api,
    ctl,
    async login(email = DEMO.email, password = DEMO.password) {
      const r = await api('/api/v1/auth/login', { method: 'POST', json: { email, password } });
      if (r.status !== 200) throw new Error(`login failed: ${r.status} ${JSON.stringify(r.body)}`);
      return r.body;
    },
    stop: () =>
      new Promise<void>((resolve) => {
        if (child.exitCode !== null) return resolve();
        child.once('exit', () => resolve());
        child.kill('SIGTERM');
      }),
  };
}

/** Asserts the service's error shape and returns the error object. */
export function errorOf(body: any): { code: string; message: string; retryAfterSeconds?: number; details?: Record<string, unknown> } {
  if (!body || typeof body !== 'object' || !body.error || typeof body.error.code !== 'string' || typeof body.error.message !== 'string') {
    throw new Error(`not a service error body: ${JSON.stringify(body)}`);
  }
  return body.error;
}
