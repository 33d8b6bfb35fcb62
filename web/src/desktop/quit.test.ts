// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import { listenForBeforeQuit, QUIT_DELAY_MS, setQuitPause } from "./quit";

let bridge: FakeBridge;
beforeEach(() => {
  vi.useFakeTimers();
  bridge = installFakeBridge();
});
afterEach(() => {
  setQuitPause(null);
  bridge.uninstall();
  vi.useRealTimers();
});

describe("listenForBeforeQuit", () => {
  it("runs page-hide handlers and pauses at once, then asks to quit 1 s later", async () => {
    const order: string[] = [];
    const onPageHide = () => order.push("pagehide");
    window.addEventListener("pagehide", onPageHide);
    setQuitPause(() => order.push("pause"));
    const stop = listenForBeforeQuit();
    await flushPromises();
    bridge.emit("quorvane://before-quit", null);
    expect(order).toEqual(["pagehide", "pause"]);
    vi.advanceTimersByTime(QUIT_DELAY_MS - 1);
    expect(bridge.commands()).toEqual([]);
    vi.advanceTimersByTime(1);
    expect(bridge.commands()).toEqual(["app_quit"]);
    stop();
    window.removeEventListener("pagehide", onPageHide);
  });

  it("a failing quit command and a throwing pause stay silent", async () => {
    bridge.on("app_quit", () => {
      throw "gone";
    });
    setQuitPause(() => {
      throw new Error("no player");
    });
    const stop = listenForBeforeQuit();
    await flushPromises();
    bridge.emit("quorvane://before-quit", null);
    await vi.advanceTimersByTimeAsync(QUIT_DELAY_MS);
    expect(bridge.commands()).toEqual(["app_quit"]);
    stop();
  });

  it("after undoing, the event does nothing", async () => {
    const stop = listenForBeforeQuit();
    await flushPromises();
    stop();
    bridge.emit("quorvane://before-quit", null);
    vi.advanceTimersByTime(QUIT_DELAY_MS);
    expect(bridge.commands()).toEqual([]);
  });
});
