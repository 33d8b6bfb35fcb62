// The page side of the desktop bridge. The shell injects
// `window.__SHELL_INTERNALS__` into every page; everything in the client goes
// through the functions of this module instead of touching that object.

export interface ShellEvent<T = unknown> {
  event: string;
  id?: number;
  payload: T;
}

export type Unlisten = () => void;

export interface ShellInternals {
  invoke(command: string, args?: Record<string, unknown>, options?: unknown): Promise<unknown>;
  listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<Unlisten>;
  convertFileSrc(path: string, protocol?: string): string;
  windowLabel?: string;
}

declare global {
  interface Window {
    __SHELL_INTERNALS__?: ShellInternals;
  }
  var __SHELL_INTERNALS__: ShellInternals | undefined;
}

export const GENERIC_ERROR_MESSAGE = "Something went wrong. Try again.";

/** The injected bridge object, or undefined in a plain browser. */
export function shellInternals(): ShellInternals | undefined {
  const candidate = (globalThis as { __SHELL_INTERNALS__?: unknown }).__SHELL_INTERNALS__;
  if (candidate && typeof (candidate as ShellInternals).invoke === "function") {
    return candidate as ShellInternals;
  }
  return undefined;
}

/** True when the page runs inside the desktop shell. */
export function isDesktop(): boolean {
  return shellInternals() !== undefined;
}

/**
 * Invokes a native command and hands back the raw answer; a rejection carries
 * the command's raw error value. Without the shell it rejects at once.
 */
export function invoke<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const bridge = shellInternals();
  if (!bridge) {
    return Promise.reject(new Error("The desktop bridge is not available."));
  }
  try {
    return bridge.invoke(command, args) as Promise<T>;
  } catch (error) {
    return Promise.reject(error);
  }
}

/** Turns a command's rejection value into an Error with a message for the user. */
export function toCommandError(reason: unknown): Error {
  if (reason instanceof Error) return reason;
  if (typeof reason === "string" && reason !== "") return new Error(reason);
  if (reason && typeof reason === "object") {
    const message = (reason as { message?: unknown }).message;
    if (typeof message === "string" && message !== "") return new Error(message);
  }
  return new Error(GENERIC_ERROR_MESSAGE);
}

/** Invokes a native command whose rejection the caller reports to the user. */
export async function invokeCommand<T = unknown>(
  command: string,
  args: Record<string, unknown> = {},
): Promise<T> {
  try {
    return await invoke<T>(command, args);
  } catch (reason) {
    throw toCommandError(reason);
  }
}

/** Listens to a native event; without the shell nothing is ever delivered. */
export async function listen<T = unknown>(
  event: string,
  handler: (event: ShellEvent<T>) => void,
): Promise<Unlisten> {
  const bridge = shellInternals();
  if (!bridge) return () => {};
  return bridge.listen<T>(event, handler);
}

/** URL of a local file on the shell's asset scheme. */
export function convertFileSrc(path: string): string {
  const bridge = shellInternals();
  return bridge ? bridge.convertFileSrc(path) : path;
}

/** Label of the current window ("main" on the desktop). */
export function windowLabel(): string | undefined {
  return shellInternals()?.windowLabel;
}
