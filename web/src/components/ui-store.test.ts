import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useUIStore } from "./ui-store";

const state = () => useUIStore.getState();

beforeEach(() => {
  vi.useFakeTimers();
  state().dismissToast();
  useUIStore.setState({ queuePanelOpen: false, nowPlayingPanelOpen: false });
});
afterEach(() => vi.useRealTimers());

describe("toasts", () => {
  it.each([
    ["success", 3_000],
    ["error", 5_000],
  ] as const)("a %s toast stays %i ms", (variant, duration) => {
    if (variant === "error") state().showError("Could not update Liked Songs.");
    else state().showToast("Link copied to clipboard");
    expect(state().toast?.variant).toBe(variant);
    vi.advanceTimersByTime(duration - 1);
    expect(state().toast).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(state().toast).toBeNull();
  });

  it("a second toast replaces the first and stays its own full duration", () => {
    state().showToast("one");
    const firstId = state().toast!.id;
    vi.advanceTimersByTime(2_500);
    state().showToast("two");
    expect(state().toast).toMatchObject({ id: firstId + 1, message: "two" });
    vi.advanceTimersByTime(2_999);
    expect(state().toast?.message).toBe("two");
    vi.advanceTimersByTime(1);
    expect(state().toast).toBeNull();
  });

  it("dismissing removes it at once and cancels the timer", () => {
    state().showError("bad");
    state().dismissToast();
    expect(state().toast).toBeNull();
    state().showToast("next");
    vi.advanceTimersByTime(2_000);
    expect(state().toast?.message).toBe("next");
  });
});

describe("holding a toast", () => {
  it.each([
    ["error", "stays while held, then its full time again", 5_000, true],
    ["success", "goes on time even while held", 3_000, false],
  ] as const)("a held %s toast %s", (variant, _what, duration, stays) => {
    state().showToast("message", variant);
    vi.advanceTimersByTime(duration - 100);
    state().holdToast();
    vi.advanceTimersByTime(60_000);
    expect(state().toast !== null).toBe(stays);
    if (!stays) return;
    state().releaseToast();
    vi.advanceTimersByTime(duration - 1);
    expect(state().toast).not.toBeNull();
    vi.advanceTimersByTime(1);
    expect(state().toast).toBeNull();
  });

  it("releasing twice does not shorten or lengthen the time", () => {
    state().showError("bad");
    state().holdToast();
    state().releaseToast();
    vi.advanceTimersByTime(2_000);
    state().releaseToast();
    vi.advanceTimersByTime(3_000);
    expect(state().toast).toBeNull();
  });
});

describe("side panels", () => {
  it("opening one closes the other", () => {
    state().toggleQueuePanel();
    expect(state()).toMatchObject({ queuePanelOpen: true, nowPlayingPanelOpen: false });
    state().toggleNowPlayingPanel();
    expect(state()).toMatchObject({ queuePanelOpen: false, nowPlayingPanelOpen: true });
    state().openQueuePanel();
    expect(state()).toMatchObject({ queuePanelOpen: true, nowPlayingPanelOpen: false });
    state().toggleQueuePanel();
    expect(state()).toMatchObject({ queuePanelOpen: false, nowPlayingPanelOpen: false });
  });
});
