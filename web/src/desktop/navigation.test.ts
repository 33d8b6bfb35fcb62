import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import { followNavigationRequest, listenForNavigation } from "./navigation";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
});
afterEach(() => bridge.uninstall());

describe("followNavigationRequest", () => {
  const id200 = "a".repeat(200);
  it.each([
    ["/playlist/abc", true],
    ["/track/A-b_c.9", true],
    [`/album/${id200}`, true],
    [`/album/${id200}a`, false],
    ["/blend", true],
    ["/capsule", true],
    ["/import", true],
    ["/jam", false],
    ["/settings", false],
    ["//evil.example/x", false],
    ["/playlist/a/b", false],
    ["/playlist/", false],
    ["/playlist/a%2F", false],
    ["/playlist/abc?x=1", false],
    [null, false],
    [42, false],
  ])("%j followed: %s", (path, followed) => {
    const navigate = vi.fn();
    followNavigationRequest(path, navigate);
    expect(navigate).toHaveBeenCalledTimes(followed ? 1 : 0);
    if (followed) expect(navigate).toHaveBeenCalledWith(path);
  });
});

describe("listenForNavigation", () => {
  it("asks for the pending link only after listening, and handles events in arrival order", async () => {
    let answerReady!: (path: unknown) => void;
    bridge.on("deep_link_ready", () => new Promise((resolve) => (answerReady = resolve)));
    const navigate = vi.fn();
    const stop = listenForNavigation(navigate);
    await flushPromises();
    expect(bridge.listenerCount("quorvane://navigate")).toBe(1);
    expect(bridge.commands()).toEqual(["deep_link_ready"]);
    bridge.emit("quorvane://navigate", { path: "/album/one" });
    bridge.emit("quorvane://navigate", { path: "/settings" });
    bridge.emit("quorvane://navigate", { path: "/artist/two" });
    answerReady("/playlist/pending");
    await flushPromises();
    expect(navigate.mock.calls.map((c) => c[0])).toEqual(["/album/one", "/artist/two", "/playlist/pending"]);
    stop();
    expect(bridge.listenerCount("quorvane://navigate")).toBe(0);
  });

  it("ignores a null or invalid pending link and a failing ready call", async () => {
    for (const answer of [null, "/settings", () => Promise.reject(new Error("x"))]) {
      bridge.on("deep_link_ready", () => (typeof answer === "function" ? answer() : answer));
      const navigate = vi.fn();
      const stop = listenForNavigation(navigate);
      await flushPromises();
      expect(navigate).not.toHaveBeenCalled();
      stop();
    }
  });

  it("stopped before registration completes: unlistens and never asks for the pending link", async () => {
    const navigate = vi.fn();
    const stop = listenForNavigation(navigate);
    stop();
    await flushPromises();
    expect(bridge.listenerCount("quorvane://navigate")).toBe(0);
    expect(bridge.commands()).toEqual([]);
  });
});
