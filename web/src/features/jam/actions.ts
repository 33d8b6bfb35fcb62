// Jam room actions: thin wrappers over the room endpoints that answer small
// result records and never throw, the join-code rules, and the texts the
// screens show for each outcome.

import { reasonOf, SHARED_ACTION_REASONS, type Result } from "../../api/client";
import type { JamCreated, JamInvite, JamJoined } from "../../api/account-contracts";
import * as api from "../../api/endpoints";
import { runChange } from "../../query/change";
import { activeJamQuery } from "../../query/queries";

export type JamActionResult<T extends object = object> = ({ ok: true } & T) | { ok: false; reason: string };

export const JOIN_CODE_MAX_LENGTH = 12;
const JOIN_CODE = /^[A-Z0-9]{6,12}$/;

/** A join code as the service keeps it: trimmed and upper-cased. */
export function normaliseJoinCode(code: string): string {
  return code.trim().toUpperCase();
}

export function isJoinCode(code: string): boolean {
  return JOIN_CODE.test(code);
}

/** What the code field keeps of what is typed: upper case, only A-Z and 0-9, at most 12 characters. */
export function cleanJoinCodeInput(typed: string): string {
  return typed.toUpperCase().replace(/[^A-Z0-9]/g, "").slice(0, JOIN_CODE_MAX_LENGTH);
}

async function settled<T>(run: () => Promise<Result<T>>): Promise<Result<T> | null> {
  try {
    return await run();
  } catch {
    return null;
  }
}

async function answer<T, R extends object>(run: () => Promise<Result<T>>, pick: (value: T) => R): Promise<JamActionResult<R>> {
  const result = await settled(run);
  if (result === null) return { ok: false, reason: "internal_error" };
  if (!result.ok) return { ok: false, reason: reasonOf(result, SHARED_ACTION_REASONS) };
  return { ok: true, ...pick(result.value) };
}

const plain = () => ({});

/** The answer every room change touches: the active Jam (its summary sits under it). */
const ACTIVE_JAM_KEY = activeJamQuery().queryKey;

/**
 * Sends a room action as a change that settles the active Jam. `bind` runs on
 * success before the refetch, so the room is bound before the screen reads it.
 */
export function sendJamChange<R extends object>(
  send: () => Promise<JamActionResult<R>>,
  bind?: (result: { ok: true } & R) => void,
): Promise<JamActionResult<R>> {
  return runChange<void, R>({ action: send, touches: () => [ACTIVE_JAM_KEY], onSuccess: (result) => bind?.(result) }, undefined);
}

/** Opens a room; a blank name is left out. */
export function startJamRoom(name?: string): Promise<JamActionResult<JamCreated>> {
  const trimmed = name?.trim() ?? "";
  return answer(() => api.createJam(trimmed === "" ? undefined : trimmed), (value) => value);
}

/** Joins a room by its code; without a code nothing is sent. */
export async function joinJamRoom(code: string, mode: "local" | "remote" = "local"): Promise<JamActionResult<JamJoined>> {
  const joinCode = normaliseJoinCode(code ?? "");
  if (joinCode === "") return { ok: false, reason: "invalid_input" };
  return answer(() => api.joinJam(joinCode, mode === "remote" ? "remote" : "local"), (value) => value);
}

/** The invite behind a code, or null: a code not of the join-code form is not looked up, a failed look-up is no invite. */
export async function lookupJamInvite(code: string, signal?: AbortSignal): Promise<JamInvite | null> {
  const joinCode = normaliseJoinCode(code);
  if (!isJoinCode(joinCode)) return null;
  const result = await settled(() => api.fetchJamInvite(joinCode, { signal }));
  return result?.ok ? result.value : null;
}

export function endJamRoom(): Promise<JamActionResult> {
  return answer(() => api.endJam(), plain);
}

export function leaveJamRoom(): Promise<JamActionResult> {
  return answer(() => api.leaveJam(), plain);
}

export async function removeJamMember(userId: string): Promise<JamActionResult> {
  if (!userId) return { ok: false, reason: "invalid_input" };
  return answer(() => api.kickJamParticipant(userId), plain);
}

export function setJamPermissions(patch: { guestsCanControlPlayback?: boolean; guestsCanAddToQueue?: boolean }): Promise<JamActionResult> {
  const body: { guestsCanControlPlayback?: boolean; guestsCanAddToQueue?: boolean } = {};
  if (typeof patch.guestsCanControlPlayback === "boolean") body.guestsCanControlPlayback = patch.guestsCanControlPlayback;
  if (typeof patch.guestsCanAddToQueue === "boolean") body.guestsCanAddToQueue = patch.guestsCanAddToQueue;
  return answer(() => api.updateJamPermissions(body), plain);
}

// ---------------------------------------------------------------------------
// Texts

/** Failure texts of starting or joining from the Jam screen; codes the actions never pass on keep their texts too. */
const ROOM_FAILURES: Record<string, string> = {
  not_found: "No live Jam matches that code.",
  unauthenticated: "Sign in to start or join a Jam.",
  invalid_input: "That code does not look right.",
  rate_limited: "Too many attempts. Wait a moment and try again.",
  internal_error: "Something went wrong. Try again.",
  ended: "This Jam has already ended.",
  full: "This Jam is full.",
};

export function startFailureText(reason: string): string {
  return ROOM_FAILURES[reason] ?? "Could not start a Jam.";
}

export function joinFailureText(reason: string): string {
  return ROOM_FAILURES[reason] ?? "Could not join that Jam.";
}

/** Failure texts of joining from an invite link. */
const INVITE_FAILURES: Record<string, string> = {
  not_found: "That Jam link is no longer valid.",
  unauthenticated: "Sign in to join this Jam.",
  invalid_input: "That Jam link is not valid.",
  internal_error: "We could not join that Jam. Try again.",
  ended: "That Jam has already ended.",
  full: "That Jam is full.",
};

export function inviteJoinFailureText(reason: string): string {
  return INVITE_FAILURES[reason] ?? "We could not join that Jam.";
}

const STATUS_LABELS: Record<string, string> = { lobby: "Waiting in the lobby", active: "Playing now", paused: "Paused" };

export function jamStatusLabel(status: string): string {
  return STATUS_LABELS[status] ?? status;
}
