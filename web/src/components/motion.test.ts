import { describe, expect, it } from "vitest";
import { STILL_ATTRIBUTE, watchStillness, type MotionDocument, type MotionWindow } from "./motion";

type Step = "hide" | "show" | "blur" | "focus";

function fakes(visible: boolean, focused: boolean) {
  const attributes = new Set<string>();
  const listeners = new Map<string, Set<() => void>>();
  const on = (name: string, listener: () => void) => {
    if (!listeners.has(name)) listeners.set(name, new Set());
    listeners.get(name)!.add(listener);
  };
  const off = (name: string, listener: () => void) => listeners.get(name)?.delete(listener);
  const state = { visible, focused };
  const doc: MotionDocument = {
    get visibilityState() {
      return state.visible ? "visible" : "hidden";
    },
    documentElement: {
      toggleAttribute: (name, force) => {
        if (force) attributes.add(name);
        else attributes.delete(name);
        return force;
      },
    },
    hasFocus: () => state.focused,
    addEventListener: on,
    removeEventListener: off,
  };
  const win: MotionWindow = { addEventListener: on, removeEventListener: off };
  const fire = (name: string) => [...(listeners.get(name) ?? [])].forEach((listener) => listener());
  const step = (s: Step) => {
    if (s === "hide" || s === "show") {
      state.visible = s === "show";
      fire("visibilitychange");
    } else {
      state.focused = s === "focus";
      fire(s);
    }
  };
  return { doc, win, step, still: () => attributes.has(STILL_ATTRIBUTE), listenerCount: () => [...listeners.values()].reduce((n, set) => n + set.size, 0) };
}

describe("watchStillness", () => {
  it.each<[string, boolean, boolean, Step[], boolean]>([
    ["visible and focused", true, true, [], false],
    ["opened hidden", false, true, [], true],
    ["opened in the background", true, false, [], true],
    ["hidden", true, true, ["hide"], true],
    ["shown again", true, true, ["hide", "show"], false],
    ["another window focused", true, true, ["blur"], true],
    ["focused again", true, true, ["blur", "focus"], false],
    ["shown but still unfocused", true, true, ["blur", "hide", "show"], true],
    ["focused but still hidden", true, true, ["hide", "blur", "focus"], true],
  ])("%s", (_name, visible, focused, steps, still) => {
    const f = fakes(visible, focused);
    watchStillness(f.doc, f.win);
    steps.forEach(f.step);
    expect(f.still()).toBe(still);
  });

  it("lets the indicators move again and stops listening once undone", () => {
    const f = fakes(false, false);
    const undo = watchStillness(f.doc, f.win);
    undo();
    expect(f.still()).toBe(false);
    expect(f.listenerCount()).toBe(0);
    f.step("hide");
    expect(f.still()).toBe(false);
  });
});
