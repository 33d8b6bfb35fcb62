// The request core. Every call of the service's JSON API goes through
// `request`: it adds the headers and the access token, applies a time-out,
// shares one token refresh among the requests answered 401 and retries each
// once, validates the answer against its contract, and reports every outcome
// as a result record. It never rejects.

import { CLIENT_VERSION, SERVICE_ORIGIN } from "../config";
import { count, map, number, optional, record, text, z } from "./notation";
import { tokenProvider, type RefreshOutcome, type TokenProvider } from "./tokens";
import { hasInvalidSegment, INVALID_REQUEST_MESSAGE } from "./paths";
import { pageFetch } from "./transport";
import { readContract } from "./contract-reader";

export { hasInvalidSegment };

export const DEFAULT_TIMEOUT_MS = 20_000;

export interface Failure {
  code: string;
  message: string;
  httpStatus: number | null;
  retryAfterSeconds: number | null;
  details?: Record<string, string | number>;
}

export type Result<T> = { ok: true; value: T } | { ok: false; failure: Failure };

export type QueryValue = string | number | boolean | null | undefined;

interface BaseRequestOptions {
  path: string;
  method?: string;
  query?: Record<string, QueryValue>;
  body?: unknown;
  authenticated?: boolean;
  timeoutMs?: number;
  signal?: AbortSignal;
}

export interface RequestOptions<T> extends BaseRequestOptions {
  schema?: z.ZodType<T, unknown>;
}

export interface ApiClient {
  request<T>(options: BaseRequestOptions & { schema: z.ZodType<T, unknown> }): Promise<Result<T>>;
  request(options: BaseRequestOptions & { schema?: undefined }): Promise<Result<undefined>>;
}

export interface ApiClientConfig {
  baseUrl: string;
  fetchImpl?: typeof fetch;
  defaultTimeoutMs?: number;
  tokens: TokenProvider;
  clientVersion?: string;
}

// Messages of the failures the core produces itself.
export const MESSAGES = {
  aborted: "Request cancelled.",
  timedOut: "Request timed out.",
  connectionLost: "Connection lost. Check your network and try again.",
  unreachable: "Could not reach Quorvane. Try again.",
  sessionExpired: "Your session expired. Sign in again.",
  retryFailed: "Connection lost. Try again.",
  malformed: "Malformed response.",
  shape: "The server returned an unexpected shape.",
  invalidInput: INVALID_REQUEST_MESSAGE,
} as const;

export function failure(
  code: string,
  message: string,
  httpStatus: number | null = null,
  retryAfterSeconds: number | null = null,
): Failure {
  return { code, message, httpStatus, retryAfterSeconds };
}

/** The service's error body on an answer outside 2xx. */
export const ServiceErrorBody = record({
  error: record({
    code: text(),
    message: text(),
    retryAfterSeconds: optional(count()),
    details: optional(map(z.union([text(), number()]))),
  }),
});

/** base + path (with a leading "/") + "?" + the query (undefined and null values left out), when any parameter remains. */
export function buildApiUrl(base: string, path: string, query?: Record<string, QueryValue>): string {
  const trimmed = base.replace(/\/+$/, "");
  const fullPath = path.startsWith("/") ? path : `/${path}`;
  const params = new URLSearchParams();
  if (query) {
    for (const [key, value] of Object.entries(query)) {
      // An absent value and null both mean "no parameter", never the text "null".
      if (value === undefined || value === null) continue;
      params.append(key, String(value));
    }
  }
  const search = params.toString();
  return search === "" ? trimmed + fullPath : `${trimmed}${fullPath}?${search}`;
}

/** The leading base-10 integer of a "retry-after" header; null for a date or nothing. */
export function parseRetryAfter(header: string | null): number | null {
  if (header === null) return null;
  const match = /^\s*(\d+)/.exec(header);
  if (!match) return null;
  const value = Number(match[1]);
  return Number.isSafeInteger(value) ? value : null;
}

/**
 * The failure of an answer outside 2xx, from its service error body or else
 * its status; both the request core and the legacy road read failures here.
 */
