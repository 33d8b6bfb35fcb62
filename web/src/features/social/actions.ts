// The two social actions of the client: following someone and blocking
// someone. Each checks its argument, calls one endpoint and answers a small
// result record. Nothing throws. Screens send them as the changes below,
// which settle the answers a follow or a block changes.

import type { Result } from "../../api/client";
import * as api from "../../api/endpoints";
import type { ChangeSpec } from "../../query/change";
import { blockedUsersQuery, friendsActivityQuery } from "../../query/queries";
import { reasonOf } from "../library";
import { USER_FOLLOW_ERRORS } from "./profile";

/** Failure codes that reach the caller as they are; any other becomes "internal_error". */
export const SOCIAL_REASONS: ReadonlySet<string> = new Set([
  "unauthenticated",
  "invalid_input",
  "not_found",
  "self_follow",
  "blocked",
  "rate_limited",
]);

export type FollowResult =
  | { ok: true; isFollowing: boolean; followerCount: number }
  | { ok: false; reason: string; retryAfterSeconds?: number };

export type BlockResult = { ok: true; isBlocked: boolean } | { ok: false; message: string };

export const INVALID_REQUEST = "That request was not valid.";
const UNEXPECTED = "Something went wrong. Try again.";

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null;

async function settled<T>(call: () => Promise<Result<T>>): Promise<Result<T> | null> {
  try {
    return await call();
  } catch {
    return null;
  }
}

/** Follows or unfollows a user; the answer is the relation after the toggle. */
export async function toggleFollowAction(input: { targetUserId: string }): Promise<FollowResult> {
  if (!isRecord(input) || typeof input.targetUserId !== "string") return { ok: false, reason: "invalid_input" };
  const result = await settled(() => api.toggleFollow(input.targetUserId));
  if (result === null) return { ok: false, reason: "internal_error" };
  if (!result.ok) {
    const failed: FollowResult = { ok: false, reason: reasonOf(result, SOCIAL_REASONS) };
    if (result.failure.retryAfterSeconds !== null) failed.retryAfterSeconds = result.failure.retryAfterSeconds;
    return failed;
  }
  return { ok: true, isFollowing: result.value.isFollowing, followerCount: result.value.followerCount };
}

/** Blocks (`blocked` true) or unblocks a user; a failure carries the service's message. */
export async function setBlockedAction(input: { targetUserId: string; blocked: boolean }): Promise<BlockResult> {
  if (!isRecord(input) || typeof input.targetUserId !== "string" || typeof input.blocked !== "boolean") {
    return { ok: false, message: INVALID_REQUEST };
  }
  const result = await settled(() => api.setUserBlocked(input.targetUserId, input.blocked));
  if (result === null) return { ok: false, message: UNEXPECTED };
  if (!result.ok) return { ok: false, message: result.failure.message };
  return { ok: true, isBlocked: result.value.isBlocked };
}

/** Profiles are keyed by handle, which a user id does not give: every cached profile is settled. */
const PROFILES_KEY = ["profile"] as const;

/** A follow changes the person's profile (followers) and the friends' activity the viewer sees. */
export const followUserChange: ChangeSpec<{ targetUserId: string }, { isFollowing: boolean; followerCount: number }> = {
  action: toggleFollowAction,
  touches: () => [PROFILES_KEY, friendsActivityQuery().queryKey],
  // A refusal the service gave (blocked, gone, too fast…) followed no one: the profile is not read
  // again, so its message stays by the button (a blocked profile would read as gone).
  changedNothing: (reason) => Object.hasOwn(USER_FOLLOW_ERRORS, reason),
};

/** A block changes the blocked list, profiles and the friends' activity. */
export const blockUserChange: ChangeSpec<{ targetUserId: string; blocked: boolean }, { isBlocked: boolean }> = {
  action: async (vars) => {
    const result = await setBlockedAction(vars);
    return result.ok ? result : { ok: false, reason: result.message };
  },
  touches: () => [blockedUsersQuery().queryKey, PROFILES_KEY, friendsActivityQuery().queryKey],
};
