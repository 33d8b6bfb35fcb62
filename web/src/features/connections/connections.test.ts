import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Failure, Result } from "../../api/client";
import * as api from "../../api/endpoints";
import { useUIStore } from "../../components/ui-store";
import { queryClient } from "../../query/client";
import { resetNotificationPermission } from "../../desktop/plugins";
import { installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { connectDiscord, connectSpotify } from "./flows";
import { connectionFailure, disconnectFailure, discordFlashMessage, sharingFailure } from "./messages";
import { formatPreviewTime, previewArtwork, previewTimes } from "./preview";
import { codeChallengeFor, createCodeVerifier, VERIFIER_ALPHABET } from "./proof-key";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  startDiscordConnect: vi.fn(),
  completeDiscordConnect: vi.fn(),
  startSpotifyConnect: vi.fn(),
  completeSpotifyConnect: vi.fn(),
}));

describe("proof key", () => {
  it("skips bytes of 198 and above and keeps 64 characters of the alphabet", () => {
    // The first batch is all discarded bytes but one; the rest come from later batches.
    let call = 0;
    const verifier = createCodeVerifier((bytes) => {
      call += 1;
      bytes.fill(call === 1 ? 198 : call === 2 ? 255 : 0);
      if (call === 1) bytes[5] = 197; // 197 mod 66 = 65, the last character
      if (call >= 3) bytes.forEach((_, i) => (bytes[i] = i));
    });
    expect(verifier).toHaveLength(64);
    expect(verifier[0]).toBe("~");
    expect(verifier.slice(1)).toBe(VERIFIER_ALPHABET.slice(0, 63));
    expect(call).toBe(3);
  });

  it("draws from the page's random source by default", () => {
    const verifier = createCodeVerifier();
    expect(verifier).toMatch(/^[A-Za-z0-9\-._~]{64}$/);
  });

  it("hashes the verifier as RFC 7636 shows", async () => {
    expect(await codeChallengeFor("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")).toBe(
      "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM",
    );
    expect(await codeChallengeFor(createCodeVerifier())).toMatch(/^[A-Za-z0-9_-]{43}$/);
  });
});

describe("message tables", () => {
  it.each([
    [connectionFailure, "denied", "The connection was cancelled."],
    [connectionFailure, "account_not_allowed", "Spotify hasn't enabled Quorvane for this Spotify account yet."],
    [connectionFailure, "provider_unavailable", "We could not finish the connection. Try again shortly."],
    [connectionFailure, "toString", "We could not finish the connection. Try again shortly."],
    [discordFlashMessage, "denied", "Discord connection was cancelled."],
    [discordFlashMessage, "authorization_expired", "We couldn't connect Discord. Try again shortly."],
    [sharingFailure, "rate_limited", "You're changing this too quickly. Try again in a moment."],
    [sharingFailure, "unauthenticated", "Your session expired. Sign in again to change Discord sharing."],
    [sharingFailure, null, "We couldn't update Discord sharing. Try again."],
    [disconnectFailure, "unauthenticated", "Your session expired. Sign in again to disconnect Discord."],
    [disconnectFailure, "not_connected", "We couldn't disconnect Discord. Try again."],
  ] as const)("%o(%s)", (table, reason, message) => {
    expect(table(reason as string)).toBe(message);
  });
});

