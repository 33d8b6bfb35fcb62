// The realtime WebSocket channel behind Jam tickets: "HELLO" on open, "PONG" for heartbeats, and the Connect
// device registry (register, list, state reports, commands relayed between a user's devices).
import { randomUUID } from 'node:crypto';
import type { IncomingMessage, Server } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocketServer, type WebSocket } from 'ws';
import { clock } from './clock.ts';
import type { World } from './world.ts';

export const REALTIME_PATH = '/api/v1/realtime';
const PROTOCOL = 'quorvane.v1';
const TICKET_PREFIX = 'quorvane.ticket.';

interface Device {
  id: string;
  installationId: string;
  name: string;
  type: string;
  platform: string | null;
  supportsVolume: boolean;
  lastSeenAt: string;
  state: unknown;
  socket: WebSocket | null;
}

export class Realtime {
  private readonly wss = new WebSocketServer({ noServer: true, handleProtocols: (protocols) => (protocols.has(PROTOCOL) ? PROTOCOL : false) });
  private readonly devices = new Map<string, Device[]>();
  private activeDevice = new Map<string, string>();

  constructor(private readonly world: () => World | undefined) {}

  attach(server: Server): void {
    server.on('upgrade', (req, socket, head) => this.upgrade(req, socket, head));
  }

  closeAll(): void {
    for (const client of this.wss.clients) client.terminate();
  }

  private upgrade(req: IncomingMessage, socket: Duplex, head: Buffer): void {
    const w = this.world();
    const path = new URL(req.url ?? '/', 'http://127.0.0.1').pathname;
    const protocols = String(req.headers['sec-websocket-protocol'] ?? '').split(',').map((s) => s.trim());
    const ticket = protocols.find((p) => p.startsWith(TICKET_PREFIX))?.slice(TICKET_PREFIX.length);
    const entry = ticket && w ? w.tickets.get(ticket) : undefined;
    const refuse = (status: number, text: string): void => {
      socket.end(`HTTP/1.1 ${status} ${text}\r\nconnection: close\r\ncontent-length: 0\r\n\r\n`);
    };
    if (!w || path !== REALTIME_PATH) return refuse(404, 'Not Found');
    if (!protocols.includes(PROTOCOL)) return refuse(400, 'Bad Request');
    if (!entry || entry.expiresAtMs <= clock.now()) return refuse(401, 'Unauthorized');
    w.tickets.delete(ticket!);
    this.wss.handleUpgrade(req, socket, head, (ws) => this.open(ws, entry.userId));
  }

  private open(ws: WebSocket, userId: string): void {
    let device: Device | null = null;
    const send = (frame: object): void => {
      if (ws.readyState === ws.OPEN) ws.send(JSON.stringify(frame));
    };
    send({ type: 'HELLO', serverTimeMs: clock.now(), userId });
    ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      let frame: Record<string, unknown>;
      try {
        const parsed = JSON.parse(data.toString());
        if (!parsed || typeof parsed !== 'object' || Array.isArray(parsed)) return;
        frame = parsed;
      } catch {
        return;
      }
      switch (frame.type) {
        case 'HEARTBEAT':
          send({ type: 'PONG', cid: frame.cid ?? null, serverTimeMs: clock.now() });
          break;
        case 'CONNECT_HELLO': {
          const hello = (frame.device ?? {}) as Record<string, unknown>;
          if (typeof hello.installationId !== 'string' || typeof hello.name !== 'string') return;
          const list = this.devices.get(userId) ?? [];
          device = list.find((d) => d.installationId === hello.installationId) ?? null;
          if (!device) {
            device = { id: randomUUID(), installationId: hello.installationId, name: '', type: 'desktop', platform: null, supportsVolume: false, lastSeenAt: clock.iso(), state: null, socket: null };
            list.push(device);
            this.devices.set(userId, list);
          }
          device.name = hello.name.trim().slice(0, 80);
          device.type = typeof hello.type === 'string' ? hello.type : 'desktop';
          device.platform = typeof hello.platform === 'string' ? hello.platform : null;
          device.supportsVolume = hello.supportsVolume === true;
          device.socket = ws;
          device.lastSeenAt = clock.iso();
          send({ type: 'CONNECT_REGISTERED', deviceId: device.id });
          this.broadcastDevices(userId);
          break;
        }
        case 'CONNECT_LIST':
          send(this.devicesFrame(userId));
          break;
        case 'CONNECT_STATE':
          if (!device) return;
          device.state = frame.state ?? null;
          device.lastSeenAt = clock.iso();
          if ((frame.state as { isPlaying?: unknown } | null)?.isPlaying === true) this.activeDevice.set(userId, device.id);
          this.broadcastDevices(userId);
          break;
        case 'CONNECT_COMMAND': {
          const target = (this.devices.get(userId) ?? []).find((d) => d.id === frame.targetDeviceId);
          if (!target?.socket || target.socket.readyState !== target.socket.OPEN) return;
          target.socket.send(JSON.stringify({ type: 'CONNECT_COMMAND', fromDeviceId: device?.id ?? null, command: frame.command }));
          break;
        }
        default:
          break;
      }
    });
    ws.on('close', () => {
      if (device && device.socket === ws) {
        device.socket = null;
        device.lastSeenAt = clock.iso();
        this.broadcastDevices(userId);
      }
    });
  }

  private devicesFrame(userId: string): object {
    const active = this.activeDevice.get(userId);
    return {
      type: 'CONNECT_DEVICES',
      devices: (this.devices.get(userId) ?? []).map((d) => ({
        id: d.id,
        name: d.name,
        type: d.type,
        platform: d.platform,
        isOnline: !!d.socket,
        isActive: d.id === active,
        supportsVolume: d.supportsVolume,
        lastSeenAt: d.lastSeenAt,
        state: d.state ?? null,
      })),
    };
  }

  private broadcastDevices(userId: string): void {
    const frame = JSON.stringify(this.devicesFrame(userId));
    for (const d of this.devices.get(userId) ?? []) if (d.socket && d.socket.readyState === d.socket.OPEN) d.socket.send(frame);
  }
}
