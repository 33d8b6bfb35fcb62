// @vitest-environment jsdom
import { QueryClient } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  cachedSessionUser,
  clearStartupCache,
  hydrateStartupCache,
  persistStartupCache,
  readStartupCache,
  STARTUP_CACHE_MAX_AGE_MS,
} from "./startup-cache";

const KEY = "quorvane:startup-cache:v2";
const NOW = 1_700_000_000_000;
const me = {
  user: { id: "u1", email: "a@b.c", displayName: "A", handle: "a", avatarUrl: null, bannerUrl: null, role: "user", tier: "free" },
  preferences: null,
  onboardedAt: "2024-01-01T00:00:00.000Z",
};

function store(record: unknown) {
  localStorage.setItem(KEY, typeof record === "string" ? record : JSON.stringify(record));
}

beforeEach(() => localStorage.clear());

describe("reading the record", () => {
  it("removes the earlier format's key at the first read", () => {
    localStorage.setItem("quorvane:startup-cache:v1", "{}");
    expect(readStartupCache()).toBeNull();
    expect(localStorage.getItem("quorvane:startup-cache:v1")).toBeNull();
  });

  it.each([
    ["not JSON", "{"],
    ["an array", []],
    ["no user id", { entries: [] }],
    ["entries not a list", { userId: "u1", entries: {} }],
  ])("ignores a record that is %s", (_name, record) => {
    store(record);
    expect(readStartupCache()).toBeNull();
    expect(cachedSessionUser()).toBeNull();
  });

  it("answers the cached user only when the 'me' entry validates", () => {
    store({ userId: "u1", entries: [{ key: ["me"], data: me, updatedAt: NOW }] });
    expect(cachedSessionUser()).toEqual({
      id: "u1",
      email: "a@b.c",
      displayName: "A",
      handle: "a",
      avatarUrl: null,
      role: "user",
      tier: "free",
      onboardedAt: "2024-01-01T00:00:00.000Z",
    });
    store({ userId: "u1", entries: [{ key: ["me"], data: { user: { id: "u1" } }, updatedAt: NOW }] });
    expect(cachedSessionUser()).toBeNull();
  });
});

describe("hydrateStartupCache", () => {
  it("restores the user's fresh entries of the three keys only; 'me' counts as fresh", () => {
    store({
      userId: "u1",
      entries: [
        { key: ["me"], data: me, updatedAt: NOW - 1_000 },
        { key: ["home"], data: { h: 1 }, updatedAt: NOW - 60_000 },
        { key: ["discover"], data: { d: 1 }, updatedAt: NOW - STARTUP_CACHE_MAX_AGE_MS - 1 },
        { key: ["library"], data: { l: 1 }, updatedAt: NOW },
        null,
      ],
    });
    const client = new QueryClient();
    hydrateStartupCache(client, "u1", NOW);
    expect(client.getQueryData(["me"])).toEqual(me);
    expect(client.getQueryState(["me"])?.dataUpdatedAt).toBe(NOW);
    expect(client.getQueryData(["home"])).toEqual({ h: 1 });
    expect(client.getQueryState(["home"])?.dataUpdatedAt).toBe(NOW - 60_000);
    expect(client.getQueryData(["discover"])).toBeUndefined();
    expect(client.getQueryData(["library"])).toBeUndefined();
  });

  it("never replaces data the cache already holds", () => {
    store({ userId: "u1", entries: [{ key: ["home"], data: { old: true }, updatedAt: NOW }] });
    const client = new QueryClient();
    client.setQueryData(["home"], { fresh: true });
    hydrateStartupCache(client, "u1", NOW);
    expect(client.getQueryData(["home"])).toEqual({ fresh: true });
  });

  it("removes another user's record", () => {
    store({ userId: "u1", entries: [{ key: ["home"], data: {}, updatedAt: NOW }] });
    const client = new QueryClient();
    hydrateStartupCache(client, "u2", NOW);
    expect(client.getQueryData(["home"])).toBeUndefined();
    expect(localStorage.getItem(KEY)).toBeNull();
  });
});

describe("persistStartupCache", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it("joins fetches within a second into one write, 1 s after the first", async () => {
    const client = new QueryClient();
    const stop = persistStartupCache(client, () => "u1");
    const setItem = vi.spyOn(Storage.prototype, "setItem");
    await client.fetchQuery({ queryKey: ["home"], queryFn: async () => ({ h: 2 }) });
    await vi.advanceTimersByTimeAsync(300);
    await client.fetchQuery({ queryKey: ["discover"], queryFn: async () => ({ d: 2 }) });
    await client.fetchQuery({ queryKey: ["library"], queryFn: async () => ({ l: 2 }) });
    await vi.advanceTimersByTimeAsync(699);
    expect(setItem).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(setItem).toHaveBeenCalledTimes(1);
    const record = readStartupCache();
    expect(record?.userId).toBe("u1");
    expect(record?.entries.map((e) => e.key)).toEqual([["home"], ["discover"]]);
    setItem.mockRestore();
    stop();
  });

  it("writes nothing for data put in by hand, without a user, or after unsubscribing", async () => {
    const client = new QueryClient();
    let user: string | null = null;
    const stop = persistStartupCache(client, () => user);
    client.setQueryData(["me"], me);
    await vi.advanceTimersByTimeAsync(2_000);
    await client.fetchQuery({ queryKey: ["home"], queryFn: async () => ({}) });
    await vi.advanceTimersByTimeAsync(1_000);
    expect(localStorage.getItem(KEY)).toBeNull();
    user = "u1";
    await client.fetchQuery({ queryKey: ["discover"], queryFn: async () => ({}), staleTime: 0 });
    stop();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(localStorage.getItem(KEY)).toBeNull();
  });

  it("clearStartupCache removes the record", () => {
    store({ userId: "u1", entries: [] });
    clearStartupCache();
    expect(localStorage.getItem(KEY)).toBeNull();
  });
});