export async function failureFromAnswer(response: Response): Promise<Failure> {
  const retryAfter = parseRetryAfter(response.headers.get("retry-after"));
  let parsed: unknown;
  try {
    parsed = JSON.parse(await response.text());
  } catch {
    parsed = undefined;
  }
  const body = ServiceErrorBody.safeParse(parsed);
  if (body.success) {
    const error = body.data.error;
    const result: Failure = {
      code: error.code,
      message: error.message,
      httpStatus: response.status,
      retryAfterSeconds: error.retryAfterSeconds ?? retryAfter,
    };
    if (error.details !== undefined) result.details = error.details;
    return result;
  }
  return failure("http_error", `Request failed (${response.status})`, response.status, retryAfter);
}

/** A 2xx body checked against its contract: the parsed value, or the failure. */
export function validatedAnswer<T>(body: string, schema: z.ZodType<T, unknown>): Result<T> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(body);
  } catch {
    return { ok: false, failure: failure("invalid_response", MESSAGES.malformed) };
  }
  const checked = readContract(schema, parsed);
  if (!checked.success) return { ok: false, failure: failure("contract_mismatch", MESSAGES.shape) };
  return { ok: true, value: checked.data };
}

function isAbortError(error: unknown): boolean {
  return (
    typeof error === "object" &&
    error !== null &&
    ((error as { name?: unknown }).name === "AbortError" || (error as { name?: unknown }).name === "TimeoutError")
  );
}

export function createApiClient(config: ApiClientConfig): ApiClient {
  const fetchImpl = config.fetchImpl ?? ((...args: Parameters<typeof fetch>) => fetch(...args));
  const defaultTimeoutMs = config.defaultTimeoutMs ?? DEFAULT_TIMEOUT_MS;
  const tokens = config.tokens;
  let sharedRefresh: Promise<RefreshOutcome> | null = null;

  function refreshOnce(): Promise<RefreshOutcome> {
    if (sharedRefresh === null) {
      const running = (async (): Promise<RefreshOutcome> => {
        try {
          return await tokens.refresh();
        } catch {
          return { kind: "unavailable" };
        }
      })();
      sharedRefresh = running;
      void running.finally(() => {
        if (sharedRefresh === running) sharedRefresh = null;
      });
    }
    return sharedRefresh;
  }

  // One attempt. Its timer runs until `finish` is called, which the caller
  // does once it has read the body (or decided not to): a body that stalls
  // after the headers ends in the time-out too.
  interface Attempt {
    response: Response;
    /** True when the time-out (not the caller) aborted the attempt. */
    expired(): boolean;
    finish(): void;
  }

  async function send(options: BaseRequestOptions, token: string | null): Promise<Attempt> {
    const controller = new AbortController();
    let timedOut = false;
    const timer = setTimeout(() => {
      timedOut = true;
      controller.abort();
    }, options.timeoutMs ?? defaultTimeoutMs);
    const callerSignal = options.signal;
    const onCallerAbort = () => controller.abort();
    if (callerSignal) {
      if (callerSignal.aborted) controller.abort();
      else callerSignal.addEventListener("abort", onCallerAbort, { once: true });
    }
    const finish = () => {
      clearTimeout(timer);
      callerSignal?.removeEventListener("abort", onCallerAbort);
    };
    try {
      const headers: Record<string, string> = { accept: "application/json" };
      const hasBody = options.body !== undefined;
      const isForm = hasBody && options.body instanceof FormData;
      if (hasBody && !isForm) headers["content-type"] = "application/json";
      if (token !== null) headers.authorization = `Bearer ${token}`;
      if (config.clientVersion) headers["x-quorvane-client"] = config.clientVersion;
      const init: RequestInit = {
        method: options.method ?? "GET",
        headers,
        signal: controller.signal,
      };
      if (hasBody) init.body = isForm ? (options.body as FormData) : JSON.stringify(options.body);
      const response = await fetchImpl(buildApiUrl(config.baseUrl, options.path, options.query), init);
      return { response, expired: () => timedOut, finish };
    } catch (error) {
      finish();
      throw error;
    }
  }

  function authLost(): void {
    try {
      tokens.onAuthLost();
    } catch {
      // Signing out is the provider's business; the request keeps its result.
    }
  }

  async function run<T>(options: RequestOptions<T>): Promise<Result<T | undefined>> {
    const path = options.path.startsWith("/") ? options.path : `/${options.path}`;
    if (hasInvalidSegment(path)) {
      return { ok: false, failure: failure("invalid_input", MESSAGES.invalidInput) };
    }
    const opts = { ...options, path };
    const authenticated = options.authenticated ?? true;
    const token = authenticated ? await tokens.getAccessToken() : null;

    let attempt: Attempt;
    try {
      attempt = await send(opts, token);
    } catch (error) {
      if (options.signal?.aborted) return { ok: false, failure: failure("aborted", MESSAGES.aborted) };
      if (isAbortError(error)) return { ok: false, failure: failure("network", MESSAGES.timedOut) };
      return { ok: false, failure: failure("network", MESSAGES.connectionLost) };
    }

    if (attempt.response.status === 401 && authenticated) {
      attempt.finish();
      const outcome = await refreshOnce();
      if (outcome.kind === "unavailable") {
        return { ok: false, failure: failure("network", MESSAGES.unreachable) };
      }
      if (outcome.kind === "invalid") {
        authLost();
        return { ok: false, failure: failure("unauthenticated", MESSAGES.sessionExpired, 401) };
      }
      try {
        attempt = await send(opts, outcome.accessToken);
      } catch {
        if (options.signal?.aborted) return { ok: false, failure: failure("aborted", MESSAGES.aborted) };
        return { ok: false, failure: failure("network", MESSAGES.retryFailed) };
      }
      if (attempt.response.status === 401) {
        attempt.finish();
        authLost();
        return { ok: false, failure: failure("unauthenticated", MESSAGES.sessionExpired, 401) };
      }
    }

    const { response } = attempt;
    try {
      if (response.status < 200 || response.status > 299) {
        return { ok: false, failure: await failureFromAnswer(response) };
      }
      if (!options.schema) return { ok: true, value: undefined };
      let body: string;
      try {
        body = await response.text();
      } catch {
        if (options.signal?.aborted) return { ok: false, failure: failure("aborted", MESSAGES.aborted) };
        if (attempt.expired()) return { ok: false, failure: failure("network", MESSAGES.timedOut) };
        return { ok: false, failure: failure("invalid_response", MESSAGES.malformed) };
      }
      return validatedAnswer(body, options.schema);
    } finally {
      attempt.finish();
    }
  }

  async function request<T>(options: RequestOptions<T>): Promise<Result<T | undefined>> {
    try {
      return await run(options);
    } catch {
      // Nothing above is expected to throw; keep the promise from rejecting all the same.
      return { ok: false, failure: failure("network", MESSAGES.connectionLost) };
    }
  }

  return { request } as ApiClient;
}

