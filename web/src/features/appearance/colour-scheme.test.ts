// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { isLightScheme, prefersLightScheme, watchColourScheme } from "./colour-scheme";

type Handler = (event: { event: string; payload: unknown }) => void;

afterEach(() => {
  delete (globalThis as { __SHELL_INTERNALS__?: unknown }).__SHELL_INTERNALS__;
  vi.unstubAllGlobals();
});

describe("the desktop's colour scheme", () => {
  it.each([
    [{ scheme: "light" }, true],
    [{ scheme: "dark" }, false],
    [{ scheme: "default" }, false],
    ["light", false],
    [null, false],
  ])("%j is light: %s", (answer, light) => {
    expect(isLightScheme(answer)).toBe(light);
  });

  it("asks the shell, follows its event, and stops when the last watcher leaves", async () => {
    const handlers = new Map<string, Handler>();
    const invoke = vi.fn(async () => ({ scheme: "light" }));
    (globalThis as { __SHELL_INTERNALS__?: unknown }).__SHELL_INTERNALS__ = {
      invoke,
      listen: async (event: string, handler: Handler) => {
        handlers.set(event, handler);
        return () => handlers.delete(event);
      },
      convertFileSrc: (p: string) => p,
    };
    const seen: boolean[] = [];
    const stop = watchColourScheme((light) => seen.push(light));
    await vi.waitFor(() => expect(prefersLightScheme()).toBe(true));
    expect(invoke).toHaveBeenCalledWith("window_color_scheme", {});
    handlers.get("quorvane://color-scheme")?.({ event: "quorvane://color-scheme", payload: { scheme: "dark" } });
    expect(seen).toEqual([true, false]);
    stop();
    expect(handlers.size).toBe(0);
  });

  it("treats a shell without the command as having no light preference", async () => {
    (globalThis as { __SHELL_INTERNALS__?: unknown }).__SHELL_INTERNALS__ = {
      invoke: async () => Promise.reject("unknown command"),
      listen: async () => () => {},
      convertFileSrc: (p: string) => p,
    };
    const stop = watchColourScheme(() => {});
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(prefersLightScheme()).toBe(false);
    stop();
  });

  it("uses the media query in a plain browser", () => {
    const listeners: (() => void)[] = [];
    const media = { matches: true, addEventListener: (_: string, l: () => void) => listeners.push(l), removeEventListener: vi.fn() };
    vi.stubGlobal("matchMedia", () => media);
    const seen: boolean[] = [];
    const stop = watchColourScheme((light) => seen.push(light));
    media.matches = false;
    listeners.forEach((l) => l());
    expect(seen).toEqual([true, false]);
    stop();
    expect(media.removeEventListener).toHaveBeenCalled();
  });
});
