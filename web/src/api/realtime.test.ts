import { describe, expect, it } from "vitest";
import { FakeSocket } from "../test/fake-socket";
import { openTicketSocket, readFrame } from "./realtime";

describe("reading frames", () => {
  it.each<[string, unknown, unknown]>([
    ["an object", '{"type":"A"}', { type: "A" }],
    ["binary data", new ArrayBuffer(2), null],
    ["text that is not JSON", "{", null],
    ["null", "null", null],
    ["an array", "[]", null],
    ["a string", '"x"', null],
    ["text over 4 MiB", `{"p":"${"x".repeat(4 * 1024 * 1024)}"}`, null],
  ])("%s", (_, data, frame) => {
    expect(readFrame(data)).toEqual(frame);
  });
});

describe("opening a ticket socket", () => {
  const ticket = { ticket: "secret-ticket", expiresAtMs: 1, url: "ws://127.0.0.1:9/api/v1/realtime", protocolVersion: 1 };

  it("opens the ticket's URL with the protocol, then the ticket", async () => {
    const opened: [string, string[]][] = [];
    await openTicketSocket({
      requestTicket: async () => ({ ok: true, value: ticket }),
      failureText: (f) => f.code,
      wsOrigin: "ws://127.0.0.1:9",
      create: (url, protocols) => {
        opened.push([url, protocols]);
        return new FakeSocket(url, protocols);
      },
    });
    expect(opened).toEqual([["ws://127.0.0.1:9/api/v1/realtime", ["quorvane.v1", "quorvane.ticket.secret-ticket"]]]);
  });

  it.each([
    ["a failed ticket request throws the chosen text", { ok: false as const, failure: { code: "unauthenticated", message: "Sign in again.", httpStatus: 401, retryAfterSeconds: null } }, "wss://api.quorvane.in", "unauthenticated"],
    ["a URL of another scheme is not opened", { ok: true as const, value: ticket }, "wss://api.quorvane.in", "unexpected_socket_url"],
    ["a URL that does not parse is not opened", { ok: true as const, value: { ...ticket, url: "::" } }, "ws://127.0.0.1:9", "unexpected_socket_url"],
  ])("%s", async (_, result, wsOrigin, message) => {
    let created = 0;
    const attempt = openTicketSocket({
      requestTicket: async () => result,
      failureText: (f) => f.code,
      wsOrigin,
      create: () => {
        created += 1;
        return new FakeSocket();
      },
    });
    await expect(attempt).rejects.toThrow(message);
    await attempt.catch((e: Error) => expect(e.message).not.toContain("secret-ticket"));
    expect(created).toBe(0);
  });
});
