// @vitest-environment jsdom
// (The query library runs no timers outside a window.)
import { QueryObserver } from "@tanstack/react-query";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { failure, MESSAGES, unwrapResult, type Failure } from "../api/client";
import { createQueryClient } from "./client";

const failed = (f: Failure) => () => unwrapResult({ ok: false, failure: f });
const timedOut = failure("network", MESSAGES.timedOut);
const lost = failure("network", MESSAGES.connectionLost);
const down = failure("http_error", "Request failed (503)", 503);
const busy = failure("rate_limited", "Slow down.", 429, 30);
const missing = failure("not_found", "Not found.", 404);

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Watches one query as a shown screen does: it fails with `f` until the service is back. */
function shown(f: Failure) {
  const client = createQueryClient();
  let calls = 0;
  let back = false;
  const read = async () => {
    calls += 1;
    return back ? "data" : failed(f)();
  };
  const observer = new QueryObserver(client, { queryKey: ["screen"], queryFn: read });
  const unsubscribe = observer.subscribe(() => {});
  return { observer, calls: () => calls, serviceBack: () => (back = true), unsubscribe };
}

describe("a failed read", () => {
  it.each([
    ["is tried once more after a lost connection", lost, 2],
    ["is not tried again after the time limit: one limit bounds a hung service", timedOut, 1],
  ])("%s", async (_, f, calls) => {
    const screen = shown(f);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(screen.observer.getCurrentResult().status).toBe("error");
    expect(screen.calls()).toBe(calls);
    screen.unsubscribe();
  });
});

describe("a shown screen in an error state", () => {
  it.each([
    { name: "asks again 5 s after a time-out", f: timedOut, after: 5_000 },
    { name: "asks again 5 s after a lost connection", f: lost, after: 5_000 },
    { name: "asks again 5 s after a service error", f: down, after: 5_000 },
    { name: "waits as long as the service asked", f: busy, after: 30_000 },
    { name: "never asks again for what is missing", f: missing, after: null },
  ])("$name, and shows the answer once it comes", async ({ f, after }) => {
    const screen = shown(f);
    await vi.advanceTimersByTimeAsync(1_500);
    expect(screen.observer.getCurrentResult().status).toBe("error");
    screen.serviceBack();
    const before = screen.calls();
    const waited = Date.now() - screen.observer.getCurrentResult().errorUpdatedAt;
    if (after === null) {
      await vi.advanceTimersByTimeAsync(300_000);
      expect(screen.calls()).toBe(before);
      expect(screen.observer.getCurrentResult().status).toBe("error");
    } else {
      await vi.advanceTimersByTimeAsync(after - waited - 1);
      expect(screen.calls()).toBe(before);
      await vi.advanceTimersByTimeAsync(1);
      expect(screen.calls()).toBe(before + 1);
      expect(screen.observer.getCurrentResult()).toMatchObject({ status: "success", data: "data" });
    }
    screen.unsubscribe();
  });

  it("backs off while the service stays away, at most a minute apart, and stops once nothing shows it", async () => {
    const screen = shown(timedOut);
    await vi.advanceTimersByTimeAsync(0);
    const times: number[] = [];
    let seen = screen.calls();
    for (let ms = 1_000; ms <= 200_000; ms += 1_000) {
      await vi.advanceTimersByTimeAsync(1_000);
      if (screen.calls() !== seen) {
        seen = screen.calls();
        times.push(ms);
      }
    }
    const gaps = times.map((t, i) => t - (times[i - 1] ?? 0));
    expect(gaps).toEqual([5_000, 10_000, 20_000, 40_000, 60_000, 60_000]);
    screen.unsubscribe();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(screen.calls()).toBe(seen);
  });
});
