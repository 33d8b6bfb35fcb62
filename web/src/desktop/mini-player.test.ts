// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { enterMiniPlayer, exitMiniPlayer, toggleMiniPlayer, useMiniPlayer } from "./mini-player";
import type { AppWindow, Monitor } from "./window";

interface FakeWindowOptions {
  maximized?: boolean;
  fullscreen?: boolean;
  monitor?: Monitor | null;
  failOn?: string;
}

/** A window that records every operation in order. */
function fakeWindow(options: FakeWindowOptions = {}) {
  const log: string[] = [];
  const step = (name: string, detail?: unknown) => {
    log.push(detail === undefined ? name : `${name} ${JSON.stringify(detail)}`);
    if (options.failOn === name) return Promise.reject(new Error(`${name} failed`));
    return Promise.resolve();
  };
  const win: AppWindow = {
    minimize: () => step("minimize"),
    maximize: () => step("maximize"),
    unmaximize: () => step("unmaximize"),
    toggleMaximize: () => step("toggleMaximize"),
    close: () => step("close"),
    center: () => step("center"),
    setFocus: () => step("setFocus"),
    isMaximized: async () => options.maximized ?? false,
    isFullscreen: async () => options.fullscreen ?? false,
    outerSize: async () => ({ width: 2000, height: 1400 }),
    outerPosition: async () => ({ x: 40, y: 60 }),
    currentMonitor: async () =>
      options.monitor === undefined
        ? {
            name: "m",
            position: { x: 0, y: 0 },
            size: { width: 3840, height: 2160 },
            workArea: { position: { x: 0, y: 0 }, size: { width: 3840, height: 2100 } },
            scaleFactor: 2,
          }
        : options.monitor,
    setFullscreen: (value) => step("setFullscreen", value),
    setResizable: (value) => step("setResizable", value),
    setAlwaysOnTop: (value) => step("setAlwaysOnTop", value),
    setMinSize: (value) => step("setMinSize", value),
    setSize: (value) => step("setSize", value),
    setPosition: (value) => step("setPosition", value),
    onResized: async () => () => {},
  };
  return { win, log };
}

/** The exit's steps back to the fake window's saved size and position, then `restore`. */
const exitBackTo = (...restore: string[]) => [
  "setAlwaysOnTop false",
  "setResizable true",
  'setMinSize {"type":"Logical","width":940,"height":600}',
  'setSize {"type":"Physical","width":2000,"height":1400}',
  'setPosition {"type":"Physical","x":40,"y":60}',
  ...restore,
  "setFocus",
];

beforeEach(() => {
  sessionStorage.clear();
  useMiniPlayer.setState({ active: false, busy: false });
});
afterEach(() => useMiniPlayer.setState({ active: false, busy: false }));

describe("mini player", () => {
  it("enters from a maximised fullscreen window and comes back exactly as it was", async () => {
    const { win, log } = fakeWindow({ maximized: true, fullscreen: true });
    await enterMiniPlayer(win);
    expect(useMiniPlayer.getState()).toEqual({ active: true, busy: false });
    expect(log).toEqual([
      "setFullscreen false",
      "unmaximize",
      'setMinSize {"type":"Logical","width":320,"height":132}',
      'setSize {"type":"Logical","width":420,"height":168}',
      "setResizable false",
      "setAlwaysOnTop true",
      // work area 3840 x 2100 at scale 2: 1920 x 1050 logical, 24 px in from the corner
      'setPosition {"type":"Logical","x":1476,"y":858}',
    ]);
    log.length = 0;
    await exitMiniPlayer(win);
    expect(useMiniPlayer.getState()).toEqual({ active: false, busy: false });
    expect(log).toEqual(exitBackTo("maximize", "setFullscreen true"));
  });

  it("uses the monitor's whole area without a work area, and skips the move without a monitor", async () => {
    const noWorkArea = fakeWindow({
      monitor: { name: null, position: { x: 100, y: 0 }, size: { width: 1000, height: 800 }, scaleFactor: 1 },
    });
    await enterMiniPlayer(noWorkArea.win);
    expect(noWorkArea.log.at(-1)).toBe('setPosition {"type":"Logical","x":656,"y":608}');
    useMiniPlayer.setState({ active: false });
    const none = fakeWindow({ monitor: null });
    await enterMiniPlayer(none.win);
    expect(none.log.some((entry) => entry.startsWith("setPosition"))).toBe(false);
    expect(useMiniPlayer.getState().active).toBe(true);
  });

  it("two quick requests change the window once", async () => {
    const { win, log } = fakeWindow();
    await Promise.all([enterMiniPlayer(win), enterMiniPlayer(win), toggleMiniPlayer(win)]);
    expect(log.filter((entry) => entry.startsWith("setSize"))).toHaveLength(1);
    expect(useMiniPlayer.getState().active).toBe(true);
  });

  it("a failure half-way stops the sequence where it was and clears busy", async () => {
    const { win, log } = fakeWindow({ failOn: "setResizable" });
    await enterMiniPlayer(win);
    expect(useMiniPlayer.getState()).toEqual({ active: true, busy: false });
    expect(log.at(-1)).toBe("setResizable false");
    expect(log.some((entry) => entry.startsWith("setAlwaysOnTop"))).toBe(false);
  });

  it("a failing exit still returns to the full app state; without a saved record it centres a default size", async () => {
    const failing = fakeWindow({ failOn: "setAlwaysOnTop" });
    useMiniPlayer.setState({ active: true });
    await exitMiniPlayer(failing.win);
    expect(useMiniPlayer.getState()).toEqual({ active: false, busy: false });
    const plain = fakeWindow();
    useMiniPlayer.setState({ active: true });
    await exitMiniPlayer(plain.win);
    expect(plain.log.slice(3)).toEqual(['setSize {"type":"Logical","width":1280,"height":820}', "center", "setFocus"]);
  });

  it("exit while inactive does nothing", async () => {
    const { win, log } = fakeWindow();
    await exitMiniPlayer(win);
    expect(log).toEqual([]);
  });

  describe("after the page reloads", () => {
    /** The module as a freshly loaded page has it. */
    async function reloaded() {
      vi.resetModules();
      return import("./mini-player");
    }

    it("a page reloaded in the mini player stays in it and gives the window back as it was", async () => {
      const { win, log } = fakeWindow({ maximized: true });
      await enterMiniPlayer(win);
      const page = await reloaded();
      expect(page.useMiniPlayer.getState()).toEqual({ active: true, busy: false });
      log.length = 0;
      await page.toggleMiniPlayer(win);
      expect(log).toEqual(exitBackTo("maximize"));
      expect((await reloaded()).useMiniPlayer.getState().active).toBe(false);
    });

    it.each([
      ["nothing stored", null],
      ["a record that is not JSON", "{size"],
      ["a record of the wrong shape", JSON.stringify({ size: { width: "wide" } })],
    ])("starts as the full window with %s", async (_, stored) => {
      if (stored !== null) sessionStorage.setItem("quorvane:mini-player-window", stored);
      expect((await reloaded()).useMiniPlayer.getState().active).toBe(false);
    });
  });
});