let sharedClient: ApiClient | null = null;

/** The page's one API client. */
export function apiClient(): ApiClient {
  if (sharedClient === null) {
    sharedClient = createApiClient({
      baseUrl: SERVICE_ORIGIN,
      fetchImpl: pageFetch,
      tokens: tokenProvider,
      clientVersion: CLIENT_VERSION,
    });
  }
  return sharedClient;
}

/** Replaces the page's client (tests and the contract smoke run). */
export function setApiClient(client: ApiClient | null): void {
  sharedClient = client;
}

export function request<T>(options: BaseRequestOptions & { schema: z.ZodType<T, unknown> }): Promise<Result<T>>;
export function request(options: BaseRequestOptions & { schema?: undefined }): Promise<Result<undefined>>;
export function request<T>(options: RequestOptions<T>): Promise<Result<T | undefined>> {
  return apiClient().request(options as BaseRequestOptions & { schema: z.ZodType<T, unknown> });
}

/** The failure code of a result when it is one of `passed`, else "internal_error". */
export function reasonOf(result: Result<unknown>, passed: ReadonlySet<string>): string {
  if (result.ok) return "internal_error";
  return passed.has(result.failure.code) ? result.failure.code : "internal_error";
}

/** The failure codes that the room and shared-playlist actions pass on to their screens. */
export const SHARED_ACTION_REASONS: ReadonlySet<string> = new Set([
  "unauthenticated",
  "invalid_input",
  "not_found",
  "forbidden",
  "conflict",
  "rate_limited",
]);

/** The value of a result, or an error carrying the failure's message. */
export function unwrapResult<T>(result: Result<T>): T {
  if (result.ok) return result.value;
  const error = new Error(result.failure.message) as Error & { failure?: Failure };
  error.failure = result.failure;
  throw error;
}

/** Fetch-compatible access to the legacy routes (loaded on first use). */
export async function apiFetch(input: RequestInfo | URL, init?: RequestInit): Promise<Response> {
  const legacy = await import("./legacy-routes");
  return legacy.desktopApiFetch(input, init);
}
