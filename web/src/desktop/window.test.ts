// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import {
  appWindow,
  attachFullScreenView,
  isDesktopFullscreen,
  leaveDesktopFullscreen,
  parseBodyColour,
  stepWindowSize,
  toggleDesktopFullscreen,
  watchWindowChrome,
} from "./window";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => {
  bridge.uninstall();
  attachFullScreenView(null);
  document.documentElement.removeAttribute("data-theme");
});

describe("parseBodyColour", () => {
  it.each([
    ["rgb(10, 20, 30)", [10, 20, 30]],
    ["  rgb(10,20,30) ", [10, 20, 30]],
    ["rgba(10, 20, 30, 1)", [10, 20, 30]],
    ["rgba(10, 20, 30, 0.5)", [0, 0, 0]],
    ["rgba(0, 0, 0, 0)", [0, 0, 0]],
    ["#121212", [0, 0, 0]],
    ["", [0, 0, 0]],
    ["rgb(300, 20, 30)", [255, 20, 30]],
  ])("%j -> %j", (text, expected) => {
    expect(parseBodyColour(text)).toEqual(expected);
  });
});

describe("watchWindowChrome", () => {
  it("reports at mount and after each theme change; undo stops it", async () => {
    document.body.style.backgroundColor = "rgb(18, 18, 18)";
    const stop = watchWindowChrome();
    document.documentElement.setAttribute("data-theme", "light");
    await flushPromises();
    document.documentElement.setAttribute("data-other", "x");
    await flushPromises();
    stop();
    document.documentElement.setAttribute("data-theme", "dark");
    await flushPromises();
    expect(bridge.calls).toEqual([
      { command: "window_chrome", args: { background: [18, 18, 18], dark: true } },
      { command: "window_chrome", args: { background: [18, 18, 18], dark: false } },
    ]);
  });
});

describe("window operations", () => {
  it("name the main window and the shell's commands", async () => {
    await appWindow.setSize({ type: "Logical", width: 420, height: 168 });
    await appWindow.toggleMaximize();
    expect(bridge.calls).toEqual([
      { command: "plugin:window|set_size", args: { label: "main", value: { type: "Logical", width: 420, height: 168 } } },
      { command: "plugin:window|toggle_maximize", args: { label: "main" } },
    ]);
  });
});

describe("stepWindowSize", () => {
  it.each([
    ["bigger", false, ["plugin:window|is_maximized", "plugin:window|maximize"]],
    ["bigger", true, ["plugin:window|is_maximized"]],
    ["smaller", true, ["plugin:window|is_maximized", "plugin:window|unmaximize"]],
    ["smaller", false, ["plugin:window|is_maximized", "plugin:window|minimize"]],
    ["smaller", "fails", ["plugin:window|is_maximized", "plugin:window|minimize"]],
  ] as const)("%s when maximised is %s", async (direction, maximized, expected) => {
    bridge.on("plugin:window|is_maximized", () => {
      if (maximized === "fails") throw new Error("no window");
      return maximized;
    });
    await stepWindowSize(direction);
    expect(bridge.commands()).toEqual(expected);
  });
});

describe("desktop fullscreen", () => {
  it("toggles by the window's answer, falling back to the last known state, and turns the player's view off", async () => {
    let fullscreen = false;
    bridge.on("plugin:window|is_fullscreen", () => fullscreen);
    bridge.on("window_set_fullscreen", (args) => {
      fullscreen = args.enter === true;
      return null;
    });
    await toggleDesktopFullscreen();
    expect(isDesktopFullscreen()).toBe(true);
    bridge.on("plugin:window|is_fullscreen", () => {
      throw new Error("cannot tell");
    });
    const view = { on: true, isOn: () => view.on, setOn: vi.fn((on: boolean) => (view.on = on)) };
    attachFullScreenView(view);
    await toggleDesktopFullscreen();
    expect(isDesktopFullscreen()).toBe(false);
    expect(view.setOn).toHaveBeenCalledWith(false);
    expect(bridge.calls.filter((c) => c.command === "window_set_fullscreen").map((c) => c.args)).toEqual([
      { enter: true },
      { enter: false },
    ]);
  });

  it("leaving ignores a failing command", async () => {
    bridge.on("window_set_fullscreen", () => {
      throw "nope";
    });
    await expect(leaveDesktopFullscreen()).resolves.toBeUndefined();
  });
});
