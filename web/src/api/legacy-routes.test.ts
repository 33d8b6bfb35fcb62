import { describe, expect, it, vi } from "vitest";
import { createLegacyFetch } from "./legacy-routes";
import { json, scriptedFetch, type Handler } from "../test/fakes";

const SERVICE = "https://svc.example";

function legacy(handler: Handler, token: string | null | Error = "tok") {
  const scripted = scriptedFetch(handler);
  const readToken = vi.fn(async () => {
    if (token instanceof Error) throw token;
    return token;
  });
  const fetchLegacy = createLegacyFetch({
    serviceOrigin: SERVICE,
    fetchImpl: scripted.fetch,
    readToken,
    clientVersion: "quorvane-desktop/1.13.1",
  });
  return { fetchLegacy, calls: scripted.calls, readToken };
}

describe("legacy routes", () => {
  it.each([
    ["/api/songs?ids=abc", `${SERVICE}/api/v1/songs?ids=abc`],
    ["/api/search?q=a%20b", `${SERVICE}/api/v1/search?q=a%20b`],
    ["/api/onboarding/artists?q=x", `${SERVICE}/api/v1/onboarding/artists?q=x`],
    ["/api/now-playing?drop=me", `${SERVICE}/api/v1/me/now-playing`],
    ["/api/lyrics?track=a%2Fb", `${SERVICE}/api/v1/tracks/a%2Fb/lyrics/lines`],
    ["/api/v1/library?x=1", `${SERVICE}/api/v1/library?x=1`],
  ])("sends %s to %s with the token and client header", async (input, target) => {
    const { fetchLegacy, calls } = legacy(() => json({ lines: [] }));
    await fetchLegacy(input, { headers: { "x-extra": "1" } });
    expect(calls[0]!.url).toBe(target);
    expect(calls[0]!.headers.get("authorization")).toBe("Bearer tok");
    expect(calls[0]!.headers.get("x-quorvane-client")).toBe("quorvane-desktop/1.13.1");
    expect(calls[0]!.headers.get("x-extra")).toBe("1");
  });

  it("refuses a path with no route without sending anything", async () => {
    const { fetchLegacy, calls } = legacy(() => json({}));
    await expect(fetchLegacy("/api/other")).rejects.toThrow('quorvane-desktop: no bearer route for "/api/other".');
    expect(calls).toHaveLength(0);
  });

  it.each(["/api/lyrics", "/api/lyrics?track=..", "/api/lyrics?track=."])(
    "refuses %s, whose path would name another address, without sending",
    async (input) => {
      const { fetchLegacy, calls } = legacy(() => json({}));
      await expect(fetchLegacy(input)).rejects.toThrow("That request was not valid.");
      expect(calls).toHaveLength(0);
    },
  );

  it.each(["/api/v1/auth/password/forgot", "/api/v1/auth/password/reset", "/api/v1/auth/oauth/providers"])(
    "sends %s without a token, signed in or not",
    async (path) => {
      const { fetchLegacy, calls, readToken } = legacy(() => json({}), "tok");
      await fetchLegacy(path, { method: "POST", body: "{}" });
      expect(calls[0]!.headers.has("authorization")).toBe(false);
      expect(readToken).not.toHaveBeenCalled();
    },
  );

  it("answers a synthetic 401 without sending when no token can be had", async () => {
    const { fetchLegacy, calls } = legacy(() => json({}), null);
    const response = await fetchLegacy("/api/songs?ids=1");
    expect(response.status).toBe(401);
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(await response.json()).toEqual({ error: { code: "unauthenticated", message: "Sign in to continue." } });
    expect(calls).toHaveLength(0);
  });

  it("lets a failing token lookup reach the caller", async () => {
    const { fetchLegacy } = legacy(() => json({}), new Error("bridge down"));
    await expect(fetchLegacy("/api/songs?ids=1")).rejects.toThrow("bridge down");
  });

  it.each<[string, Response, number, unknown]>([
    ["a synced answer", json({ synced: true, lines: [{ timeMs: 0, text: "la" }] }), 200, { ok: true, synced: true, lines: [{ timeMs: 0, text: "la" }] }],
    ["an answer without synced", json({ lines: [] }), 200, { ok: true, synced: false, lines: [] }],
    ["an answer without lines", json({ synced: true }), 200, { ok: false, reason: "not_found" }],
  ])("reshapes %s of the lyrics route", async (_name, answer, status, body) => {
    const { fetchLegacy } = legacy(() => answer);
    const response = await fetchLegacy("/api/lyrics?track=t1");
    expect(response.status).toBe(status);
    expect(response.headers.get("content-type")).toBe("application/json");
    expect(await response.json()).toEqual(body);
  });

  it("passes a lyrics 404 through untouched", async () => {
    const original = json({ error: { code: "not_found", message: "No lyrics." } }, 404);
    const { fetchLegacy } = legacy(() => original);
    expect(await fetchLegacy("/api/lyrics?track=t1")).toBe(original);
  });
});
