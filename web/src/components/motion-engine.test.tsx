import { afterEach, describe, expect, it, vi } from "vitest";
import { render, waitFor } from "@testing-library/react";
import { domAnimation, LazyMotion, m } from "framer-motion";
import { useState } from "react";
import { keepMotionOffScriptAnimations } from "./motion";

// jsdom has no script animations: a stand-in `animate` records the elements it runs on and answers an
// animation that finishes at once, enough for Motion to take that road when it finds it.
function scriptAnimations() {
  const animated: Element[] = [];
  const animate = vi.fn(function (this: Element) {
    animated.push(this);
    const animation = {
      onfinish: null as null | (() => void),
      playState: "finished",
      currentTime: 0,
      startTime: 0,
      playbackRate: 1,
      effect: { getComputedTiming: () => ({ duration: 300 }), updateTiming: () => {} },
      finished: Promise.resolve(),
      cancel: () => {},
      finish: () => {},
      pause: () => {},
      play: () => {},
      commitStyles: () => {},
    };
    queueMicrotask(() => animation.onfinish?.());
    return animation;
  });
  Object.defineProperty(Element.prototype, "animate", { value: animate, configurable: true, writable: true });
  return { animate, animated };
}

afterEach(() => {
  for (const prototype of [Element.prototype, HTMLElement.prototype, SVGElement.prototype]) {
    delete (prototype as { animate?: unknown }).animate;
  }
});

function Fading() {
  const [shown, setShown] = useState(true);
  return (
    <LazyMotion features={domAnimation}>
      {shown && <m.div data-testid="screen" initial={{ opacity: 0 }} animate={{ opacity: 1 }} />}
      <button type="button" onClick={() => setShown(false)}>
        leave
      </button>
    </LazyMotion>
  );
}

describe("screens that fade in, and the engine's script animations", () => {
  // The first row is the page as it was: Motion handing the fade to the engine, which then keeps the
  // element after the screen is left. The second is the page as it starts now.
  it.each([
    { moved: false, handedToTheEngine: true },
    { moved: true, handedToTheEngine: false },
  ])("animate moved off Element: $moved", async ({ moved, handedToTheEngine }) => {
    const { animate, animated } = scriptAnimations();
    if (moved) expect(keepMotionOffScriptAnimations()).toBe(true);

    const view = render(<Fading />);
    const screen = view.getByTestId("screen");
    await waitFor(() => expect(screen.style.opacity).toBe("1"));
    view.getByRole("button", { name: "leave" }).click();
    await waitFor(() => expect(view.queryByTestId("screen")).toBeNull());

    expect(animated.includes(screen)).toBe(handedToTheEngine);
    // Whatever else calls it still can, on any HTML or SVG element.
    document.createElement("div").animate([{ opacity: 0 }, { opacity: 1 }], 10);
    document.createElementNS("http://www.w3.org/2000/svg", "circle").animate([{ opacity: 0 }], 10);
    expect(animate).toHaveBeenCalledTimes(animated.length);
    expect(animated.length).toBeGreaterThanOrEqual(2);
  });

  it("leaves a page without script animations as it is", () => {
    expect(keepMotionOffScriptAnimations()).toBe(false);
    expect("animate" in HTMLElement.prototype).toBe(false);
  });
});
