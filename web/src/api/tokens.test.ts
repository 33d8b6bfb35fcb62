import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { GENERIC_ERROR_MESSAGE, invokeCommand, toCommandError, type ShellInternals } from "../desktop/bridge";
import {
  cachedAccessToken,
  readAccessToken,
  registerAuthLostHandler,
  setCachedAccessToken,
  setTokenClock,
  tokenProvider,
} from "./tokens";

let clock = 1_000_000;
let answers: Record<string, () => Promise<unknown>>;
let invoked: string[];

function installBridge(): void {
  const bridge: ShellInternals = {
    invoke: vi.fn((command: string) => {
      invoked.push(command);
      const answer = answers[command];
      return answer ? answer() : Promise.resolve(null);
    }),
    listen: vi.fn(async () => () => {}),
    convertFileSrc: (path: string) => `asset://localhost/${path}`,
    windowLabel: "main",
  };
  (globalThis as { __SHELL_INTERNALS__?: ShellInternals }).__SHELL_INTERNALS__ = bridge;
}

beforeEach(() => {
  clock = 1_000_000;
  setTokenClock(() => clock);
  setCachedAccessToken(null);
  invoked = [];
  answers = {};
  installBridge();
});

afterEach(() => {
  delete (globalThis as { __SHELL_INTERNALS__?: ShellInternals }).__SHELL_INTERNALS__;
  registerAuthLostHandler(null);
});

describe("access-token cache", () => {
  it("asks the shell at most once per 30 s", async () => {
    answers.auth_access_token = async () => "tok";
    expect(await tokenProvider.getAccessToken()).toBe("tok");
    clock += 29_999;
    expect(await tokenProvider.getAccessToken()).toBe("tok");
    expect(invoked).toEqual(["auth_access_token"]);
    clock += 1;
    await tokenProvider.getAccessToken();
    expect(invoked).toEqual(["auth_access_token", "auth_access_token"]);
  });

  it("empties the cache on a null answer and answers null on a rejection", async () => {
    setCachedAccessToken("old");
    clock += 30_000;
    answers.auth_access_token = async () => null;
    expect(await tokenProvider.getAccessToken()).toBeNull();
    expect(cachedAccessToken()).toBeNull();
    answers.auth_access_token = () => Promise.reject("Connection lost.");
    expect(await tokenProvider.getAccessToken()).toBeNull();
  });

  it.each<[string, () => Promise<unknown>, unknown, string | null]>([
    ["a new token", async () => "fresh", { kind: "ok", accessToken: "fresh" }, "fresh"],
    ["no session", async () => null, { kind: "invalid" }, null],
    ["an unreachable service", () => Promise.reject("Connection lost. Check your network and try again."), { kind: "unavailable" }, "kept"],
  ])("refresh with %s", async (_name, answer, outcome, cached) => {
    setCachedAccessToken("kept");
    answers.auth_refresh = answer;
    expect(await tokenProvider.refresh()).toEqual(outcome);
    expect(cachedAccessToken()).toBe(cached);
  });

  it("forgets the session without waiting and calls the registered handler", async () => {
    const handler = vi.fn();
    registerAuthLostHandler(handler);
    setCachedAccessToken("tok");
    answers.auth_forget = () => new Promise(() => {});
    tokenProvider.onAuthLost();
    expect(invoked).toEqual(["auth_forget"]);
    expect(cachedAccessToken()).toBeNull();
    expect(handler).toHaveBeenCalledTimes(1);
  });

  it("keeps signing out when the registered handler throws", () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    registerAuthLostHandler(() => {
      throw new Error("router gone");
    });
    setCachedAccessToken("tok");
    expect(() => tokenProvider.onAuthLost()).not.toThrow();
    expect(cachedAccessToken()).toBeNull();
    expect(errors).toHaveBeenCalledTimes(1);
    errors.mockRestore();
  });

  it("tolerates a missing shell when the session is lost", () => {
    delete (globalThis as { __SHELL_INTERNALS__?: ShellInternals }).__SHELL_INTERNALS__;
    expect(() => tokenProvider.onAuthLost()).not.toThrow();
  });
});

/** A promise with its resolver, for answers that the test releases. */
function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((done) => (resolve = done));
  return { promise, resolve };
}

describe("concurrent token reads", () => {
  it("shares one auth_access_token call among concurrent misses", async () => {
    const answer = deferred<unknown>();
    answers.auth_access_token = () => answer.promise;
    const reads = [tokenProvider.getAccessToken(), tokenProvider.getAccessToken(), readAccessToken()];
    answer.resolve("tok");
    expect(await Promise.all(reads)).toEqual(["tok", "tok", "tok"]);
    expect(invoked).toEqual(["auth_access_token"]);
  });

  it("asks again after the shared call settled, also after a rejection", async () => {
    answers.auth_access_token = () => Promise.reject("Connection lost.");
    expect(await Promise.all([tokenProvider.getAccessToken(), tokenProvider.getAccessToken()])).toEqual([null, null]);
    answers.auth_access_token = async () => "tok";
    expect(await tokenProvider.getAccessToken()).toBe("tok");
    expect(invoked).toEqual(["auth_access_token", "auth_access_token"]);
  });

  it.each<[string, () => Promise<unknown>, string | null]>([
    ["a refresh", () => tokenProvider.refresh(), "refreshed"],
    ["an applied session status", async () => setCachedAccessToken("from status"), "from status"],
    ["a lost session", async () => tokenProvider.onAuthLost(), null],
  ])("a slow older answer does not overwrite the token set by %s", async (_name, store, expected) => {
    const slow = deferred<unknown>();
    answers.auth_access_token = () => slow.promise;
    answers.auth_refresh = async () => "refreshed";
    const read = tokenProvider.getAccessToken();
    await store();
    slow.resolve("stale");
    expect(await read).toBe(expected);
    expect(cachedAccessToken()).toBe(expected);
  });

  it("a refresh does not overwrite a session status applied while it ran", async () => {
    const slow = deferred<unknown>();
    answers.auth_refresh = () => slow.promise;
    const refreshed = tokenProvider.refresh();
    setCachedAccessToken(null);
    slow.resolve("late");
    await refreshed;
    expect(cachedAccessToken()).toBeNull();
  });
});

describe("invokeCommand", () => {
  const existing = new Error("kept as is");
  it.each<[string, unknown, string]>([
    ["a message string", "Wrong email or password.", "Wrong email or password."],
    ["an empty string", "", GENERIC_ERROR_MESSAGE],
    ["a failure record", { code: "network", message: "The download stalled." }, "The download stalled."],
    ["a record without a message", { code: "x" }, GENERIC_ERROR_MESSAGE],
    ["null", null, GENERIC_ERROR_MESSAGE],
    ["a number", 42, GENERIC_ERROR_MESSAGE],
  ])("turns %s into an error", async (_name, reason, message) => {
    answers.auth_login = () => Promise.reject(reason);
    await expect(invokeCommand("auth_login", { email: "a", password: "b" })).rejects.toThrow(message);
  });

  it("passes an error object through unchanged", () => {
    expect(toCommandError(existing)).toBe(existing);
  });

  it("rejects with an error when there is no shell", async () => {
    delete (globalThis as { __SHELL_INTERNALS__?: ShellInternals }).__SHELL_INTERNALS__;
    await expect(invokeCommand("auth_status")).rejects.toBeInstanceOf(Error);
  });
});
