import { afterEach, describe, expect, it, vi } from "vitest";
import { buildApiUrl, createApiClient, parseRetryAfter, type Failure } from "./client";
import { record, text } from "./notation";
import { createDesktopFetch, serialiseFormBody } from "./transport";
import { fakeTokens, hangingFetch, json, scriptedFetch, type Handler } from "../test/fakes";

const Shape = record({ name: text() });
const BASE = "https://svc.example";

function client(handler: Handler, tokens = fakeTokens()) {
  const scripted = scriptedFetch(handler);
  const api = createApiClient({
    baseUrl: BASE,
    fetchImpl: scripted.fetch,
    tokens,
    clientVersion: "quorvane-desktop/1.13.1",
  });
  return { api, calls: scripted.calls, tokens };
}

function expectFailure(result: { ok: boolean; failure?: Failure }, expected: Partial<Failure>) {
  expect(result.ok).toBe(false);
  expect(result.failure).toMatchObject(expected);
}

afterEach(() => {
  vi.useRealTimers();
});

describe("request: failures the core produces", () => {
  it.each<[string, Handler, Partial<Failure>]>([
    [
      "a send that throws",
      () => Promise.reject(new TypeError("Failed to fetch")),
      { code: "network", message: "Connection lost. Check your network and try again.", httpStatus: null },
    ],
    [
      "a non-2xx without a service error body",
      () => new Response("<html>down</html>", { status: 503, headers: { "content-type": "text/html" } }),
      { code: "http_error", message: "Request failed (503)", httpStatus: 503, retryAfterSeconds: null },
    ],
    [
      "a non-2xx with a service error body",
      () => json({ error: { code: "not_found", message: "No such playlist.", details: { reason: "gone", n: 2 } } }, 404),
      {
        code: "not_found",
        message: "No such playlist.",
        httpStatus: 404,
        retryAfterSeconds: null,
        details: { reason: "gone", n: 2 },
      },
    ],
    [
      "a 2xx whose body is not JSON",
      () => new Response("not json", { status: 200 }),
      { code: "invalid_response", message: "Malformed response.", httpStatus: null },
    ],
    [
      "a 2xx missing a required field",
      () => json({ other: 1 }),
      { code: "contract_mismatch", message: "The server returned an unexpected shape.", httpStatus: null },
    ],
  ])("%s", async (_name, handler, expected) => {
    const { api } = client(handler);
    const result = await api.request({ path: "/api/v1/x", schema: Shape });
    expectFailure(result, expected);
  });

  it("keeps no details key when the service sent none", async () => {
    const { api } = client(() => json({ error: { code: "bad", message: "Bad." } }, 400));
    const result = await api.request({ path: "/api/v1/x", schema: Shape });
    expect(result.ok).toBe(false);
    if (!result.ok) expect("details" in result.failure).toBe(false);
  });

  it("reports a caller's cancellation as aborted", async () => {
    const { api } = client(hangingFetch());
    const controller = new AbortController();
    const pending = api.request({ path: "/api/v1/x", schema: Shape, signal: controller.signal });
    controller.abort();
    expectFailure(await pending, { code: "aborted", message: "Request cancelled.", httpStatus: null });
  });

  it("reports an already aborted signal as aborted without waiting", async () => {
    const { api } = client(hangingFetch());
    const controller = new AbortController();
    controller.abort();
    expectFailure(await api.request({ path: "/api/v1/x", signal: controller.signal }), { code: "aborted" });
  });

  it("times out after 20 s by default", async () => {
    vi.useFakeTimers();
    const { api } = client(hangingFetch());
    let settled = false;
    const pending = api.request({ path: "/api/v1/x", schema: Shape }).finally(() => {
      settled = true;
    });
    await vi.advanceTimersByTimeAsync(19_999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expectFailure(await pending, { code: "network", message: "Request timed out.", httpStatus: null });
  });

  it("honours a request's own time-out", async () => {
    vi.useFakeTimers();
    const { api } = client(hangingFetch());
    const pending = api.request({ path: "/api/v1/x", timeoutMs: 500 });
    await vi.advanceTimersByTimeAsync(500);
    expectFailure(await pending, { code: "network", message: "Request timed out." });
  });

  it.each<[string, number, Partial<Failure>]>([
    ["a 2xx body", 200, { code: "network", message: "Request timed out.", httpStatus: null }],
    ["an error body", 503, { code: "http_error", httpStatus: 503 }],
  ])("times out when %s stalls after the headers", async (_name, status, expected) => {
    vi.useFakeTimers();
    const { api } = client((sent) => {
      // Headers arrive at once; the body never ends until the request is aborted.
      const body = new ReadableStream<Uint8Array>({
        start(stream) {
          stream.enqueue(new TextEncoder().encode('{"na'));
          sent.signal?.addEventListener("abort", () => stream.error(new DOMException("aborted", "AbortError")));
        },
      });
      return new Response(body, { status, headers: { "content-type": "application/json" } });
    });
    let settled = false;
    const pending = api.request({ path: "/api/v1/x", schema: Shape, timeoutMs: 1_000 }).finally(() => {
      settled = true;
    });
    await vi.advanceTimersByTimeAsync(999);
    expect(settled).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expectFailure(await pending, expected);
  });

  it("stops the timer once the answer is read", async () => {
    vi.useFakeTimers();
    const { api } = client(() => json({ name: "x" }));
    expect((await api.request({ path: "/api/v1/x", schema: Shape })).ok).toBe(true);
    expect(vi.getTimerCount()).toBe(0);
  });

  it.each(["", ".", ".."])("refuses the path segment %j without sending", async (segment) => {
    const { api, calls } = client(() => json({ name: "x" }));
    const result = await api.request({ path: `/api/v1/playlists/${segment}`, schema: Shape });
    expectFailure(result, { code: "invalid_input", message: "That request was not valid.", httpStatus: null });
    expect(calls).toHaveLength(0);
  });

  it("refuses encoded dot segments and accepts dots inside a segment", async () => {
    const { api, calls } = client(() => json({ name: "x" }));
    expectFailure(await api.request({ path: "/api/v1/a/%2E%2e/b" }), { code: "invalid_input" });
    expect((await api.request({ path: "/api/v1/a/v1.2", schema: Shape })).ok).toBe(true);
    expect((await api.request({ path: "/api/v1/a/...", schema: Shape })).ok).toBe(true);
    expect(calls).toHaveLength(2);
  });
});

describe("request: answers", () => {
  it("validates and strips unknown keys", async () => {
    const { api } = client(() => json({ name: "Ana", extra: true }));
    const result = await api.request({ path: "/api/v1/x", schema: Shape });
    expect(result).toEqual({ ok: true, value: { name: "Ana" } });
  });

  it("succeeds on any 2xx without reading the body when no contract is given", async () => {
    let answer: Response | undefined;
    const { api } = client(() => {
      answer = new Response("not json at all", { status: 202 });
      return answer;
    });
    const result = await api.request({ path: "/api/v1/x", method: "POST" });
    expect(result).toEqual({ ok: true, value: undefined });
    expect(answer?.bodyUsed).toBe(false);
  });

  it("sends the headers, the JSON body and the query", async () => {
    const { api, calls } = client(() => json({ name: "x" }));
    await api.request({
      path: "api/v1/x",
      method: "PATCH",
      query: { a: 1, b: undefined, c: "two words", d: false },
      body: { z: 1 },
      schema: Shape,
    });
    const sent = calls[0]!;
    expect(sent.url).toBe(`${BASE}/api/v1/x?a=1&c=two+words&d=false`);
    expect(sent.method).toBe("PATCH");
    expect(sent.headers.get("accept")).toBe("application/json");
    expect(sent.headers.get("content-type")).toBe("application/json");
    expect(sent.headers.get("authorization")).toBe("Bearer t1");
    expect(sent.headers.get("x-quorvane-client")).toBe("quorvane-desktop/1.13.1");
    expect(sent.body).toBe('{"z":1}');
  });

  it("sends no content type without a body and no authorization without a token", async () => {
    const { api, calls } = client(() => json({ name: "x" }), fakeTokens(null));
    await api.request({ path: "/api/v1/x", schema: Shape });
    expect(calls[0]!.headers.has("content-type")).toBe(false);
    expect(calls[0]!.headers.has("authorization")).toBe(false);
  });

  it("never asks for a token for an unauthenticated request, nor refreshes on its 401", async () => {
    const tokens = fakeTokens();
    const { api, calls } = client(() => json({ error: { code: "unauthenticated", message: "No." } }, 401), tokens);
    const result = await api.request({ path: "/api/v1/x", authenticated: false, schema: Shape });
    expectFailure(result, { code: "unauthenticated", message: "No.", httpStatus: 401 });
    expect(tokens.getAccessToken).not.toHaveBeenCalled();
    expect(tokens.refresh).not.toHaveBeenCalled();
    expect(calls[0]!.headers.has("authorization")).toBe(false);
  });
});

describe("request: retry-after", () => {
  it.each<[string, Record<string, string>, unknown, number | null]>([
    ["the header when the body has none", { "retry-after": "120" }, { error: { code: "rate_limited", message: "Slow down." } }, 120],
    ["the body over the header", { "retry-after": "120" }, { error: { code: "rate_limited", message: "Slow down.", retryAfterSeconds: 30 } }, 30],
    ["null for a date", { "retry-after": "Wed, 21 Oct 2015 07:28:00 GMT" }, { error: { code: "rate_limited", message: "Slow down." } }, null],
    ["the header on an answer without an error body", { "retry-after": "7" }, "busy", 7],
  ])("uses %s", async (_name, headers, body, expected) => {
    const { api } = client(() => new Response(typeof body === "string" ? body : JSON.stringify(body), { status: 429, headers }));
    const result = await api.request({ path: "/api/v1/x", schema: Shape });
    expectFailure(result, { httpStatus: 429, retryAfterSeconds: expected });
  });

  it.each([
    [null, null],
    ["120", 120],
    [" 5", 5],
    ["15abc", 15],
    ["abc", null],
    ["-3", null],
  ] as const)("parseRetryAfter(%j) is %j", (header, expected) => {
    expect(parseRetryAfter(header)).toBe(expected);
  });
});

describe("request: 401, refresh and retry", () => {
  function authFlow(retryStatus: number | "throw" | "hang") {
    const tokens = fakeTokens("old");
    let releaseRefresh!: (outcome: { kind: "ok"; accessToken: string }) => void;
    tokens.refresh.mockImplementation(
      () =>
        new Promise((resolve) => {
          releaseRefresh = resolve;
        }),
    );
    const handler: Handler = (sent) => {
      if (sent.headers.get("authorization") === "Bearer old") return json({ error: { code: "unauthenticated", message: "x" } }, 401);
      if (retryStatus === "throw") return Promise.reject(new TypeError("Failed to fetch"));
      if (retryStatus === "hang") return hangingFetch()(sent);
      return retryStatus === 200 ? json({ name: sent.url }) : json({ error: { code: "unauthenticated", message: "x" } }, retryStatus);
    };
    const setup = client(handler, tokens);
    return { ...setup, release: (token = "new") => releaseRefresh({ kind: "ok", accessToken: token }) };
  }

  it("shares one refresh between two concurrent requests and retries each with the new token", async () => {
    const { api, calls, tokens, release } = authFlow(200);
    const first = api.request({ path: "/api/v1/a", schema: Shape });
    const second = api.request({ path: "/api/v1/b", schema: Shape });
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    await vi.waitFor(() => expect(tokens.refresh).toHaveBeenCalledTimes(1));
    release();
    expect(await first).toEqual({ ok: true, value: { name: `${BASE}/api/v1/a` } });
    expect(await second).toEqual({ ok: true, value: { name: `${BASE}/api/v1/b` } });
    expect(tokens.refresh).toHaveBeenCalledTimes(1);
    const retries = calls.slice(2);
    expect(retries.map((c) => c.headers.get("authorization"))).toEqual(["Bearer new", "Bearer new"]);
    expect(tokens.onAuthLost).not.toHaveBeenCalled();
  });

  it("starts a new refresh once the previous one has settled", async () => {
    const { api, tokens, release } = authFlow(200);
    const first = api.request({ path: "/api/v1/a", schema: Shape });
    await vi.waitFor(() => expect(tokens.refresh).toHaveBeenCalledTimes(1));
    release();
    await first;
    const second = api.request({ path: "/api/v1/b", schema: Shape });
    await vi.waitFor(() => expect(tokens.refresh).toHaveBeenCalledTimes(2));
    release();
    expect((await second).ok).toBe(true);
  });

  it.each(["the refresh finds no session", "the retry is answered 401 again"])(
    "keeps the result when the auth-lost handler throws and %s",
    async (when) => {
      const tokens = fakeTokens("old", async () =>
        when === "the refresh finds no session" ? { kind: "invalid" } : { kind: "ok", accessToken: "new" },
      );
      tokens.onAuthLost.mockImplementation(() => {
        throw new Error("router gone");
      });
      const { api } = client(() => json({ error: { code: "unauthenticated", message: "x" } }, 401), tokens);
      expectFailure(await api.request({ path: "/api/v1/x", schema: Shape }), {
        code: "unauthenticated",
        message: "Your session expired. Sign in again.",
        httpStatus: 401,
      });
      expect(tokens.onAuthLost).toHaveBeenCalledTimes(1);
    },
  );

  it("signs out when the retry is answered 401 again", async () => {
    const { api, tokens, release } = authFlow(401);
    const pending = api.request({ path: "/api/v1/a", schema: Shape });
    await vi.waitFor(() => expect(tokens.refresh).toHaveBeenCalled());
    release();
    expectFailure(await pending, { code: "unauthenticated", message: "Your session expired. Sign in again.", httpStatus: 401 });
    expect(tokens.onAuthLost).toHaveBeenCalledTimes(1);
  });

  it("reports a retry that cannot be sent", async () => {
    const { api, tokens, release } = authFlow("throw");
    const pending = api.request({ path: "/api/v1/a", schema: Shape });
    await vi.waitFor(() => expect(tokens.refresh).toHaveBeenCalled());
    release();
    expectFailure(await pending, { code: "network", message: "Connection lost. Try again.", httpStatus: null });
  });

  it("reports a retry cancelled by its caller as aborted", async () => {
    const { api, calls, tokens, release } = authFlow("hang");
    const controller = new AbortController();
    const pending = api.request({ path: "/api/v1/a", schema: Shape, signal: controller.signal });
    await vi.waitFor(() => expect(tokens.refresh).toHaveBeenCalled());
    release();
    await vi.waitFor(() => expect(calls).toHaveLength(2));
    controller.abort();
    expectFailure(await pending, { code: "aborted", message: "Request cancelled." });
  });

  it.each<[string, { kind: "invalid" } | { kind: "unavailable" } | "reject", Partial<Failure>, boolean]>([
    ["no valid session", { kind: "invalid" }, { code: "unauthenticated", message: "Your session expired. Sign in again.", httpStatus: 401 }, true],
    ["an unreachable service", { kind: "unavailable" }, { code: "network", message: "Could not reach Quorvane. Try again.", httpStatus: null }, false],
    ["a failing refresh", "reject", { code: "network", message: "Could not reach Quorvane. Try again.", httpStatus: null }, false],
  ])("handles a refresh that finds %s", async (_name, outcome, expected, signsOut) => {
    const tokens = fakeTokens("old", () => (outcome === "reject" ? Promise.reject(new Error("x")) : Promise.resolve(outcome)));
    const { api, calls } = client(() => json({ error: { code: "unauthenticated", message: "x" } }, 401), tokens);
    expectFailure(await api.request({ path: "/api/v1/a", schema: Shape }), expected);
    expect(tokens.onAuthLost).toHaveBeenCalledTimes(signsOut ? 1 : 0);
    expect(calls).toHaveLength(1);
  });
});

describe("desktop transport", () => {
  const SERVICE = "https://svc.example";

  function transport(handler: Handler) {
    const scripted = scriptedFetch(handler);
    const desktop = createDesktopFetch({ serviceOrigin: SERVICE, schemeOrigin: "api://localhost", fetchImpl: scripted.fetch });
    return { desktop, calls: scripted.calls };
  }

  it.each<[string, RequestInfo | URL, string]>([
    ["a text URL", `${SERVICE}/api/v1/me?x=1`, "api://localhost/api/v1/me?x=1"],
    ["a URL object", new URL(`${SERVICE}/api/v1/me`), "api://localhost/api/v1/me"],
    ["another origin", "https://other.example/api/v1/me", "https://other.example/api/v1/me"],
    ["the origin without a path", SERVICE, SERVICE],
    ["a look-alike origin", `${SERVICE}.evil.example/api`, `${SERVICE}.evil.example/api`],
  ])("rewrites %s", async (_name, input, expected) => {
    const { desktop, calls } = transport(() => json({}));
    await desktop(input);
    expect(calls[0]!.url).toBe(expected);
  });

  it("turns a marked transport error into a failed fetch, whatever the status", async () => {
    for (const status of [502, 200]) {
      const { desktop } = transport(() => json({}, status, { "x-quorvane-transport-error": "1" }));
      await expect(desktop(`${SERVICE}/api/v1/me`)).rejects.toThrow(new TypeError("Failed to fetch"));
    }
  });

  it("makes the core report a transport error as a lost connection", async () => {
    const { desktop } = transport(() => json({ error: { code: "bad_gateway", message: "x" } }, 502, { "x-quorvane-transport-error": "1" }));
    const api = createApiClient({ baseUrl: SERVICE, fetchImpl: desktop, tokens: fakeTokens() });
    expectFailure(await api.request({ path: "/api/v1/me" }), {
      code: "network",
      message: "Connection lost. Check your network and try again.",
      httpStatus: null,
    });
  });

  it("sends a multipart form as bytes with its boundary, never as JSON", async () => {
    const { desktop, calls } = transport(() => json({ url: null }));
    const api = createApiClient({ baseUrl: SERVICE, fetchImpl: desktop, tokens: fakeTokens() });
    const form = new FormData();
    form.append("file", new Blob([new Uint8Array([1, 2, 3])], { type: "image/png" }), "upload");
    form.append("crop", JSON.stringify({ x: 0, y: 0, width: 1, height: 1 }));
    const result = await api.request({ path: "/api/v1/media/avatar", method: "POST", body: form });
    expect(result.ok).toBe(true);
    const sent = calls[0]!;
    expect(sent.url).toBe("api://localhost/api/v1/media/avatar");
    expect(sent.headers.get("content-type")).toMatch(/^multipart\/form-data; ?boundary=/);
    expect(sent.body).toBeInstanceOf(ArrayBuffer);
    const textBody = new TextDecoder().decode(sent.body as ArrayBuffer);
    expect(textBody).toContain('name="file"; filename="upload"');
    expect(textBody).toContain('name="crop"');
    expect(sent.headers.get("authorization")).toBe("Bearer t1");
  });

  it("encodes the form itself, byte for byte, even where the engine cannot read a form holding a file", async () => {
    // WebKit: "Unable to read form data blob" for a form with a file read through Request or Response.
    const refuse = () => Promise.reject(new DOMException("Unable to read form data blob", "InvalidStateError"));
    vi.spyOn(Request.prototype, "arrayBuffer").mockImplementation(refuse);
    vi.spyOn(Response.prototype, "arrayBuffer").mockImplementation(refuse);
    try {
      const form = new FormData();
      form.append("file", new Blob([new Uint8Array([0x89, 0x50, 0x00, 0xff, 0x0d, 0x0a])], { type: "image/png" }), "upload");
      form.append("crop", '{"x":0}');
      form.append('we"ird\nname', "line\nbreak");
      form.append("bare", new Blob([new Uint8Array([1])]), "a.bin");
      const { contentType, body } = await serialiseFormBody(form, "B");
      expect(contentType).toBe("multipart/form-data; boundary=B");
      const expected = [
        '--B\r\nContent-Disposition: form-data; name="file"; filename="upload"\r\nContent-Type: image/png\r\n\r\n',
        "\x89P\x00\xff\r\n\r\n",
        '--B\r\nContent-Disposition: form-data; name="crop"\r\n\r\n{"x":0}\r\n',
        '--B\r\nContent-Disposition: form-data; name="we%22ird%0Aname"\r\n\r\nline\r\nbreak\r\n',
        '--B\r\nContent-Disposition: form-data; name="bare"; filename="a.bin"\r\nContent-Type: application/octet-stream\r\n\r\n\x01\r\n',
        "--B--\r\n",
      ].join("");
      expect(Array.from(new Uint8Array(body))).toEqual(Array.from(expected, (c) => c.charCodeAt(0)));
    } finally {
      vi.restoreAllMocks();
    }
  });

  it.each<[string, () => Blob, Record<string, string>, string]>([
    ["a Blob, typed by the blob", () => new Blob([new Uint8Array([0, 255, 7])], { type: "image/png" }), {}, "image/png"],
    ["a File", () => new File([new Uint8Array([0, 255, 7])], "cover.jpg", { type: "image/jpeg" }), {}, "image/jpeg"],
    ["a Blob whose caller set the type", () => new Blob([new Uint8Array([0, 255, 7])], { type: "image/png" }),
      { "content-type": "application/octet-stream" }, "application/octet-stream"],
  ])("sends %s as bytes", async (_name, body, headers, type) => {
    const { desktop, calls } = transport(() => json({}));
    await desktop(`${SERVICE}/api/v1/media/avatar`, { method: "PUT", headers, body: body() });
    const sent = calls[0]!;
    expect(sent.body).toBeInstanceOf(ArrayBuffer);
    expect([...new Uint8Array(sent.body as ArrayBuffer)]).toEqual([0, 255, 7]);
    expect(sent.headers.get("content-type")).toBe(type);
  });
});

describe("buildApiUrl", () => {
  it.each<[string, string, Record<string, string | number | null | undefined> | undefined, string]>([
    ["https://a.example", "/x", { a: null, b: "1" }, "https://a.example/x?b=1"],
    ["https://a.example", "/x", { a: null }, "https://a.example/x"],
    ["https://a.example///", "/x", undefined, "https://a.example/x"],
    ["https://a.example", "x", {}, "https://a.example/x"],
    ["https://a.example", "/x", { a: undefined }, "https://a.example/x"],
    ["https://a.example", "/x", { q: "a&b=c", n: 0 }, "https://a.example/x?q=a%26b%3Dc&n=0"],
  ])("builds %s + %s", (base, path, query, expected) => {
    expect(buildApiUrl(base, path, query)).toBe(expected);
  });
});
