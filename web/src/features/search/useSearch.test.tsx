import { focusManager, onlineManager } from "@tanstack/react-query";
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
/** An answer that does not fit: asking again cannot mend it. */
const malformed: Result<SearchResponse> = {
  ok: false,
  failure: { code: "invalid_response", message: "x", httpStatus: null, retryAfterSeconds: null },
};

type Step =
  | "wait 250 ms"
  | "wait 5 s"
  | "wait 10 s"
  | "wait 60 s"
  | "answer"
  | "fail"
  | "fail malformed"
  | "render again"
  | "searched again elsewhere"
  | "hide window"
  | "show window"
  | "go offline"
  | "come back online"
  | "close the list"
  | "open the list";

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
    focusManager.setFocused(undefined);
    onlineManager.setOnline(true);
  });

  it.each<{ name: string; cached?: boolean; steps: Step[]; statuses: string[]; requests: number }>([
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
    // A failure the service can mend recovers as every screen's reads do: after 5 s, then 10 s, ...
    {
      name: "a failed search asks again after the back-off and shows the answer once the service answers",
      steps: ["wait 250 ms", "fail", "wait 5 s", "wait 250 ms", "fail", "wait 5 s", "wait 5 s", "wait 250 ms", "answer"],
      statuses: ["debouncing", "loading", "error", "error", "error", "error", "error", "error", "error", "ready"],
      requests: 3,
    },
    {
      name: "a failed search does not ask while the window is hidden, and asks on the next step once shown",
      steps: ["wait 250 ms", "fail", "hide window", "wait 10 s", "show window", "wait 5 s", "wait 250 ms", "answer"],
      statuses: ["debouncing", "loading", "error", "error", "error", "error", "error", "error", "ready"],
      requests: 2,
    },
    {
      name: "a failed search asks at once when the connection comes back",
      steps: ["wait 250 ms", "fail", "go offline", "come back online", "wait 250 ms", "answer"],
      statuses: ["debouncing", "loading", "error", "error", "error", "error", "ready"],
      requests: 2,
    },
    {
      name: "a failed search whose list is closed waits, and asks at once when the list opens again",
      steps: ["wait 250 ms", "fail", "close the list", "wait 60 s", "open the list", "wait 250 ms", "answer"],
      statuses: ["debouncing", "loading", "error", "error", "error", "error", "error", "ready"],
      requests: 2,
    },
    {
      name: "a malformed answer is not asked for again by itself",
      steps: ["wait 250 ms", "fail malformed", "wait 60 s", "wait 60 s"],
      statuses: ["debouncing", "loading", "error", "error", "error"],
      requests: 1,
    },
  ])("$name", async ({ cached = false, steps, statuses, requests }) => {
    if (cached) {
      const first = searchWithCache("tone");
      pending.shift()!({ ok: true, value: answer });
      await first;
      fetchSearchSuggestions.mockClear();
    }
    const { result, rerender } = renderHookWithProviders(
      ({ text, shown }: { text: string; shown: boolean }) => useSearch(text, undefined, shown),
      { initialProps: { text: "tone", shown: true } },
    );
    const seen = [result.current.status];
    for (const step of steps) {
      await act(async () => {
        if (step === "wait 250 ms") await vi.advanceTimersByTimeAsync(250);
        else if (step === "wait 5 s") await vi.advanceTimersByTimeAsync(5_000);
        else if (step === "wait 10 s") await vi.advanceTimersByTimeAsync(10_000);
        else if (step === "wait 60 s") await vi.advanceTimersByTimeAsync(60_000);
        else if (step === "answer") pending.shift()!({ ok: true, value: answer });
        else if (step === "fail") pending.shift()!(failure);
        else if (step === "fail malformed") pending.shift()!(malformed);
        else if (step === "searched again elsewhere") void searchWithCache("Tone ").catch(() => {});
        else if (step === "hide window") focusManager.setFocused(false);
        else if (step === "show window") focusManager.setFocused(true);
        else if (step === "go offline") onlineManager.setOnline(false);
        else if (step === "come back online") onlineManager.setOnline(true);
        else rerender({ text: "tone", shown: step !== "close the list" });
      });
      seen.push(result.current.status);
    }
    expect(seen).toEqual(statuses);
    expect(fetchSearchSuggestions).toHaveBeenCalledTimes(requests);
    if (statuses.at(-1) === "error") expect(result.current.errorMessage).toBe(UNAVAILABLE_MESSAGE);
    if (statuses.at(-1) === "ready") expect(result.current.response).toEqual(answer);
  });
});
