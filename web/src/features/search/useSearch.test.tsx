import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Result } from "../../api/client";
import type { SearchResponse } from "../../api/contracts";
import { renderHookWithProviders } from "../../test/render";

const fetchSearchSuggestions = vi.fn<(q: string) => Promise<Result<SearchResponse>>>();
vi.mock("../../api/endpoints", () => ({ fetchSearchSuggestions: (q: string) => fetchSearchSuggestions(q) }));

const { resetSearchCache, searchWithCache } = await import("./cache");
const { useSearch, UNAVAILABLE_MESSAGE } = await import("./useSearch");

const answer: SearchResponse = {
  query: "tone",
  topResult: null,
  tracks: [],
  artists: [],
  albums: [],
  playlists: [],
  degradedProviders: [],
  cached: false,
};
const failure: Result<SearchResponse> = {
  ok: false,
  failure: { code: "http_error", message: "x", httpStatus: 503, retryAfterSeconds: null },
};

type Step = "wait 250 ms" | "wait 60 s" | "answer" | "fail" | "render again" | "searched again elsewhere";

describe("useSearch", () => {
  let pending: ((value: Result<SearchResponse>) => void)[] = [];
  beforeEach(() => {
    vi.useFakeTimers();
    resetSearchCache(() => Date.now());
    pending = [];
    fetchSearchSuggestions.mockReset();
    fetchSearchSuggestions.mockImplementation(() => new Promise((resolve) => pending.push(resolve)));
  });
  afterEach(() => {
    vi.useRealTimers();
    resetSearchCache();
  });

  it.each<{ name: string; cached: boolean; steps: Step[]; statuses: string[]; requests: number }>([
    {
      name: "a new text waits, loads, then shows its answer",
      cached: false,
      steps: ["wait 250 ms", "answer"],
      statuses: ["debouncing", "loading", "ready"],
      requests: 1,
    },
    {
      name: "a failed search says so",
      cached: false,
      steps: ["wait 250 ms", "fail"],
      statuses: ["debouncing", "loading", "error"],
      requests: 1,
    },
    {
      name: "a failed text searched again elsewhere (the title bar's submit) shows that answer",
      cached: false,
      steps: ["wait 250 ms", "fail", "searched again elsewhere", "answer"],
      statuses: ["debouncing", "loading", "error", "error", "ready"],
      requests: 2,
    },
    {
      name: "a cached text is ready at once and asks nothing",
      cached: true,
      steps: ["wait 250 ms", "render again"],
      statuses: ["ready", "ready", "ready"],
      requests: 0,
    },
    {
      name: "a cached text shown again after its answer expired searches again",
      cached: true,
      steps: ["wait 60 s", "render again", "wait 250 ms", "answer"],
      statuses: ["ready", "ready", "debouncing", "loading", "ready"],
      requests: 1,
    },
  ])("$name", async ({ cached, steps, statuses, requests }) => {
    if (cached) {
      const first = searchWithCache("tone");
      pending.shift()!({ ok: true, value: answer });
      await first;
      fetchSearchSuggestions.mockClear();
    }
    const { result, rerender } = renderHookWithProviders(({ text }: { text: string }) => useSearch(text), {
      initialProps: { text: "tone" },
    });
    const seen = [result.current.status];
    for (const step of steps) {
      await act(async () => {
        if (step === "wait 250 ms") await vi.advanceTimersByTimeAsync(250);
        else if (step === "wait 60 s") await vi.advanceTimersByTimeAsync(60_000);
        else if (step === "answer") pending.shift()!({ ok: true, value: answer });
        else if (step === "fail") pending.shift()!(failure);
        else if (step === "searched again elsewhere") void searchWithCache("Tone ").catch(() => {});
        else rerender({ text: "tone" });
      });
      seen.push(result.current.status);
    }
    expect(seen).toEqual(statuses);
    expect(fetchSearchSuggestions).toHaveBeenCalledTimes(requests);
    if (statuses.at(-1) === "error") expect(result.current.errorMessage).toBe(UNAVAILABLE_MESSAGE);
    if (statuses.at(-1) === "ready") expect(result.current.response).toEqual(answer);
  });
});
