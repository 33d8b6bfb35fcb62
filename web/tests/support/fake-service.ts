// Starts the fake service for a test run and stops it afterwards. When
// QUORVANE_FAKE_SERVICE_URL is set, that running instance is used instead.

import { spawn, type ChildProcess } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const testsRoot = resolve(here, "../../../tests");
const mainScript = resolve(testsRoot, "fake-service/src/main.ts");

export interface FakeService {
  url: string;
  /** The control server (failure rules, request log, reset); empty for a given instance without one. */
  controlUrl: string;
  stop(): Promise<void>;
}

// Generous: a loaded machine starting several services at once takes its time to compile one.
const START_TIMEOUT_MS = 60_000;

/** Starts a fake service; `args` adds options such as "--large" (never taken from a running instance). */
export async function startFakeService(args: readonly string[] = []): Promise<FakeService> {
  const given = process.env.QUORVANE_FAKE_SERVICE_URL;
  if (given && args.length === 0) {
    const control = (process.env.QUORVANE_FAKE_CONTROL_URL ?? "").replace(/\/+$/, "");
    return { url: given.replace(/\/+$/, ""), controlUrl: control, stop: async () => {} };
  }

  if (!existsSync(mainScript)) {
    throw new Error(`The fake service is missing: ${mainScript}`);
  }
  const child: ChildProcess = spawn(process.execPath, ["--import", "tsx", mainScript, "--port", "0", ...args], {
    cwd: testsRoot,
    stdio: ["ignore", "pipe", "pipe"],
  });

  const { url, controlUrl } = await new Promise<{ url: string; controlUrl: string }>((resolveUrl, reject) => {
    let output = "";
    let errors = "";
    const timer = setTimeout(() => {
      child.kill("SIGKILL");
      reject(new Error(`The fake service did not start within ${START_TIMEOUT_MS} ms.\n${errors}`));
    }, START_TIMEOUT_MS);
    child.stdout?.setEncoding("utf8");
    child.stderr?.setEncoding("utf8");
    child.stdout?.on("data", (chunk: string) => {
      output += chunk;
      const match = /^listening (http:\/\/127\.0\.0\.1:\d+)\s*$/m.exec(output);
      const control = /^control (http:\/\/127\.0\.0\.1:\d+)\s*$/m.exec(output);
      if (match?.[1] && control?.[1]) {
        clearTimeout(timer);
        resolveUrl({ url: match[1], controlUrl: control[1] });
      }
    });
    child.stderr?.on("data", (chunk: string) => {
      errors += chunk;
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`The fake service exited with code ${code}.\n${errors}`));
    });
  });

  return {
    url,
    controlUrl,
    stop: () =>
      new Promise<void>((resolveStop) => {
        if (child.exitCode !== null || child.signalCode !== null) {
          resolveStop();
          return;
        }
        const timer = setTimeout(() => child.kill("SIGKILL"), 3_000);
        child.once("exit", () => {
          clearTimeout(timer);
          resolveStop();
        });
        child.kill("SIGTERM");
      }),
  };
}

/** The password of every fixture account. */
export const FIXTURE_PASSWORD = "correct horse battery";

/** Signs a fixture account (the demo account by default) in and answers its access token. */
export async function signIn(url: string, email = "demo@quorvane.test", password = FIXTURE_PASSWORD): Promise<string> {
  const response = await fetch(`${url}/api/v1/auth/login`, {
    method: "POST",
    headers: { "content-type": "application/json", accept: "application/json" },
    body: JSON.stringify({ email, password }),
  });
  if (!response.ok) throw new Error(`Sign-in failed with status ${response.status}: ${await response.text()}`);
  const pair = (await response.json()) as { accessToken?: unknown };
  if (typeof pair.accessToken !== "string") throw new Error("Sign-in answered no access token.");
  return pair.accessToken;
}

/** Sends one request to the fake service's control server and answers its JSON. */
export async function control<T = Record<string, unknown>>(controlUrl: string, path: string, body?: unknown): Promise<T> {
  const response = await fetch(controlUrl + path, body === undefined ? {} : { method: "POST", body: JSON.stringify(body) });
  return (await response.json()) as T;
}

/** One request as the fake service's control server logs it (the body base64-encoded). */
export interface LoggedRequest {
  method: string;
  path: string;
  query: Record<string, string | string[]>;
  body: string;
  time: number;
}

/** The requests the fake service logged whose path matches `pathPattern` (a regular expression), of one method if given. */
export async function loggedRequests(controlUrl: string, pathPattern: string, method?: string): Promise<LoggedRequest[]> {
  const log = await control<{ requests: LoggedRequest[] }>(controlUrl, `/requests?path=${encodeURIComponent(pathPattern)}`);
  return log.requests.filter((r) => method === undefined || r.method === method);
}

/** A logged request's body, read as JSON. */
export function bodyOf(logged: LoggedRequest | undefined): Record<string, unknown> {
  return JSON.parse(Buffer.from(logged?.body ?? "", "base64").toString("utf8")) as Record<string, unknown>;
}

/** A call to the fake service's API as one signed-in account: the answer's JSON, or an error for a failure status. */
export type AccountCall = <T>(method: string, path: string, body?: unknown) => Promise<T>;

/**
 * Signs a fixture account in once and answers a caller of the fake service's API as it, for a test's
 * setup from this process (no page, no browser in between).
 */
export async function accountCalls(url: string, email = "demo@quorvane.test"): Promise<AccountCall> {
  const token = await signIn(url, email);
  return async <T>(method: string, path: string, body?: unknown): Promise<T> => {
    const response = await fetch(url + path, {
      method,
      headers: { authorization: `Bearer ${token}`, accept: "application/json", ...(body === undefined ? {} : { "content-type": "application/json" }) },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    if (!response.ok) throw new Error(`${method} ${path} as ${email}: ${response.status} ${await response.text()}`);
    return (await response.json()) as T;
  };
}

/** Calls the fake service as another fixture account; the answer's JSON, or an error for a failure status. */
export async function asAccount<T>(url: string, email: string, method: string, path: string, body?: unknown): Promise<T> {
  return (await accountCalls(url, email))<T>(method, path, body);
}
