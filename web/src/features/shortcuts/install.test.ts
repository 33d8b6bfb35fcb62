// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { useMiniPlayer } from "../../desktop/mini-player";
import { syncDesktopFullscreen, type AppWindow } from "../../desktop/window";
import { installShortcuts } from "./install";
import { mountShortcutHelp, useShortcutHelp } from "./run";

afterEach(() => useMiniPlayer.setState({ active: false, busy: false }));

describe("Escape in a window the client knows as fullscreen", () => {
  // The mini player left fullscreen to make the window small; the full-screen player it came from is
  // out of sight under it, and Escape there must not close it (nor the fullscreen it goes back to).
  it.each([
    ["the full app", false, true],
    ["the mini player", true, false],
  ])("in %s (mini player %s) the handler takes it: %s", async (_, miniPlayer, taken) => {
    await syncDesktopFullscreen({ isFullscreen: () => Promise.resolve(true) } as AppWindow);
    useMiniPlayer.setState({ active: miniPlayer });
    const remove = installShortcuts(() => {});
    const event = new KeyboardEvent("keydown", { key: "Escape", cancelable: true });
    window.dispatchEvent(event);
    remove();
    expect(event.defaultPrevented).toBe(taken);
  });
});

describe("removing the handler (sign-out)", () => {
  // The help dialog's store outlives the signed-in frame: left open, it would show again at the next sign-in.
  it("closes the help dialog", () => {
    const unmountDialog = mountShortcutHelp();
    try {
      const remove = installShortcuts(() => {});
      window.dispatchEvent(new KeyboardEvent("keydown", { key: "/", ctrlKey: true, cancelable: true }));
      expect(useShortcutHelp.getState().open).toBe(true);
      remove();
      expect(useShortcutHelp.getState().open).toBe(false);
    } finally {
      unmountDialog();
    }
  });
});
