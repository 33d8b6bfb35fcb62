import { describe, expect, it, vi } from "vitest";
import type { Result } from "../../api/client";
import {
  forgotPasswordAction,
  providerSignInAction,
  registerAction,
  resetPasswordAction,
  signInAction,
  type AuthCommands,
} from "./actions";

function form(fields: Record<string, string>): FormData {
  const data = new FormData();
  for (const [key, value] of Object.entries(fields)) data.set(key, value);
  return data;
}

function commands(answer: (command: string) => Promise<unknown> = async () => ({ signedIn: true })) {
  const log: string[] = [];
  const given: AuthCommands & { invoke: ReturnType<typeof vi.fn> } = {
    invoke: vi.fn(async (command: string) => {
      log.push(command);
      return answer(command);
    }),
    notifyAuthChanged: () => log.push("auth-changed"),
    setPostSignInPath: (path: string) => log.push(`next ${path}`),
  };
  return { given, log };
}

const refusal = (code: string, message: string, details?: Record<string, string>): Result<undefined> => ({
  ok: false,
  failure: { code, message, httpStatus: code === "network" ? null : 400, retryAfterSeconds: null, details },
});

describe("signInAction", () => {
  it("records next, signs in with the trimmed e-mail and the password as typed, then announces it", async () => {
    const { given, log } = commands();
    const state = await signInAction(form({ next: "/playlist/abc", email: " a@b.c ", password: "   " }), given);
    expect(state).toEqual({ status: "idle", message: "" });
    expect(given.invoke).toHaveBeenCalledWith("auth_login", { email: "a@b.c", password: "   " });
    expect(log).toEqual(["next /playlist/abc", "auth_login", "auth-changed"]);
  });

  it.each([
    [{ email: "   ", password: "secret" }],
    [{ email: "a@b.c", password: "" }],
  ])("refuses an empty field without invoking anything: %j", async (fields) => {
    const { given, log } = commands();
    const state = await signInAction(form(fields), given);
    expect(state).toEqual({
      status: "error",
      message: "Enter a valid email and password.",
      field: "form",
      values: { email: fields.email.trim() },
    });
    expect(log).toEqual([]);
  });

  it.each([
    [new Error("Incorrect email or password."), "Incorrect email or password."],
    [new Error(""), "We could not sign you in. Try again."],
  ])("shows the command's message, or the fallback for an empty one", async (error, message) => {
    const { given, log } = commands(() => Promise.reject(error));
    const state = await signInAction(form({ next: "", email: "a@b.c", password: "x" }), given);
    expect(state).toMatchObject({ status: "error", message, values: { email: "a@b.c" } });
    expect(log).toEqual(["next /home", "auth_login"]);
  });
});

describe("registerAction", () => {
  it("trims the name and e-mail and registers", async () => {
    const { given, log } = commands();
    await registerAction(form({ next: "/home", displayName: " Robin ", email: "r@b.c", password: " pw " }), given);
    expect(given.invoke).toHaveBeenCalledWith("auth_register", { email: "r@b.c", password: " pw ", displayName: "Robin" });
    expect(log.at(-1)).toBe("auth-changed");
  });

  it("refuses an empty name, and falls back for a failure without a message", async () => {
    const { given } = commands(() => Promise.reject(new Error("")));
    expect(await registerAction(form({ displayName: "  ", email: "r@b.c", password: "p" }), given)).toMatchObject({
      message: "Check the details you entered.",
    });
    expect(given.invoke).not.toHaveBeenCalled();
    expect(await registerAction(form({ displayName: "R", email: "r@b.c", password: "p" }), given)).toMatchObject({
      message: "We could not create your account. Try again.",
    });
  });
});

describe("providerSignInAction", () => {
  it("ignores an unknown provider", async () => {
    const { given, log } = commands();
    expect(await providerSignInAction(form({ provider: "myspace", next: "/home" }), given)).toEqual({ ok: false, message: null });
    expect(log).toEqual([]);
  });

  it.each([
    // The session after the failure: signed out, unreadable, or signed in another way meanwhile.
    [new Error("Sign in timed out."), { signedIn: false }, "Sign in timed out."],
    [new Error(""), { signedIn: false }, "Sign in failed. Try again."],
    [new Error("Sign in was cancelled."), new Error("no vault"), "Sign in was cancelled."],
    [new Error("Sign in timed out."), { signedIn: true, user: null }, null],
  ])("answers the toast text of a failure %#", async (error, status, message) => {
    const { given } = commands((command) =>
      command === "auth_status" ? (status instanceof Error ? Promise.reject(status) : Promise.resolve(status)) : Promise.reject(error),
    );
    expect(await providerSignInAction(form({ provider: "github", next: "" }), given)).toEqual({ ok: false, message });
  });

  it("starts the browser sign-in and announces it", async () => {
    const { given, log } = commands();
    expect(await providerSignInAction(form({ provider: "discord", next: "/liked" }), given)).toEqual({ ok: true });
    expect(log).toEqual(["next /liked", "auth_oauth_start", "auth-changed"]);
  });
});

describe("password requests", () => {
  it.each([
    [{ ok: true, value: undefined } as Result<undefined>, { status: "sent", email: "a@b.c" }],
    [refusal("network", "Connection lost. Check your network and try again."), { status: "error", message: "Connection lost. Check your network and try again.", email: "a@b.c" }],
    [refusal("rate_limited", "Slow down."), { status: "error", message: "Slow down.", email: "a@b.c" }],
    [refusal("http_error", "Request failed (502)"), { status: "error", message: "We could not send the reset email. Try again shortly.", email: "a@b.c" }],
  ])("forgot %#", async (result, expected) => {
    const request = vi.fn(async () => result);
    expect(await forgotPasswordAction(form({ email: " a@b.c " }), request)).toEqual(expected);
    expect(request).toHaveBeenCalledWith("a@b.c");
  });

  it.each([
    [{ ok: true, value: undefined } as Result<undefined>, { status: "done" }],
    [refusal("invalid_token", "x", { reason: "invalid_token" }), { status: "dead", reason: "invalid" }],
    [refusal("invalid_token", "x", { reason: "expired_token" }), { status: "dead", reason: "expired" }],
    [refusal("invalid_token", "x", { reason: "used_token" }), { status: "dead", reason: "used" }],
    [refusal("invalid_input", "Use a longer password.", { field: "password" }), { status: "error", message: "Use a longer password." }],
    [refusal("http_error", "Request failed (500)"), { status: "error", message: "We could not reset your password. Try again shortly." }],
    [refusal("network", "offline"), { status: "error", message: "Connection lost. Check your network and try again." }],
  ])("reset %#", async (result, expected) => {
    const request = vi.fn(async () => result);
    expect(await resetPasswordAction("tok", form({ password: "Pw-1", confirmPassword: "Pw-1" }), request)).toEqual(expected);
    expect(request).toHaveBeenCalledWith("tok", "Pw-1");
  });

  it("sends nothing when the passwords differ", async () => {
    const request = vi.fn();
    expect(await resetPasswordAction("tok", form({ password: "a", confirmPassword: "b" }), request)).toEqual({
      status: "error",
      message: "Those passwords do not match.",
    });
    expect(request).not.toHaveBeenCalled();
  });
});
