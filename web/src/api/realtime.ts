// The service's realtime socket, shared by the Connect and Jam channels: how a
// socket is opened through a one-use ticket, how its events are listened to
// (property handlers or listeners, whichever the socket offers) and how an
// incoming message becomes a frame. Frames are outside input: only text is
// read, large texts are dropped unparsed, and only JSON objects come through.

import { WS_ORIGIN } from "../config";
import type { Result } from "./client";
import type { JamTicket } from "./account-contracts";

export const REALTIME_PROTOCOL = "quorvane.v1";
export const TICKET_PROTOCOL_PREFIX = "quorvane.ticket.";
/** Texts longer than this are dropped without being parsed. */
export const MAX_FRAME_CHARS = 4 * 1024 * 1024;

export type Frame = Record<string, unknown>;

/** The part of a WebSocket the channels use. */
export interface RealtimeSocket {
  readonly readyState: number;
  send(data: string): void;
  close(code?: number, reason?: string): void;
  addEventListener?: (type: string, listener: (event: never) => void) => void;
  removeEventListener?: (type: string, listener: (event: never) => void) => void;
  onopen?: ((event: never) => void) | null;
  onmessage?: ((event: never) => void) | null;
  onclose?: ((event: never) => void) | null;
  onerror?: ((event: never) => void) | null;
}

export const SOCKET_OPEN = 1;

export interface SocketHandlers {
  open(): void;
  message(data: unknown): void;
  close(code: number): void;
  error(): void;
}

/** Listens to a socket's four events; returns the removal of the listeners. */
export function listenSocket(socket: RealtimeSocket, handlers: SocketHandlers): () => void {
  const open = () => handlers.open();
  const message = (event: { data?: unknown }) => handlers.message(event?.data);
  const close = (event: { code?: unknown }) => handlers.close(typeof event?.code === "number" ? event.code : 1006);
  const error = () => handlers.error();
  const pairs = [
    ["open", open],
    ["message", message],
    ["close", close],
    ["error", error],
  ] as const;
  if (typeof socket.addEventListener === "function") {
    for (const [type, fn] of pairs) socket.addEventListener(type, fn as (event: never) => void);
    return () => {
      for (const [type, fn] of pairs) socket.removeEventListener?.(type, fn as (event: never) => void);
    };
  }
  socket.onopen = open as (event: never) => void;
  socket.onmessage = message as (event: never) => void;
  socket.onclose = close as (event: never) => void;
  socket.onerror = error as (event: never) => void;
  return () => {
    socket.onopen = socket.onmessage = socket.onclose = socket.onerror = null;
  };
}

/** The frame a message carries: a JSON object sent as text of at most 4 MiB, else null. */
export function readFrame(data: unknown): Frame | null {
  if (typeof data !== "string" || data.length > MAX_FRAME_CHARS) return null;
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return null;
  }
  return value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Frame) : null;
}

/** Writes a frame when the socket is open; false when it is not, or the write throws. */
export function writeFrame(socket: RealtimeSocket | null, frame: Frame): boolean {
  if (socket === null || socket.readyState !== SOCKET_OPEN) return false;
  try {
    socket.send(JSON.stringify(frame));
    return true;
  } catch {
    return false;
  }
}

/** Closes a socket, ignoring a socket that refuses. */
export function closeSocket(socket: RealtimeSocket, code?: number): void {
  try {
    if (code === undefined) socket.close();
    else socket.close(code);
  } catch {
    // Already closing or closed.
  }
}

/** Why an attempt to open the socket failed; never carries the ticket or the URL. */
export class SocketOpenError extends Error {}

export interface TicketSocketOptions {
  requestTicket: () => Promise<Result<JamTicket>>;
  /** The message of the thrown error when the ticket request failed. */
  failureText: (failure: { code: string; message: string }) => string;
  /** The configured WebSocket origin; a ticket URL of another scheme is not opened. */
  wsOrigin?: string;
  create?: (url: string, protocols: string[]) => RealtimeSocket;
}

/** Requests a ticket and opens the socket on its URL with the two subprotocols. */
export async function openTicketSocket(options: TicketSocketOptions): Promise<RealtimeSocket> {
  const result = await options.requestTicket();
  if (!result.ok) throw new SocketOpenError(options.failureText(result.failure));
  const { ticket, url } = result.value;
  const wanted = schemeOf(options.wsOrigin ?? WS_ORIGIN);
  if (wanted === null || schemeOf(url) !== wanted) throw new SocketOpenError("unexpected_socket_url");
  const create = options.create ?? ((u: string, p: string[]) => new WebSocket(u, p) as unknown as RealtimeSocket);
  try {
    return create(url, [REALTIME_PROTOCOL, TICKET_PROTOCOL_PREFIX + ticket]);
  } catch {
    throw new SocketOpenError("socket_failed");
  }
}

function schemeOf(url: string): string | null {
  try {
    return new URL(url).protocol;
  } catch {
    return null;
  }
}
