import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ImportJob } from "../../api/account-contracts";
import type { Result } from "../../api/client";
import * as api from "../../api/endpoints";
import { renderHookWithProviders } from "../../test/render";
import { MAX_POLL_FAILURES, POLL_INTERVAL_MS, useImportJob } from "./hooks";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  fetchImportJob: vi.fn(),
}));

const base: ImportJob = {
  id: "j1",
  spotifyPlaylistId: "p1",
  spotifyPlaylistName: "Mix",
  spotifyPlaylistImageUrl: null,
  targetPlaylistId: null,
  status: "running",
  totalTracks: 10,
  processedTracks: 1,
  matchedTracks: 1,
  unmatchedTracks: 0,
  failedTracks: 0,
  errorCode: null,
  createdAtIso: "2026-03-05T00:00:00Z",
  completedAtIso: null,
};
const answer = (job: Partial<ImportJob>): Result<{ job: ImportJob }> => ({ ok: true, value: { job: { ...base, ...job } } });
const broken: Result<never> = { ok: false, failure: { code: "network", message: "x", httpStatus: null, retryAfterSeconds: null } };

const tick = () => act(async () => vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS));

beforeEach(() => vi.useFakeTimers());
afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
});

describe("useImportJob", () => {
  it("polls every 2 s, shows each state and reports the finished job once", async () => {
    const fetchJob = vi.mocked(api.fetchImportJob);
    fetchJob.mockResolvedValueOnce(answer({ processedTracks: 5 })).mockResolvedValueOnce(answer({ status: "completed", processedTracks: 10 }));
    const onFinished = vi.fn();
    const { result, rerender } = renderHookWithProviders(({ job }) => useImportJob(job, onFinished), {
      initialProps: { job: base as ImportJob | null },
    });
    await act(async () => vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS - 1));
    expect(fetchJob).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTimeAsync(1));
    expect(result.current?.processedTracks).toBe(5);
    await tick();
    expect(result.current?.status).toBe("completed");
    expect(onFinished).toHaveBeenCalledTimes(1);
    await tick();
    expect(fetchJob).toHaveBeenCalledTimes(2);
    // The same finished job handed in again (a restart) is not reported twice.
    rerender({ job: { ...base, status: "completed" } });
    expect(onFinished).toHaveBeenCalledTimes(1);
    rerender({ job: null });
    expect(result.current).toBeNull();
  });

  it("stops after five failures in a row; a success in between resets the count", async () => {
    const fetchJob = vi.mocked(api.fetchImportJob);
    const outcomes = [broken, broken, broken, broken, answer({ processedTracks: 2 }), broken, broken, broken, broken, broken];
    for (const outcome of outcomes) fetchJob.mockResolvedValueOnce(outcome);
    const { result } = renderHookWithProviders(() => useImportJob(base, () => {}));
    for (let i = 0; i < outcomes.length + 3; i += 1) await tick();
    expect(fetchJob).toHaveBeenCalledTimes(4 + 1 + MAX_POLL_FAILURES);
    // The card keeps the last known state.
    expect(result.current?.processedTracks).toBe(2);
  });
});
