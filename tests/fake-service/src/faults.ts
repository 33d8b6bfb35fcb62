// Failure injection and the log of received requests, both driven by the control server.

export type FaultMode = 'stall' | 'reset' | 'status' | 'slow-body' | 'delay';

export interface FaultRule {
  id: number;
  path: RegExp;
  pathSource: string;
  method?: string;
  mode: FaultMode;
  status: number;
  body?: unknown;
  headers: Record<string, string>;
  /** Remaining matches; null = until cleared. */
  remaining: number | null;
  /** slow-body: pause between chunks; delay: wait before answering. */
  delayMs: number;
}

export interface LoggedRequest {
  id: string;
  method: string;
  path: string;
  query: Record<string, string | string[]>;
  headers: Record<string, string | string[] | undefined>;
  body: string;
  time: number;
}

const MODES: readonly FaultMode[] = ['stall', 'reset', 'status', 'slow-body', 'delay'];
const LOG_LIMIT = 2000;

export class Faults {
  private rules: FaultRule[] = [];
  private nextId = 1;
  private log: LoggedRequest[] = [];

  /** Validates and adds a rule; returns an error text for a bad rule. */
  add(input: unknown): FaultRule | string {
    if (!input || typeof input !== 'object' || Array.isArray(input)) return 'body must be an object';
    const o = input as Record<string, unknown>;
    if (typeof o.path !== 'string') return '"path" must be a regular expression text';
    let path: RegExp;
    try {
      path = new RegExp(o.path);
    } catch (e) {
      return `bad "path": ${(e as Error).message}`;
    }
    if (typeof o.mode !== 'string' || !MODES.includes(o.mode as FaultMode)) return `"mode" must be one of ${MODES.join(', ')}`;
    const mode = o.mode as FaultMode;
    let status = 503;
    if (o.status !== undefined) {
      if (typeof o.status !== 'number' || !Number.isInteger(o.status) || o.status < 100 || o.status > 599) return '"status" must be an HTTP status';
      status = o.status;
    }
    let remaining: number | null = null;
    if (o.times !== undefined && o.times !== null) {
      if (typeof o.times !== 'number' || !Number.isInteger(o.times) || o.times < 1) return '"times" must be a positive integer';
      remaining = o.times;
    }
    const headers: Record<string, string> = {};
    if (o.headers !== undefined) {
      if (!o.headers || typeof o.headers !== 'object' || Array.isArray(o.headers)) return '"headers" must be an object';
      for (const [k, v] of Object.entries(o.headers)) headers[k.toLowerCase()] = String(v);
    }
    if (o.method !== undefined && typeof o.method !== 'string') return '"method" must be a text';
    let delayMs = 200;
    if (o.delayMs !== undefined) {
      if (typeof o.delayMs !== 'number' || o.delayMs < 0) return '"delayMs" must be a number of milliseconds';
      delayMs = o.delayMs;
    }
    const rule: FaultRule = {
      id: this.nextId++,
      path,
      pathSource: o.path,
      method: typeof o.method === 'string' ? o.method.toUpperCase() : undefined,
      mode,
      status,
      body: o.body,
      headers,
      remaining,
      delayMs,
    };
    this.rules.push(rule);
    return rule;
  }

  clear(): void {
    this.rules = [];
  }

  list(): object[] {
    return this.rules.map((r) => ({ id: r.id, path: r.pathSource, method: r.method ?? null, mode: r.mode, status: r.status, times: r.remaining }));
  }

  /** The first rule that applies to this request, counting the match against its `times`. */
  take(method: string, path: string): FaultRule | undefined {
    const rule = this.rules.find((r) => r.path.test(path) && (!r.method || r.method === method));
    if (!rule) return undefined;
    if (rule.remaining !== null) {
      rule.remaining -= 1;
      if (rule.remaining <= 0) this.rules = this.rules.filter((r) => r !== rule);
    }
    return rule;
  }

  record(entry: LoggedRequest): void {
    this.log.push(entry);
    if (this.log.length > LOG_LIMIT) this.log.splice(0, this.log.length - LOG_LIMIT);
  }

  requests(): LoggedRequest[] {
    return this.log.slice();
  }

  clearRequests(): void {
    this.log = [];
  }
}
