import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { renderHookWithProviders } from "../../test/render";
import { fakeTrack } from "../../test/fakes";

const fetchRecentlyPlayed = vi.hoisted(() => vi.fn());
vi.mock("../../api/endpoints", async (original) => ({ ...(await original<object>()), fetchRecentlyPlayed }));

const { playLoggedStore } = await import("../player");
const { greetingFor } = await import("./greeting");
const { nextRecentList, RECENT_REFRESH_DELAY_MS, useRecentlyPlayed } = await import("./recently-played");

const track = (id: string) => fakeTrack(id, 1);
const answer = (...ids: string[]) => ({ ok: true, value: { recentlyPlayed: ids.map(track) } });

describe("greeting", () => {
  it.each([
    [0, "Good night"],
    [4, "Good night"],
    [5, "Good morning"],
    [11, "Good morning"],
    [12, "Good afternoon"],
    [16, "Good afternoon"],
    [17, "Good evening"],
    [20, "Good evening"],
    [21, "Good night"],
    [23, "Good night"],
  ])("at %i h: %s", (hour, text) => {
    expect(greetingFor(hour)).toBe(text);
  });
});

describe("recently played", () => {
  it.each([
    ["a new list replaces the shown one", ["a"], ["b", "c"], ["b", "c"]],
    ["an empty list leaves a shown one", ["a"], [], ["a"]],
    ["an empty list stays empty", [], [], []],
    ["a failed read keeps what is shown", ["a"], null, ["a"]],
  ])("%s", (_name, shown, read, expected) => {
    const result = nextRecentList(shown.map(track), read === null ? null : read.map(track));
    expect(result.map((t) => t.title)).toEqual(expected);
  });

  beforeEach(() => {
    vi.useFakeTimers();
    fetchRecentlyPlayed.mockReset();
  });
  afterEach(() => vi.useRealTimers());

  const grow = () => act(() => playLoggedStore.getState().markPlayLogged());

  it("reads again 750 ms after the counter last grew; an overtaken read is dropped", async () => {
    const home = [track("h")];
    const { result } = renderHookWithProviders(() => useRecentlyPlayed(home));
    expect(result.current.map((t) => t.title)).toEqual(["h"]);
    grow();
    await act(() => vi.advanceTimersByTimeAsync(RECENT_REFRESH_DELAY_MS - 1));
    grow(); // a newer growth restarts the wait
    await act(() => vi.advanceTimersByTimeAsync(RECENT_REFRESH_DELAY_MS - 1));
    expect(fetchRecentlyPlayed).not.toHaveBeenCalled();

    let releaseFirst!: (value: unknown) => void;
    fetchRecentlyPlayed.mockReturnValueOnce(new Promise((resolve) => (releaseFirst = resolve)));
    fetchRecentlyPlayed.mockResolvedValueOnce(answer("second"));
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(fetchRecentlyPlayed).toHaveBeenCalledTimes(1);
    grow();
    await act(() => vi.advanceTimersByTimeAsync(RECENT_REFRESH_DELAY_MS));
    expect(fetchRecentlyPlayed).toHaveBeenCalledTimes(2);
    expect(result.current.map((t) => t.title)).toEqual(["second"]);
    await act(async () => releaseFirst(answer("first")));
    expect(result.current.map((t) => t.title)).toEqual(["second"]);
  });

  it("an empty answer leaves the grid as it was", async () => {
    fetchRecentlyPlayed.mockResolvedValue(answer());
    const home = [track("h")];
    const { result } = renderHookWithProviders(() => useRecentlyPlayed(home));
    grow();
    await act(() => vi.advanceTimersByTimeAsync(RECENT_REFRESH_DELAY_MS));
    expect(fetchRecentlyPlayed).toHaveBeenCalledTimes(1);
    expect(result.current.map((t) => t.title)).toEqual(["h"]);
  });
});
