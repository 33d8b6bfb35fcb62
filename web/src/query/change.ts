// How a user's change is built: one TanStack Query mutation whose function is
// an action (a call that answers {ok} records and never throws), whose
// optimistic change happens in onMutate and keeps its own undo, whose failure
// undoes exactly that change and reports the reason, and whose settling marks
// stale exactly the query keys the change touches. Components run a change
// with useMutation(changeOptions(change)); code outside components (menus built
// on the fly) runs the same options through the client's mutation cache.
//
// Changes that overlap on one resource: every change carries the mutation key
// CHANGE_KEY and its touched keys, and settles (marks stale) only the keys on
// which no other change is still running. The last change on a key settles
// it, so a refetch started by an earlier one never draws the old state over a
// later change's optimistic state.

import {
  MutationObserver,
  partialMatchKey,
  type QueryClient,
  type QueryKey,
  type UseMutationOptions,
} from "@tanstack/react-query";
import type { Result } from "../api/client";
import { queryClient as pageQueryClient } from "./client";

export type ActionAnswer<R extends object = object> = ({ ok: true } & R) | { ok: false; reason: string };

/** A failed action answer, as the mutation's error. */
export class ActionFailed extends Error {
  constructor(readonly reason: string) {
    super(reason);
    this.name = "ActionFailed";
  }
}

/** The reason given to a change whose action threw instead of answering. */
export const THROWN_REASON = "thrown";

/** The reason of a change's failure: the action's reason, or THROWN_REASON for anything thrown. */
export function failureReason(error: unknown): string {
  return error instanceof ActionFailed ? error.reason : THROWN_REASON;
}

/** A service call's result as an action answer: a failure's reason is its message (the text the user sees). */
export function answerOf<T>(result: Result<T>): ActionAnswer<{ value: T }> {
  return result.ok ? { ok: true, value: result.value } : { ok: false, reason: result.failure.message };
}

/**
 * A change that sends one service call and shows nothing before the answer:
 * it settles `touches` whatever the outcome.
 */
export function sendChange<V, T>(
  send: (vars: V) => Promise<Result<T>>,
  touches: (vars: V) => readonly QueryKey[],
): ChangeSpec<V, { value: T }> {
  return { action: async (vars) => answerOf(await send(vars)), touches };
}

export interface ChangeSpec<V, R extends object> {
  /** The action the change sends. */
  action: (vars: V) => Promise<ActionAnswer<R>>;
  /** The optimistic change; answers how to undo it (only that change). */
  apply?: (vars: V, client: QueryClient) => (() => void) | void;
  /** The query keys the change touches: marked stale when it settles, success or not. */
  touches: (vars: V, result: ActionAnswer<R> | undefined) => readonly QueryKey[];
  /**
   * Whether a failure with this reason left the service as it was (a refusal
   * the service decided): then the touched keys are not settled, so what the
   * failure tells stays beside what was shown. Without it every failure settles.
   */
  changedNothing?: (reason: string) => boolean;
  /** What a failure tells the user (after the undo). */
  onFailure?: (reason: string, vars: V) => void;
  onSuccess?: (result: { ok: true } & R, vars: V, client: QueryClient, info: SettleInfo) => void;
}

export interface SettleInfo {
  /** No change on a key this one touches started after it. */
  newest: boolean;
}

interface ChangeContext {
  undo?: () => void;
  /** Tells this run apart from the other running changes. */
  run: symbol;
}

/** The mutation key of every change. */
export const CHANGE_KEY = ["change"] as const;

interface ChangeMeta extends Record<string, unknown> {
  touches: (vars: never, result: undefined) => readonly QueryKey[];
}

/** Whether one key marks the other stale (one is a prefix of the other). */
function overlaps(a: QueryKey, b: QueryKey): boolean {
  return partialMatchKey(a, b) || partialMatchKey(b, a);
}

function touchedBy(mutation: { meta?: Record<string, unknown>; state: { variables: unknown } }): readonly QueryKey[] {
  const meta = mutation.meta as ChangeMeta | undefined;
  return meta ? meta.touches(mutation.state.variables as never, undefined) : [];
}