describe("preview rules", () => {
  it.each([
    [0, "00:00"],
    [187_000, "03:07"],
    [59_999, "00:59"],
    [6_000_000, "100:00"],
    [-5_000, "00:00"],
  ])("time %i ms reads %s", (ms, text) => {
    expect(formatPreviewTime(ms)).toBe(text);
  });

  it.each([
    // progress, player duration, track duration -> duration, elapsed
    [50_000, 200_000, 180_000, 200_000, 50_000],
    [250_000, 0, 180_000, 180_000, 180_000],
    [-10, 200_000, 0, 200_000, 0],
    [75_000, 0, 0, 0, 75_000],
  ])("progress %i with durations %i/%i", (progress, player, track, duration, elapsed) => {
    expect(previewTimes(progress, player, track)).toEqual({ duration, elapsed });
  });

  it.each([
    [null, null],
    ["", null],
    ["/marketing/cover.png", null],
    ["https://cdn.example/quorvane-LOCKUP.png", null],
    ["https://cdn.example/Default_cover.jpg", null],
    ["http://cdn.example/a/300x300.jpg", "http://cdn.example/a/500x500.jpg"],
    ["http://cdn.example/a/150x150-b/60x60.jpg", "http://cdn.example/a/500x500-b/60x60.jpg"],
    ["http://cdn.example/a/300x200.jpg", "http://cdn.example/a/300x200.jpg"],
    ["http://cdn.example/a/1300x300.jpg", "http://cdn.example/a/1300x300.jpg"],
    ["http://cdn.example/a/300x300bb.jpg", "http://cdn.example/a/300x300bb.jpg"],
  ])("artwork %s", (source, expected) => {
    expect(previewArtwork(source)).toBe(expected);
  });

  it("sends allowed artwork hosts through the image proxy", () => {
    expect(previewArtwork("https://i.scdn.co/image/abc_300x300.jpg")).toMatch(/\/api\/image\/.+\.webp\?w=256$/);
  });
});

// ---------------------------------------------------------------------------
// The two flows, driven by the callback they receive.

const EVENT = "quorvane://connect-callback";
const ok = <T>(value: T): Result<T> => ({ ok: true, value });
const refused = (code: string, reason?: string): Result<never> => ({
  ok: false,
  failure: { code, message: "no", httpStatus: 400, retryAfterSeconds: null, details: reason ? { reason } : undefined } as Failure,
});

let bridge: FakeBridge;
beforeEach(() => {
  bridge = installFakeBridge();
  bridge.on("plugin:notification|is_permission_granted", () => true);
  resetNotificationPermission();
  useUIStore.setState({ toast: null });
  vi.mocked(api.startDiscordConnect).mockResolvedValue(ok({ authorizeUrl: "https://discord.com/oauth2/authorize?s=1", state: "S1" }));
  vi.mocked(api.startSpotifyConnect).mockResolvedValue(ok({ authorizeUrl: "https://accounts.spotify.com/authorize", state: "S1" }));
  vi.mocked(api.completeDiscordConnect).mockResolvedValue(ok({ connected: true as const }));
  vi.mocked(api.completeSpotifyConnect).mockResolvedValue(ok({ connected: true as const }));
});
afterEach(() => {
  bridge.uninstall();
  vi.useRealTimers();
  vi.clearAllMocks();
});

type Provider = "discord" | "spotify";
const connect = { discord: connectDiscord, spotify: connectSpotify };
const complete = { discord: api.completeDiscordConnect, spotify: api.completeSpotifyConnect };
const notice = { discord: "Discord connected", spotify: "Spotify connected" };

// A connection settles the answers that show it, and nothing else.
const cachedKeys = [["account", "discord"], ["import"], ["me"], ["home"], ["library"]] as const;
const settled = { discord: ["account/discord", "me"], spotify: ["import", "me"] };
const staleKeys = () => cachedKeys.filter((key) => queryClient.getQueryState(key)?.isInvalidated).map((key) => key.join("/"));

async function untilOpened() {
  await vi.waitFor(() => expect(bridge.commands()).toContain("plugin:opener|open_url"), { timeout: 10_000 });
}

