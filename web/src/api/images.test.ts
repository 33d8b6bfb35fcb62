// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { SERVICE_ORIGIN } from "../config";
import {
  ARTWORK_PLACEHOLDER,
  artworkImageProps,
  createConnectivityMonitor,
  decodeProxiedSource,
  imageUrl,
  installArtworkFallback,
  isProxiableArtwork,
  probeServiceHealth,
  replaceArtworkOverrides,
  resolveArtworkUrl,
  serviceUrl,
  setArtworkOverride,
} from "./images";

function base64Url(text: string): string {
  return Buffer.from(text, "utf8").toString("base64").replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

afterEach(() => {
  replaceArtworkOverrides([]);
  vi.useRealTimers();
});

describe("artwork URLs", () => {
  const spotify = "https://i.scdn.co/image/ab67616d0000b273?x=1&y=é";

  it("sends an allowed https source through the image proxy", () => {
    expect(imageUrl(spotify)).toBe(`${SERVICE_ORIGIN}/api/image/${base64Url(spotify)}.webp?w=256`);
    expect(imageUrl(spotify, 64)).toMatch(/\.webp\?w=64$/);
    expect(imageUrl("https://a1.mzstatic.com/x.jpg")).toContain("/api/image/");
  });

  it.each([
    ["plain http", "http://i.scdn.co/image/x"],
    ["a host that is not allowed", "https://i.ytimg.com/vi/x/hq.jpg"],
    ["a look-alike host", "https://evil-scdn.co/x"],
    ["a suffix without a dot", "https://notmzstatic.com/x"],
    ["a relative path", "/liked-songs.png"],
    ["empty text", ""],
  ])("leaves %s unchanged", (_name, source) => {
    expect(imageUrl(source)).toBe(source);
  });

  it("handles values that are not text", () => {
    expect(imageUrl(null)).toBeNull();
    expect(isProxiableArtwork(42)).toBe(false);
    expect(isProxiableArtwork("https://i.scdn.co/x", [])).toBe(false);
  });

  it("prefers the downloaded copy for every size of the same picture", () => {
    setArtworkOverride("https://c.saavncdn.com/a/b-500x500.jpg", "asset://localhost/offline/t.art");
    expect(resolveArtworkUrl("https://c.saavncdn.com/a/b-150x150.jpg")).toBe("asset://localhost/offline/t.art");
    expect(resolveArtworkUrl("https://c.saavncdn.com/a/b-50x50.jpg")).toBe("asset://localhost/offline/t.art");
    expect(resolveArtworkUrl("https://c.saavncdn.com/a/c-500x500.jpg")).toBe("https://c.saavncdn.com/a/c-500x500.jpg");
    replaceArtworkOverrides([]);
    expect(resolveArtworkUrl("https://c.saavncdn.com/a/b-150x150.jpg")).toBe("https://c.saavncdn.com/a/b-150x150.jpg");
  });

  it("marks non-proxied sources direct when rendered", () => {
    expect(artworkImageProps(spotify)).toEqual({ src: imageUrl(spotify) });
    expect(artworkImageProps("https://i.ytimg.com/x.jpg")).toEqual({ src: "https://i.ytimg.com/x.jpg", "data-artwork-fallback": "direct" });
    expect(artworkImageProps(null)).toEqual({ src: ARTWORK_PLACEHOLDER, "data-artwork-fallback": "placeholder" });
  });

  it("decodes proxy URLs back to https sources only", () => {
    expect(decodeProxiedSource(imageUrl(spotify) as string)).toBe(spotify);
    expect(decodeProxiedSource(`${SERVICE_ORIGIN}/api/image/${base64Url("http://x.example/a")}.webp`)).toBeNull();
    expect(decodeProxiedSource(`${SERVICE_ORIGIN}/api/image/%%%.webp`)).toBeNull();
  });

  it("builds service links", () => {
    expect(serviceUrl("/track/abc")).toBe(`${SERVICE_ORIGIN}/track/abc`);
  });

  it.each(["track/abc", ".evil.example/x", "@evil.example", ""])("refuses the path %j, which would leave the service's host", (path) => {
    expect(() => serviceUrl(path)).toThrow(/beginning with "\/"/);
  });
});

describe("artwork fallback chain", () => {
  function failingImage(src: string, attribute?: string): HTMLImageElement {
    const img = document.createElement("img");
    img.setAttribute("src", src);
    img.setAttribute("srcset", `${src} 2x`);
    if (attribute) img.setAttribute("data-artwork-fallback", attribute);
    document.body.append(img);
    return img;
  }

  function fail(img: HTMLImageElement): void {
    img.dispatchEvent(new Event("error"));
  }

  it("goes from the proxy to the source, then to the placeholder, then stops", () => {
    const undo = installArtworkFallback(document);
    const source = "https://i.scdn.co/image/abc";
    const img = failingImage(imageUrl(source) as string);
    fail(img);
    expect(img.getAttribute("src")).toBe(source);
    expect(img.getAttribute("data-artwork-fallback")).toBe("direct");
    expect(img.hasAttribute("srcset")).toBe(false);
    fail(img);
    expect(img.getAttribute("src")).toBe(ARTWORK_PLACEHOLDER);
    expect(img.getAttribute("data-artwork-fallback")).toBe("placeholder");
    const setter = vi.spyOn(img, "src", "set");
    fail(img);
    expect(setter).not.toHaveBeenCalled();
    undo();
  });

  it("sends a failing direct image to the placeholder and ignores unmarked images", () => {
    const undo = installArtworkFallback(document);
    const direct = failingImage("https://i.ytimg.com/x.jpg", "direct");
    fail(direct);
    expect(direct.getAttribute("src")).toBe(ARTWORK_PLACEHOLDER);
    const plain = failingImage("/liked-songs.png");
    fail(plain);
    expect(plain.getAttribute("src")).toBe("/liked-songs.png");
    undo();
    const after = failingImage("https://i.ytimg.com/y.jpg", "direct");
    fail(after);
    expect(after.getAttribute("src")).toBe("https://i.ytimg.com/y.jpg");
  });

  it("sends a proxy URL that does not decode to https straight to the placeholder", () => {
    const undo = installArtworkFallback(document);
    const img = failingImage(`${SERVICE_ORIGIN}/api/image/${base64Url("http://x.example/a")}.webp?w=1`);
    fail(img);
    expect(img.getAttribute("src")).toBe(ARTWORK_PLACEHOLDER);
    undo();
  });
});

describe("health probe", () => {
  const refused = () => Promise.reject(new TypeError("Load failed"));
  const answer = (status: number) => () => Promise.resolve(new Response(null, { status }));
  it.each([
    ["a readable answer", [answer(200)], true],
    ["a server error (the service is down, its host is not)", [answer(503)], "unwell"],
    ["a client error", [answer(404)], true],
    ["an answer it may not read, asked again unread", [refused, answer(200)], true],
    ["no answer either way", [refused, refused], false],
  ] as const)("%s", async (_name, answers, expected) => {
    const modes: string[] = [];
    const queue = [...answers];
    const fetchImpl = vi.fn((url: string, init: RequestInit) => {
      expect(url).toBe(`${SERVICE_ORIGIN}/api/v1/health`);
      modes.push(String(init.mode));
      return queue.shift()!();
    }) as unknown as typeof fetch;
    expect(await probeServiceHealth(fetchImpl)).toBe(expected);
    expect(modes).toEqual(["cors", "no-cors"].slice(0, answers.length));
  });

  it("gives up after 5 s without asking again", async () => {
    vi.useFakeTimers();
    const fetchImpl = vi.fn(
      (_url: string, init: RequestInit) =>
        new Promise<Response>((_resolve, reject) => init.signal?.addEventListener("abort", () => reject(new DOMException("", "AbortError")))),
    ) as unknown as typeof fetch;
    const probed = probeServiceHealth(fetchImpl);
    await vi.advanceTimersByTimeAsync(5_000);
    expect(await probed).toBe(false);
    expect(fetchImpl).toHaveBeenCalledTimes(1);
  });
});

describe("connectivity monitor", () => {
  function setup(results: (boolean | "unwell")[], initiallyOnline = true) {
    let time = 100_000;
    const probe = vi.fn(async () => results.shift() ?? false);
    let report!: (online: boolean) => void;
    const unwatch = vi.fn();
    const monitor = createConnectivityMonitor({
      probe,
      now: () => time,
      initiallyOnline,
      watchPlatform: (r) => {
        report = r;
        return unwatch;
      },
    });
    return { monitor, probe, report: (v: boolean) => report(v), advance: (ms: number) => (time += ms), unwatch };
  }

  it("probes once for two checks within 3 s of a success", async () => {
    const { monitor, probe, advance } = setup([true, true]);
    expect(await monitor.check()).toBe(true);
    advance(2_999);
    expect(await monitor.check()).toBe(true);
    expect(probe).toHaveBeenCalledTimes(1);
    advance(1);
    await monitor.check();
    expect(probe).toHaveBeenCalledTimes(2);
  });

  it("shares one probe among concurrent checks", async () => {
    const { monitor, probe } = setup([true]);
    const [a, b] = await Promise.all([monitor.check(), monitor.check()]);
    expect([a, b]).toEqual([true, true]);
    expect(probe).toHaveBeenCalledTimes(1);
  });

  it("answers false without probing while the platform is offline", async () => {
    const { monitor, probe, report } = setup([true]);
    const seen: boolean[] = [];
    monitor.subscribe((v) => seen.push(v));
    report(false);
    expect(await monitor.check()).toBe(false);
    expect(probe).not.toHaveBeenCalled();
    expect(monitor.isOnline()).toBe(false);
    expect(seen).toEqual([false]);
  });

  it("probes at once when the platform comes back, then backs off 3, 6, 12, 24, 30, 30 s", async () => {
    vi.useFakeTimers();
    const { monitor, probe, report } = setup([], false);
    report(false);
    report(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(probe).toHaveBeenCalledTimes(1);
    const delays = [3_000, 6_000, 12_000, 24_000, 30_000, 30_000];
    for (const [i, delay] of delays.entries()) {
      await vi.advanceTimersByTimeAsync(delay - 1);
      expect(probe).toHaveBeenCalledTimes(i + 1);
      await vi.advanceTimersByTimeAsync(1);
      expect(probe).toHaveBeenCalledTimes(i + 2);
    }
    monitor.stop();
    await vi.advanceTimersByTimeAsync(60_000);
    expect(probe).toHaveBeenCalledTimes(delays.length + 1);
  });

  it("resets the back-off after a success and notifies listeners of changes only", async () => {
    vi.useFakeTimers();
    const { monitor, probe } = setup([false, true, false]);
    const seen: boolean[] = [];
    monitor.subscribe((v) => seen.push(v));
    expect(await monitor.check()).toBe(false);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(probe).toHaveBeenCalledTimes(2);
    expect(monitor.isOnline()).toBe(true);
    await vi.advanceTimersByTimeAsync(100_000);
    expect(probe).toHaveBeenCalledTimes(2);
    expect(seen).toEqual([false, true]);
  });

  // A service that answers with server errors is reachable, but not back: it is probed on the back-off
  // until it answers well, and its listeners hear that, as they hear the network come back.
  it("probes a service that answers unwell on the back-off, and tells when it answers well", async () => {
    vi.useFakeTimers();
    const { monitor, probe } = setup(["unwell", "unwell", true]);
    const seen: boolean[] = [];
    monitor.subscribe((v) => seen.push(v));
    expect(await monitor.check()).toBe(true);
    expect(monitor.isOnline()).toBe(true);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(probe).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(5_999);
    expect(seen).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(probe).toHaveBeenCalledTimes(3);
    expect(seen).toEqual([true]);
    await vi.advanceTimersByTimeAsync(100_000);
    expect(probe).toHaveBeenCalledTimes(3);
  });

  it("probes a service reported down until it answers well; one down again within a minute is asked less often", async () => {
    vi.useFakeTimers();
    const { monitor, probe, advance } = setup([true, true, "unwell", true, true]);
    const seen: boolean[] = [];
    monitor.subscribe((v) => seen.push(v));
    await monitor.check();
    // Down though its health answered well: asked again 3 s later.
    monitor.reportServiceDown();
    monitor.reportServiceDown();
    await vi.advanceTimersByTimeAsync(3_000);
    expect(probe).toHaveBeenCalledTimes(2);
    expect(seen).toEqual([true]);
    // Down again at once: 6 s, then 12 s.
    monitor.reportServiceDown();
    await vi.advanceTimersByTimeAsync(6_000);
    expect(probe).toHaveBeenCalledTimes(3);
    await vi.advanceTimersByTimeAsync(12_000);
    expect(probe).toHaveBeenCalledTimes(4);
    expect(seen).toEqual([true, true]);
    // Down again more than a minute after it was back: 3 s again.
    advance(60_000);
    monitor.reportServiceDown();
    await vi.advanceTimersByTimeAsync(3_000);
    expect(probe).toHaveBeenCalledTimes(5);
    expect(seen).toEqual([true, true, true]);
  });

  it("counts a rejected probe as offline and stops watching when stopped", async () => {
    const probe = vi.fn(async () => {
      throw new Error("x");
    });
    const unwatch = vi.fn();
    const monitor = createConnectivityMonitor({ probe, watchPlatform: () => unwatch, retryDelaysMs: [] });
    expect(await monitor.check()).toBe(false);
    monitor.stop();
    expect(unwatch).toHaveBeenCalledTimes(1);
  });
});
