// Blend actions over the service's endpoints (small result records, never
// throwing), the invite link, and the texts the screens show.

import { reasonOf, SHARED_ACTION_REASONS, type Result } from "../../api/client";
import type { BlendInvite } from "../../api/account-contracts";
import * as api from "../../api/endpoints";
import { serviceUrl } from "../../api/images";
import type { QueryKey } from "@tanstack/react-query";
import { runChange } from "../../query/change";
import { blendsQuery, libraryQuery } from "../../query/queries";

export type BlendActionResult<T extends object = object> = ({ ok: true } & T) | { ok: false; reason: string };

async function answer<T, R extends object>(run: () => Promise<Result<T>>, pick: (value: T) => R): Promise<BlendActionResult<R>> {
  let result: Result<T>;
  try {
    result = await run();
  } catch {
    return { ok: false, reason: "internal_error" };
  }
  if (!result.ok) return { ok: false, reason: reasonOf(result, SHARED_ACTION_REASONS) };
  return { ok: true, ...pick(result.value) };
}

/**
 * The answers a Blend change touches: the blends, and for a join, a removal or
 * the build of its playlist (opening a Blend whose playlist is not built yet)
 * the library that lists that playlist.
 */
export const BLEND_TOUCHES = {
  create: [blendsQuery().queryKey],
  resolve: [blendsQuery().queryKey, libraryQuery().queryKey],
  join: [blendsQuery().queryKey, libraryQuery().queryKey],
  remove: [blendsQuery().queryKey, libraryQuery().queryKey],
} as const satisfies Record<string, readonly QueryKey[]>;

/** Sends a Blend action as a change that settles `touches`. */
export function sendBlendChange<R extends object>(
  send: () => Promise<BlendActionResult<R>>,
  touches: readonly QueryKey[],
): Promise<BlendActionResult<R>> {
  return runChange<void, R>({ action: send, touches: () => touches }, undefined);
}

export function createBlendAction(): Promise<BlendActionResult<{ inviteCode: string; inviteUrl: string; playlistId: string | null }>> {
  return answer(() => api.createBlend(), (value) => value);
}

/** Joins by an invite code; without a code nothing is sent. */
export async function joinBlendAction(inviteCode: string): Promise<BlendActionResult<{ playlistId: string | null }>> {
  const code = (inviteCode ?? "").trim();
  if (code === "") return { ok: false, reason: "invalid_input" };
  return answer(() => api.joinBlend(code), (value) => ({ playlistId: value.playlistId }));
}

/** The invite behind a code, or null: a blank code is not looked up, a failed look-up is no invite. */
export async function lookupBlendInvite(inviteCode: string, signal?: AbortSignal): Promise<BlendInvite | null> {
  const code = (inviteCode ?? "").trim();
  if (code === "") return null;
  try {
    const result = await api.fetchBlendInvite(code, { signal });
    return result.ok ? result.value : null;
  } catch {
    return null;
  }
}

export function resolveBlendPlaylistAction(publicId: string): Promise<BlendActionResult<{ playlistId: string }>> {
  return answer(() => api.resolveBlendPlaylist(publicId), (value) => ({ playlistId: value.playlistId }));
}

export function removeBlendAction(publicId: string): Promise<BlendActionResult> {
  return answer(() => api.removeBlend(publicId), () => ({}));
}

/** The link that invites someone into a Blend. */
export function blendInviteLink(inviteCode: string): string {
  return serviceUrl(`/blend/${encodeURIComponent(inviteCode)}`);
}

// ---------------------------------------------------------------------------
// Texts

const CREATE_FAILURES: Record<string, string> = {
  unauthenticated: "Sign in to create a Blend.",
  rate_limited: "Too many Blends created. Try again in a little while.",
  invalid_input: "That request was not valid.",
  internal_error: "We could not create that Blend. Try again.",
};

export function createFailureText(reason: string): string {
  return CREATE_FAILURES[reason] ?? "We could not create that Blend.";
}

/** Failure texts of joining; codes the actions never pass on keep their texts too. */
const JOIN_FAILURES: Record<string, string> = {
  not_found: "That Blend link is no longer valid.",
  unauthenticated: "Sign in to join this Blend.",
  invalid_input: "That Blend link is not valid.",
  internal_error: "We could not join that Blend. Try again.",
  archived: "This Blend has been archived.",
  full: "This Blend is full.",
  busy: "Someone else is joining right now. Try again in a moment.",
};

export function joinFailureText(reason: string): string {
  return JOIN_FAILURES[reason] ?? "We could not join that Blend.";
}

const STATUS_LABELS: Record<string, string> = { forming: "Waiting for friends", active: "Active", archived: "Archived" };

export function blendStatusLabel(status: string): string {
  return STATUS_LABELS[status] ?? status;
}

/** "<n> members" without names; else the names, and "+n" for members not named. */
export function blendMembersLine(memberCount: number, memberNames: readonly string[]): string {
  if (memberNames.length === 0) return `${memberCount} members`;
  const extra = memberCount - memberNames.length;
  return extra > 0 ? `${memberNames.join(", ")} +${extra}` : memberNames.join(", ");
}

export function blendMatchLine(compatibilityScore: number | null): string {
  return compatibilityScore === null ? "Waiting for enough listening history." : `${Math.round(compatibilityScore)}% taste match`;
}

/** The invite dialog's description from the members' names. */
export function blendInviteDescription(names: readonly string[]): string {
  if (names.length === 0) return "A Blend of music built from where your listening overlaps.";
  if (names.length === 1) return `A Blend of music for ${names[0]} and you.`;
  return `A Blend of music for ${names.slice(0, -1).join(", ")} and ${names[names.length - 1]}.`;
}
