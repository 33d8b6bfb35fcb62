// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { flushPromises, installFakeBridge, type FakeBridge } from "../../../test/fake-bridge";
import { leaveDesktopFullscreen } from "../../../desktop/window";
import { createPlayerStore, type PlayerStore } from "../store";
import { bindDesktopFullScreen } from "./binding";

let bridge: FakeBridge;
let store: PlayerStore;
let unbind: () => void;
const fullscreenRequests = () => bridge.calls.filter((c) => c.command === "window_set_fullscreen").map((c) => c.args.enter);

beforeEach(() => {
  bridge = installFakeBridge();
  store = createPlayerStore();
  unbind = bindDesktopFullScreen(store);
});
afterEach(() => {
  unbind();
  bridge.uninstall();
});

describe("the desktop's full-screen toggle", () => {
  it("opens the view and enters window fullscreen, then closes it and leaves", async () => {
    store.getState().toggleFullScreen();
    expect(store.getState().isFullScreen).toBe(true);
    await flushPromises();
    store.getState().toggleFullScreen();
    expect(store.getState().isFullScreen).toBe(false);
    await flushPromises();
    expect(fullscreenRequests()).toEqual([true, false]);
  });

  it("a failing window request changes nothing in the view", async () => {
    bridge.on("window_set_fullscreen", () => {
      throw "refused";
    });
    store.getState().toggleFullScreen();
    await flushPromises();
    expect(store.getState().isFullScreen).toBe(true);
  });

  it("leaving window fullscreen another way closes the view", async () => {
    store.getState().toggleFullScreen();
    await leaveDesktopFullscreen();
    expect(store.getState().isFullScreen).toBe(false);
  });

  it("unbinding puts the store's own operation back and detaches the view", async () => {
    const replaced = store.getState().toggleFullScreen;
    unbind();
    expect(store.getState().toggleFullScreen).not.toBe(replaced);
    store.setState({ isFullScreen: true });
    await leaveDesktopFullscreen();
    expect(store.getState().isFullScreen).toBe(true);
  });
});
