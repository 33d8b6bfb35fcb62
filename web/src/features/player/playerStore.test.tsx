import { act } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { renderHookWithProviders } from "../../test/render";
import { playerStore, usePlayerStore, useShownProgress } from "./playerStore";
import { initialPlayerFields } from "./store";

describe("usePlayerStore", () => {
  afterEach(() => playerStore.setState(initialPlayerFields()));

  it("re-renders only when the selected slice changes", () => {
    let renders = 0;
    const { result } = renderHookWithProviders(() => {
      renders += 1;
      return usePlayerStore((state) => state.volume);
    });
    expect(result.current).toBe(0.8);
    const before = renders;
    act(() => playerStore.getState().toggleMute());
    expect(renders).toBe(before);
    act(() => playerStore.getState().setVolume(0.25));
    expect(result.current).toBe(0.25);
    expect(renders).toBe(before + 1);
  });
});

describe("useShownProgress", () => {
  let visibility = "visible";
  const setVisibility = (value: string) => {
    visibility = value;
    act(() => void document.dispatchEvent(new Event("visibilitychange")));
  };
  beforeEach(() => {
    visibility = "visible";
    Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });
  });
  afterEach(() => {
    Reflect.deleteProperty(document, "visibilityState");
    playerStore.setState(initialPlayerFields());
  });

  it("moves in whole seconds, stands still while the page is hidden, and is up to date once it is seen", () => {
    let renders = 0;
    const { result } = renderHookWithProviders(() => {
      renders += 1;
      return useShownProgress();
    });
    act(() => playerStore.setState({ progress: 1_250 }));
    act(() => playerStore.setState({ progress: 1_750 }));
    expect(result.current).toBe(1_000);
    setVisibility("hidden");
    const hiddenAt = renders;
    for (const progress of [2_250, 3_500, 9_000]) act(() => playerStore.setState({ progress }));
    expect(result.current).toBe(1_000);
    expect(renders).toBe(hiddenAt);
    setVisibility("visible");
    expect(result.current).toBe(9_000);
  });
});