/**
 * Puts a change's answer (the whole record) into `key`, when no change on it
 * started after this one. Otherwise only the fields this change sent are
 * taken from it, and of those only the ones that still show what this change
 * sent: a later change's values stay shown, also on the same field (the last
 * change's settling reads the record anew).
 */
export function storeAnswer<T extends object>(
  client: QueryClient,
  key: QueryKey,
  answer: T,
  sent: Partial<T>,
  { newest }: SettleInfo,
): void {
  client.setQueryData<T>(key, (current) => {
    if (newest || current === undefined) return answer;
    const fields = (Object.keys(sent) as (keyof T)[]).filter((field) => Object.is(current[field], sent[field]));
    return { ...current, ...Object.fromEntries(fields.map((field) => [field, answer[field]])) };
  });
}

/** Whether a change touching one of `keys` started after the run `self`. */
function laterRunOn(client: QueryClient, self: symbol | undefined, keys: readonly QueryKey[]): boolean {
  const runs = client.getMutationCache().findAll({ mutationKey: CHANGE_KEY });
  const own = runs.find((mutation) => (mutation.state.context as ChangeContext | undefined)?.run === self);
  if (own === undefined) return false;
  return runs.some(
    (mutation) => mutation.mutationId > own.mutationId && touchedBy(mutation).some((other) => keys.some((key) => overlaps(key, other))),
  );
}

/** The keys touched by the changes still running on `client`, other than the run `self`. */
function keysOfOtherRuns(client: QueryClient, self: symbol | undefined): QueryKey[] {
  const running = client.getMutationCache().findAll({ mutationKey: CHANGE_KEY, status: "pending" });
  return running.flatMap((mutation) => {
    const context = mutation.state.context as ChangeContext | undefined;
    if (self !== undefined && context?.run === self) return [];
    return [...touchedBy(mutation)];
  });
}

export type ChangeOptions<V, R extends object> = UseMutationOptions<{ ok: true } & R, Error, V, ChangeContext>;

/** The mutation options of a change, bound to a query client. */
export function changeOptions<V, R extends object>(
  change: ChangeSpec<V, R>,
  client: QueryClient = pageQueryClient,
): ChangeOptions<V, R> {
  const meta: ChangeMeta = { touches: change.touches as ChangeMeta["touches"] };
  return {
    mutationKey: CHANGE_KEY,
    meta,
    mutationFn: async (vars) => {
      const result = await change.action(vars);
      if (!result.ok) throw new ActionFailed(result.reason);
      return result;
    },
    onMutate: async (vars) => {
      // Keys this change rewrites must not be overwritten by a refetch that started before it.
      await Promise.all(change.touches(vars, undefined).map((queryKey) => client.cancelQueries({ queryKey })));
      return { undo: change.apply?.(vars, client) ?? undefined, run: Symbol("change") };
    },
    onError: (error, vars, context) => {
      context?.undo?.();
      change.onFailure?.(failureReason(error), vars);
    },
    onSuccess: (result, vars, context) =>
      change.onSuccess?.(result, vars, client, { newest: !laterRunOn(client, context?.run, change.touches(vars, result)) }),
    onSettled: async (result, error, vars, context) => {
      if (error !== null && change.changedNothing?.(failureReason(error))) return;
      // A key another running change touches is settled by the last of them.
      const busy = keysOfOtherRuns(client, context?.run);
      const settled = change.touches(vars, result).filter((key) => !busy.some((other) => overlaps(key, other)));
      await Promise.all(settled.map((queryKey) => client.invalidateQueries({ queryKey })));
    },
  };
}

/**
 * Runs a change outside a component, through the same mutation cache as
 * useMutation. Answers the action's answer; never throws.
 */
export async function runChange<V, R extends object>(
  change: ChangeSpec<V, R>,
  vars: V,
  client: QueryClient = pageQueryClient,
): Promise<ActionAnswer<R>> {
  const observer = new MutationObserver(client, changeOptions(change, client));
  try {
    return await observer.mutate(vars);
  } catch (error) {
    return { ok: false, reason: failureReason(error) };
  } finally {
    observer.reset();
  }
}
