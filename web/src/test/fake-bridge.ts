// A scripted stand-in for the shell's page bridge: records every invocation,
// answers through per-command handlers, and delivers events to listeners.

import type { ShellEvent, ShellInternals } from "../desktop/bridge";

export type CommandHandler = (args: Record<string, unknown>) => unknown;

export interface FakeBridge {
  calls: { command: string; args: Record<string, unknown> }[];
  /** Answers `command` with the handler's value (a thrown value rejects). */
  on(command: string, handler: CommandHandler): void;
  emit(event: string, payload: unknown): void;
  listenerCount(event: string): number;
  commands(): string[];
  uninstall(): void;
}

export function installFakeBridge(): FakeBridge {
  const handlers = new Map<string, CommandHandler>();
  const listeners = new Map<string, Set<(event: ShellEvent) => void>>();
  const calls: FakeBridge["calls"] = [];
  const internals: ShellInternals = {
    invoke(command, args = {}) {
      calls.push({ command, args });
      const handler = handlers.get(command);
      if (!handler) return Promise.resolve(null);
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen<T>(event: string, handler: (event: ShellEvent<T>) => void) {
      const set = listeners.get(event) ?? new Set();
      listeners.set(event, set);
      const entry = handler as (event: ShellEvent) => void;
      set.add(entry);
      return Promise.resolve(() => {
        set.delete(entry);
      });
    },
    convertFileSrc: (path) => `asset://localhost/${encodeURIComponent(path)}`,
    windowLabel: "main",
  };
  (globalThis as { __SHELL_INTERNALS__?: ShellInternals }).__SHELL_INTERNALS__ = internals;
  return {
    calls,
    on: (command, handler) => handlers.set(command, handler),
    emit: (event, payload) => {
      for (const listener of Array.from(listeners.get(event) ?? [])) listener({ event, payload });
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    commands: () => calls.map((call) => call.command),
    uninstall: () => {
      delete (globalThis as { __SHELL_INTERNALS__?: ShellInternals }).__SHELL_INTERNALS__;
    },
  };
}

/** Lets pending promise callbacks run. */
export async function flushPromises(rounds = 5): Promise<void> {
  for (let i = 0; i < rounds; i += 1) await Promise.resolve();
}
