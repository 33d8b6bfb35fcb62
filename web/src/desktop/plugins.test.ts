import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { flushPromises, installFakeBridge, type FakeBridge } from "../test/fake-bridge";
import { listenForConnectCallbacks, notifyDesktop, resetNotificationPermission, waitForConnectCallback } from "./plugins";

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  resetNotificationPermission();
});
afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
});

const EVENT = "quorvane://connect-callback";

describe("waitForConnectCallback", () => {
  it("ignores other providers and resolves with the query in order, then stops listening", async () => {
    const wait = waitForConnectCallback("spotify");
    await wait.ready;
    expect(bridge.listenerCount(EVENT)).toBe(1);
    bridge.emit(EVENT, { provider: "discord", query: [["code", "nope"]] });
    bridge.emit(EVENT, { provider: "spotify", query: [["code", "abc"], ["state", "s1"], ["code", "second"]] });
    const params = await wait;
    expect(params?.toString()).toBe("code=abc&state=s1&code=second");
    expect(bridge.listenerCount(EVENT)).toBe(0);
  });

  it("resolves with null after 300 s and removes the listener", async () => {
    vi.useFakeTimers();
    const wait = waitForConnectCallback("discord");
    await wait.ready;
    await vi.advanceTimersByTimeAsync(299_999);
    bridge.emit(EVENT, { provider: "spotify", query: [] });
    await vi.advanceTimersByTimeAsync(1);
    expect(await wait).toBeNull();
    expect(bridge.listenerCount(EVENT)).toBe(0);
  });

  it("drops malformed query pairs", async () => {
    const wait = waitForConnectCallback("discord");
    await wait.ready;
    bridge.emit(EVENT, { provider: "discord", query: [["ok", "1"], ["bad"], "x", [1, 2]] });
    expect((await wait)?.toString()).toBe("ok=1");
  });
});

describe("notifyDesktop", () => {
  const shown = () => bridge.calls.filter((c) => c.command === "plugin:notification|notify");

  it("asks once per page and shows notifications when granted", async () => {
    bridge.on("plugin:notification|is_permission_granted", () => true);
    await notifyDesktop("Connected", "Discord is linked.");
    await notifyDesktop("Again", "x");
    expect(bridge.commands().filter((c) => c.endsWith("is_permission_granted"))).toHaveLength(1);
    expect(shown().map((c) => c.args)).toEqual([
      { options: { title: "Connected", body: "Discord is linked." } },
      { options: { title: "Again", body: "x" } },
    ]);
  });

  it.each([
    ["request answers denied", () => "denied"],
    [
      "request fails",
      () => {
        throw new Error("no");
      },
    ],
  ])("not granted and %s: nothing is shown", async (_, request) => {
    bridge.on("plugin:notification|is_permission_granted", () => {
      throw new Error("unknown");
    });
    bridge.on("plugin:notification|request_permission", request);
    await notifyDesktop("t", "b");
    expect(shown()).toEqual([]);
  });

  it("not granted but the request is granted: shown", async () => {
    bridge.on("plugin:notification|is_permission_granted", () => false);
    bridge.on("plugin:notification|request_permission", () => "granted");
    await notifyDesktop("t", "b");
    await flushPromises();
    expect(shown()).toHaveLength(1);
  });
});

describe("listenForConnectCallbacks", () => {
  it("hands over each callback until stopped, also when stopped before the registration settled", async () => {
    const heard: string[] = [];
    const stop = listenForConnectCallbacks((provider, query) => heard.push(`${provider}:${query.toString()}`));
    const early = listenForConnectCallbacks(() => heard.push("early"));
    early();
    await flushPromises();
    bridge.emit(EVENT, { provider: "spotify", query: [["spotify_error", "denied"]] });
    bridge.emit(EVENT, { provider: 7, query: [] });
    stop();
    bridge.emit(EVENT, { provider: "discord", query: [] });
    expect(heard).toEqual(["spotify:spotify_error=denied"]);
    expect(bridge.listenerCount(EVENT)).toBe(0);
  });
});
