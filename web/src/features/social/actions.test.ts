import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Failure, Result } from "../../api/client";
import * as api from "../../api/endpoints";
import { QueryClient } from "@tanstack/react-query";
import { runChange } from "../../query/change";
import { blockUserChange, followUserChange, setBlockedAction, toggleFollowAction } from "./actions";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  toggleFollow: vi.fn(),
  setUserBlocked: vi.fn(),
}));

const mocked = vi.mocked(api);
const ok = <T>(value: T): Result<T> => ({ ok: true, value });
const fail = (code: string, extra: Partial<Failure> = {}): Result<never> => ({
  ok: false,
  failure: { code, message: `service says ${code}`, httpStatus: 400, retryAfterSeconds: null, ...extra },
});
const TARGET = "6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5b";

beforeEach(() => vi.clearAllMocks());

describe("follow toggle", () => {
  it("answers the relation after the toggle", async () => {
    mocked.toggleFollow.mockResolvedValue(ok({ isFollowing: true, followerCount: 12 }));
    await expect(toggleFollowAction({ targetUserId: TARGET })).resolves.toEqual({ ok: true, isFollowing: true, followerCount: 12 });
    expect(mocked.toggleFollow).toHaveBeenCalledWith(TARGET);
  });

  it.each([
    ["a missing id", {}],
    ["a numeric id", { targetUserId: 7 }],
    ["no argument", null],
  ])("refuses %s without a request", async (_, input) => {
    await expect(toggleFollowAction(input as never)).resolves.toEqual({ ok: false, reason: "invalid_input" });
    expect(mocked.toggleFollow).not.toHaveBeenCalled();
  });

  it.each([
    ["unauthenticated", "unauthenticated"],
    ["invalid_input", "invalid_input"],
    ["not_found", "not_found"],
    ["self_follow", "self_follow"],
    ["blocked", "blocked"],
    ["rate_limited", "rate_limited"],
    ["forbidden", "internal_error"],
    ["network", "internal_error"],
    ["contract_mismatch", "internal_error"],
  ])("a failure coded %s answers the reason %s and changes nothing", async (code, reason) => {
    mocked.toggleFollow.mockResolvedValue(fail(code));
    await expect(toggleFollowAction({ targetUserId: TARGET })).resolves.toEqual({ ok: false, reason });
  });

  it("keeps the failure's wait time", async () => {
    mocked.toggleFollow.mockResolvedValue(fail("rate_limited", { retryAfterSeconds: 30 }));
    await expect(toggleFollowAction({ targetUserId: TARGET })).resolves.toEqual({
      ok: false,
      reason: "rate_limited",
      retryAfterSeconds: 30,
    });
  });

  it("answers internal_error when the request itself throws", async () => {
    mocked.toggleFollow.mockRejectedValue(new Error("boom"));
    await expect(toggleFollowAction({ targetUserId: TARGET })).resolves.toEqual({ ok: false, reason: "internal_error" });
  });
});

describe("block", () => {
  it.each([
    [true, true],
    [false, false],
  ])("blocked %s answers isBlocked %s", async (blocked, isBlocked) => {
    mocked.setUserBlocked.mockResolvedValue(ok({ isBlocked }));
    await expect(setBlockedAction({ targetUserId: TARGET, blocked })).resolves.toEqual({ ok: true, isBlocked });
    expect(mocked.setUserBlocked).toHaveBeenCalledWith(TARGET, blocked);
  });

  it.each([
    ["a missing id", { blocked: true }],
    ["a missing flag", { targetUserId: TARGET }],
    ["a text flag", { targetUserId: TARGET, blocked: "yes" }],
  ])("refuses %s without a request", async (_, input) => {
    await expect(setBlockedAction(input as never)).resolves.toEqual({ ok: false, message: "That request was not valid." });
    expect(mocked.setUserBlocked).not.toHaveBeenCalled();
  });

  it("passes the service's message on a failure", async () => {
    mocked.setUserBlocked.mockResolvedValue(fail("invalid_input"));
    await expect(setBlockedAction({ targetUserId: TARGET, blocked: true })).resolves.toEqual({
      ok: false,
      message: "service says invalid_input",
    });
  });
});

describe("follow and block changes", () => {
  const cached = [["profile", "ana"], ["friends", "activity"], ["account", "blocked"], ["home"], ["library"]] as const;

  function clientWithAnswers(): QueryClient {
    const client = new QueryClient();
    for (const key of cached) client.setQueryData(key, { cached: true });
    return client;
  }
  const staleKeys = (client: QueryClient) =>
    cached.filter((key) => client.getQueryState(key)?.isInvalidated).map((key) => key.join("/"));

  it.each([
    ["a follow", () => mocked.toggleFollow.mockResolvedValue(ok({ isFollowing: true, followerCount: 3 })), followUserChange, { targetUserId: TARGET }, ["profile/ana", "friends/activity"]],
    ["a follow the service refused", () => mocked.toggleFollow.mockResolvedValue(fail("blocked")), followUserChange, { targetUserId: TARGET }, []],
    ["a follow whose outcome is unknown", () => mocked.toggleFollow.mockResolvedValue(fail("internal_error")), followUserChange, { targetUserId: TARGET }, ["profile/ana", "friends/activity"]],
    ["a block", () => mocked.setUserBlocked.mockResolvedValue(ok({ isBlocked: true })), blockUserChange, { targetUserId: TARGET, blocked: true }, ["profile/ana", "friends/activity", "account/blocked"]],
  ] as const)("%s settles exactly the answers it changes", async (_, answer, change, vars, expected) => {
    answer();
    const client = clientWithAnswers();
    await runChange(change as never, vars as never, client);
    expect(staleKeys(client)).toEqual(expected);
  });

  it("a refused block answers the service's message as its reason", async () => {
    mocked.setUserBlocked.mockResolvedValue(fail("not_found"));
    await expect(runChange(blockUserChange, { targetUserId: TARGET, blocked: true }, clientWithAnswers())).resolves.toEqual({
      ok: false,
      reason: "service says not_found",
    });
  });
});