describe.each(["discord", "spotify"] as Provider[])("%s flow", (provider) => {
  const errorKey = `${provider}_error`;
  const other: Provider = provider === "discord" ? "spotify" : "discord";

  it.each([
    // query, outcome, toast
    [[["state", "S1"], ["handoff", "H"]], "connected", null],
    [[["state", "S1"], [errorKey, "denied"]], "failed", "The connection was cancelled."],
    [[["state", "S1"], [errorKey, "provider_unavailable"]], "failed", "We could not finish the connection. Try again shortly."],
    [[["state", "S1"]], "failed", "That connection expired. Start again from here."],
    [[["state", "OTHER"], ["handoff", "H"]], "failed", "That connection expired. Start again from here."],
    [[["handoff", "H"]], "failed", "That connection expired. Start again from here."],
    [
      [["state", "OTHER"], [errorKey, "denied"]],
      "failed",
      // Discord checks the state first, Spotify the error.
      provider === "discord" ? "That connection expired. Start again from here." : "The connection was cancelled.",
    ],
  ] as const)("callback %j ends %s", async (query, kind, toast) => {
    queryClient.clear();
    for (const key of cachedKeys) queryClient.setQueryData(key, { cached: true });
    const outcome = connect[provider]();
    await untilOpened();
    // Listening had begun before the browser was opened.
    expect(bridge.listenerCount(EVENT)).toBe(1);
    bridge.emit(EVENT, { provider: other, query: [["state", "S1"], ["handoff", "H"]] });
    bridge.emit(EVENT, { provider, query });
    expect((await outcome).kind).toBe(kind);
    expect(useUIStore.getState().toast?.message ?? null).toBe(toast);
    expect(bridge.listenerCount(EVENT)).toBe(0);
    const notified = () => bridge.calls.filter((c) => c.command === "plugin:notification|notify");
    if (kind === "connected") {
      expect(complete[provider]).toHaveBeenCalledWith("H", expect.stringMatching(/^[A-Za-z0-9\-._~]{64}$/));
      expect(staleKeys()).toEqual(settled[provider]);
      await vi.waitFor(() => expect(notified()).toHaveLength(1));
      expect(notified()[0]!.args).toMatchObject({ options: { title: notice[provider] } });
    } else {
      expect(complete[provider]).not.toHaveBeenCalled();
      expect(staleKeys()).toEqual([]);
      expect(notified()).toEqual([]);
    }
  });

  it("sends the challenge of the verifier it completes with", async () => {
    const start = provider === "discord" ? api.startDiscordConnect : api.startSpotifyConnect;
    const outcome = connect[provider]();
    await untilOpened();
    bridge.emit(EVENT, { provider, query: [["state", "S1"], ["handoff", "H"]] });
    await outcome;
    const verifier = vi.mocked(complete[provider]).mock.calls[0]![1];
    expect(vi.mocked(start).mock.calls[0]![0]).toBe(await codeChallengeFor(verifier));
  });

  it("a refused start or completion shows the reason, details first", async () => {
    const start = provider === "discord" ? api.startDiscordConnect : api.startSpotifyConnect;
    vi.mocked(start).mockResolvedValueOnce(refused("bad_request", "not_configured"));
    expect(await connect[provider]()).toEqual({ kind: "failed", message: "That connection isn't available right now." });
    expect(bridge.commands()).not.toContain("plugin:opener|open_url");

    vi.mocked(complete[provider]).mockResolvedValueOnce(refused("rate_limited"));
    const outcome = connect[provider]();
    await untilOpened();
    bridge.emit(EVENT, { provider, query: [["state", "S1"], ["handoff", "H"]] });
    expect(await outcome).toEqual({ kind: "failed", message: "Too many connection attempts. Wait a few minutes and try again." });
  });

  it("nothing for 300 s ends silently", async () => {
    vi.useFakeTimers();
    const outcome = connect[provider]();
    await vi.waitFor(() => expect(bridge.commands()).toContain("plugin:opener|open_url"), { timeout: 10_000 });
    await vi.advanceTimersByTimeAsync(300_000);
    expect(await outcome).toEqual({ kind: "cancelled" });
    expect(useUIStore.getState().toast).toBeNull();
    expect(bridge.listenerCount(EVENT)).toBe(0);
  });

  it("a browser that cannot be opened shows the fallback and stops listening", async () => {
    bridge.on("plugin:opener|open_url", ({ url }) => {
      throw `Not allowed to open url ${String(url)}`;
    });
    const outcome = await connect[provider]();
    const fallback = provider === "discord" ? "We couldn't connect Discord. Try again shortly." : "We couldn't connect Spotify. Try again shortly.";
    expect(outcome).toEqual({ kind: "failed", message: fallback });
    expect(useUIStore.getState().toast).toMatchObject({ message: fallback, variant: "error" });
    expect(bridge.listenerCount(EVENT)).toBe(0);
  });
});
