// What the sign-in, registration and password forms do when submitted. Each
// answers the form's next state; passwords are read from the submitted form
// only and never kept.

import { requestPasswordReset, resetPassword } from "../../api/endpoints";
import { setPostSignInPath } from "../../lib/paths";
import { invokeCommand } from "../../desktop/bridge";
import { notifyAuthChanged, toVaultStatus } from "../../query/session";
import { DEFAULT_NEXT_PATH } from "./safe-next-path";

export type AuthFormState =
  | { status: "idle"; message: "" }
  | { status: "error"; message: string; field: "form"; values: { email: string } };

export const IDLE_FORM: AuthFormState = { status: "idle", message: "" };

export const PROVIDERS = ["google", "github", "discord"] as const;
export type Provider = (typeof PROVIDERS)[number];

export const MESSAGES = {
  emptySignIn: "Enter a valid email and password.",
  emptyRegistration: "Check the details you entered.",
  signInFailed: "We could not sign you in. Try again.",
  registrationFailed: "We could not create your account. Try again.",
  providerFailed: "Sign in failed. Try again.",
  connectionLost: "Connection lost. Check your network and try again.",
  forgotFailed: "We could not send the reset email. Try again shortly.",
  resetFailed: "We could not reset your password. Try again shortly.",
  mismatch: "Those passwords do not match.",
} as const;

/** The commands the forms invoke and the event they raise; the page's own unless a test gives others. */
export interface AuthCommands {
  invoke: (command: string, args: Record<string, unknown>) => Promise<unknown>;
  notifyAuthChanged: () => void;
  setPostSignInPath: (path: string) => void;
}

const pageCommands: AuthCommands = { invoke: invokeCommand, notifyAuthChanged, setPostSignInPath };

function text(data: FormData, name: string): string {
  const value = data.get(name);
  return typeof value === "string" ? value : "";
}

function errorState(message: string, email: string): AuthFormState {
  return { status: "error", message, field: "form", values: { email } };
}

/** The error's own message, or the fallback when it has none. */
function messageOf(error: unknown, fallback: string): string {
  const message = error instanceof Error ? error.message : "";
  return message !== "" ? message : fallback;
}

function recordNext(data: FormData, commands: AuthCommands): void {
  const next = text(data, "next");
  commands.setPostSignInPath(next === "" ? DEFAULT_NEXT_PATH : next);
}

export async function signInAction(data: FormData, commands: AuthCommands = pageCommands): Promise<AuthFormState> {
  const email = text(data, "email").trim();
  const password = text(data, "password");
  if (email === "" || password === "") return errorState(MESSAGES.emptySignIn, email);
  recordNext(data, commands);
  try {
    await commands.invoke("auth_login", { email, password });
  } catch (error) {
    return errorState(messageOf(error, MESSAGES.signInFailed), email);
  }
  commands.notifyAuthChanged();
  return IDLE_FORM;
}

export async function registerAction(data: FormData, commands: AuthCommands = pageCommands): Promise<AuthFormState> {
  const email = text(data, "email").trim();
  const displayName = text(data, "displayName").trim();
  const password = text(data, "password");
  if (email === "" || displayName === "" || password === "") return errorState(MESSAGES.emptyRegistration, email);
  recordNext(data, commands);
  try {
    await commands.invoke("auth_register", { email, password, displayName });
  } catch (error) {
    return errorState(messageOf(error, MESSAGES.registrationFailed), email);
  }
  commands.notifyAuthChanged();
  return IDLE_FORM;
}

/**
 * A browser sign-in; answers the message of a failure to show as a toast, or null. A browser sign-in
 * waits up to five minutes for its answer: one that fails after the user has signed in another way
 * (by e-mail, or with another provider) says nothing, as it no longer has anything to tell.
 */
export async function providerSignInAction(
  data: FormData,
  commands: AuthCommands = pageCommands,
): Promise<{ ok: true } | { ok: false; message: string | null }> {
  const provider = text(data, "provider");
  if (!(PROVIDERS as readonly string[]).includes(provider)) return { ok: false, message: null };
  recordNext(data, commands);
  try {
    await commands.invoke("auth_oauth_start", { provider });
  } catch (error) {
    const signedIn = await commands.invoke("auth_status", {}).then(
      (status) => toVaultStatus(status).signedIn,
      () => false,
    );
    return { ok: false, message: signedIn ? null : messageOf(error, MESSAGES.providerFailed) };
  }
  commands.notifyAuthChanged();
  return { ok: true };
}

export type ForgotState = { status: "idle" } | { status: "sent"; email: string } | { status: "error"; message: string; email: string };

export async function forgotPasswordAction(
  data: FormData,
  request: typeof requestPasswordReset = requestPasswordReset,
): Promise<ForgotState> {
  const email = text(data, "email").trim();
  const result = await request(email);
  if (result.ok) return { status: "sent", email };
  return { status: "error", message: refusalMessage(result.failure, MESSAGES.forgotFailed), email };
}

export type ResetState =
  | { status: "idle" }
  | { status: "error"; message: string }
  | { status: "done" }
  | { status: "dead"; reason: "expired" | "used" | "invalid" };

const DEAD_REASONS: Record<string, "expired" | "used" | "invalid"> = {
  invalid_token: "invalid",
  expired_token: "expired",
  used_token: "used",
};

export async function resetPasswordAction(
  token: string,
  data: FormData,
  request: typeof resetPassword = resetPassword,
): Promise<ResetState> {
  const password = text(data, "password");
  if (password !== text(data, "confirmPassword")) return { status: "error", message: MESSAGES.mismatch };
  const result = await request(token, password);
  if (result.ok) return { status: "done" };
  const reason = result.failure.details?.reason;
  const dead = typeof reason === "string" ? DEAD_REASONS[reason] : undefined;
  if (dead) return { status: "dead", reason: dead };
  return { status: "error", message: refusalMessage(result.failure, MESSAGES.resetFailed) };
}

/**
 * The text for a refused password request: "Connection lost…" when nothing
 * answered, the service's message when its answer carried one, else the fallback.
 */
function refusalMessage(failure: { code: string; message: string }, fallback: string): string {
  if (failure.code === "network") return MESSAGES.connectionLost;
  if (failure.code === "http_error" || failure.code === "invalid_response" || failure.message === "") return fallback;
  return failure.message;
}
