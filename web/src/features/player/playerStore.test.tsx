import { act } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { renderHookWithProviders } from "../../test/render";
import { playerStore, usePlayerStore } from "./playerStore";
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
