// An in-process stand-in for the service's realtime socket: the test opens it,
// delivers messages, closes it from the server's side or makes it fail, and
// reads what the client wrote. It offers either listener or property
// handlers, as sockets do.

import type { RealtimeSocket } from "../api/realtime";

type Listener = (event: never) => void;

export class FakeSocket implements RealtimeSocket {
  readyState = 0;
  readonly sent: string[] = [];
  readonly closedWith: (number | undefined)[] = [];
  onopen: Listener | null = null;
  onmessage: Listener | null = null;
  onclose: Listener | null = null;
  onerror: Listener | null = null;
  private readonly listeners = new Map<string, Set<Listener>>();
  addEventListener?: (type: string, listener: Listener) => void;
  removeEventListener?: (type: string, listener: Listener) => void;

  constructor(
    readonly url = "ws://fake/api/v1/realtime",
    readonly protocols: string[] = [],
    style: "listeners" | "properties" = "listeners",
  ) {
    if (style === "listeners") {
      this.addEventListener = (type, listener) => {
        const set = this.listeners.get(type) ?? new Set();
        set.add(listener);
        this.listeners.set(type, set);
      };
      this.removeEventListener = (type, listener) => void this.listeners.get(type)?.delete(listener);
    }
  }

  private emit(type: "open" | "message" | "close" | "error", event: object): void {
    const property = { open: this.onopen, message: this.onmessage, close: this.onclose, error: this.onerror }[type];
    property?.(event as never);
    for (const listener of [...(this.listeners.get(type) ?? [])]) listener(event as never);
  }

  /** Frames the client wrote, parsed. */
  frames(): Record<string, unknown>[] {
    return this.sent.map((text) => JSON.parse(text) as Record<string, unknown>);
  }

  framesOf(type: string): Record<string, unknown>[] {
    return this.frames().filter((f) => f.type === type);
  }

  send(data: string): void {
    if (this.readyState !== 1) throw new Error("socket is not open");
    this.sent.push(data);
  }

  close(code?: number): void {
    this.closedWith.push(code);
    if (this.readyState === 3) return;
    this.readyState = 3;
    this.emit("close", { code: code ?? 1005 });
  }

  // ---- the server's side ----

  open(): void {
    this.readyState = 1;
    this.emit("open", {});
  }

  receive(data: unknown): void {
    this.emit("message", { data: typeof data === "object" && data !== null && !(data instanceof ArrayBuffer) ? JSON.stringify(data) : data });
  }

  /** The server closes the socket with a code. */
  serverClose(code = 1000): void {
    this.readyState = 3;
    this.emit("close", { code });
  }

  /** The connection fails: an error, then an abnormal close. */
  fail(): void {
    this.emit("error", {});
    this.serverClose(1006);
  }

  get listenerCount(): number {
    let n = 0;
    for (const set of this.listeners.values()) n += set.size;
    return n;
  }
}

/** A `connect` function handing out fake sockets, counting its calls. */
export function fakeConnector(style: "listeners" | "properties" = "listeners") {
  const sockets: FakeSocket[] = [];
  const failures: Error[] = [];
  let failNext = 0;
  const connect = async (): Promise<RealtimeSocket> => {
    if (failNext > 0) {
      failNext -= 1;
      const error = new Error("ticket_failed");
      failures.push(error);
      throw error;
    }
    const socket = new FakeSocket(undefined, undefined, style);
    sockets.push(socket);
    return socket;
  };
  return {
    connect,
    sockets,
    failures,
    /** The calls of `connect` so far. */
    get calls() {
      return sockets.length + failures.length;
    },
    get last(): FakeSocket {
      const socket = sockets.at(-1);
      if (!socket) throw new Error("no socket yet");
      return socket;
    },
    failTimes(n: number) {
      failNext = n;
    },
  };
}
