// The realtime WebSocket channel behind Jam tickets. Every socket starts "new" and greets with "HELLO"; a
// "CONNECT_HELLO" makes it a Connect socket (device registry, state reports, commands relayed between a user's
// devices, account notices), a first "JAM_JOIN" binds it to the user's Jam room (state, numbered events, commands
// checked against the guests' rights and applied once per commandId). Tests steer it through the control server.
import { randomUUID } from 'node:crypto';
import type { IncomingMessage, Server } from 'node:http';
import type { Duplex } from 'node:stream';
import { WebSocketServer, type WebSocket } from 'ws';
import { clock } from './clock.ts';
import type { ConnectDeviceRecord, JamSession, Playlist } from './data/types.ts';
import type { World } from './world.ts';

export const REALTIME_PATH = '/api/v1/realtime';
const PROTOCOL = 'quorvane.v1';
const TICKET_PREFIX = 'quorvane.ticket.';
const EVENTS_KEPT = 100;
const DEVICE_TYPES = new Set(['web', 'desktop', 'mobile', 'tablet', 'speaker', 'tv', 'automobile', 'unknown']);
const COMMAND_KINDS = new Set(['play', 'pause', 'next', 'previous', 'seek', 'set_volume', 'take_over', 'queue_add']);
const JAM_COMMANDS = new Set(['PLAY', 'PAUSE', 'SEEK', 'SKIP', 'QUEUE_ADD', 'SESSION_SYNC', 'SKIP_VOTE']);
/** Leaving or ending a room, a kick, a refused join: the socket is closed with this code. */
export const CLOSE_FORBIDDEN = 4403;

type Frame = Record<string, unknown>;

interface Conn {
  ws: WebSocket;
  world: World;
  userId: string;
  kind: 'new' | 'connect' | 'jam';
  deviceId: string | null;
  jamSessionId: string | null;
}

/** What the fake keeps about a room besides the service record: its event history and command bookkeeping. */
interface Room {
  events: { sequence: number; payload: Frame }[];
  commandIds: Set<string>;
  anchorServerTimeMs: number;
  shuffle: string;
  repeatMode: string;
  holdAcks: boolean;
  heldAcks: { conn: Conn; cid: unknown }[];
  /** Answers the next command with this error instead of applying it. */
  nextError: { code: string; retryAfterSeconds: number | null } | null;
}

interface WorldState {
  activeDevice: Map<string, string>;
  rooms: Map<string, Room>;
}

export interface SocketFilter {
  email?: string;
  deviceId?: string;
  jamSessionId?: string;
}

const bare = (id: string): string => id.trim().split(':').pop() ?? '';
const isObject = (v: unknown): v is Frame => !!v && typeof v === 'object' && !Array.isArray(v);
const isPosition = (v: unknown): v is number => typeof v === 'number' && Number.isFinite(v) && v >= 0;

let current: Realtime | null = null;

/**
 * The notices other routes raise. Each is a no-op while no realtime channel is attached (route tests that run
 * without a server).
 */
export const realtimeNotices = {
  devicesChanged(w: World, userId: string): void {
    current?.broadcastDevices(w, userId);
  },
  /** A room's permissions changed: the next sequence carries a settings event. */
  jamSettingsChanged(w: World, j: JamSession): void {
    if (current) current.jamEvent(w, j, { settings: { guestsCanControlPlayback: j.guestsCanControlPlayback, guestsCanAddToQueue: j.guestsCanAddToQueue } });
    else j.sequence++;
  },
  /** A participant left or was removed: a kick is told "SESSION_REVOKED" first; their room sockets close. */
  jamMemberGone(w: World, j: JamSession, userId: string, kicked: boolean): void {
    current?.closeRoomSockets(w, j.sessionId, userId, kicked);
  },
  jamEnded(w: World, j: JamSession): void {
    current?.closeRoomSockets(w, j.sessionId, null, false);
  },
  jamIsConnected(w: World, jamSessionId: string, userId: string): boolean {
    return current?.roomConnected(w, jamSessionId, userId) ?? false;
  },
  playlistChanged(w: World, p: Playlist, actorId: string | null, operation: string, trackTitle: string | null): void {
    if (!current) return;
    const actor = actorId ? w.findUser(actorId) : undefined;
    const frame = { type: 'PLAYLIST_CHANGED', playlistId: p.id, version: p.version, actorId: actor?.id ?? null, actorName: actor?.displayName ?? null, operation, trackTitle };
    const to = new Set([p.ownerId, ...p.members.keys(), ...p.followers]);
    for (const userId of to) current.sendToConnect(w, userId, frame);
  },
  friendNowPlaying(w: World, userIds: Iterable<string>, frame: { userId: string; trackId: string | null; positionMs: number; isPlaying: boolean }): void {
    if (!current) return;
    for (const userId of userIds) current.sendToConnect(w, userId, { type: 'FRIEND_NOW_PLAYING', ...frame });
  },
};

export class Realtime {
  private readonly wss = new WebSocketServer({ noServer: true, handleProtocols: (protocols) => (protocols.has(PROTOCOL) ? PROTOCOL : false) });
  private readonly conns = new Set<Conn>();
  private readonly states = new WeakMap<World, WorldState>();
  private pongDelayMs = 0;

  constructor(private readonly world: () => World | undefined) {
    current = this;
  }

  attach(server: Server): void {
    server.on('upgrade', (req, socket, head) => this.upgrade(req, socket, head));
  }

  closeAll(): void {
    for (const client of this.wss.clients) client.terminate();
  }

  // ---- control ----

  configure(o: { pongDelayMs?: unknown }): string | null {
    if (o.pongDelayMs !== undefined) {
      if (!Number.isSafeInteger(o.pongDelayMs) || (o.pongDelayMs as number) < 0) return '"pongDelayMs" must be a whole number of 0 or more';
      this.pongDelayMs = o.pongDelayMs as number;
    }
    return null;
  }

  sockets(): { email: string; kind: string; deviceId: string | null; jamSessionId: string | null }[] {
    return [...this.conns].filter((c) => c.world === this.world()).map((c) => ({ email: c.world.user(c.userId).email, kind: c.kind, deviceId: c.deviceId, jamSessionId: c.jamSessionId }));
  }

  private matching(f: SocketFilter): Conn[] {
    const w = this.world();
    const email = f.email?.trim().toLowerCase();
    return [...this.conns].filter(
      (c) =>
        c.world === w &&
        (email === undefined || c.world.user(c.userId).email.toLowerCase() === email) &&
        (f.deviceId === undefined || c.deviceId === f.deviceId) &&
        (f.jamSessionId === undefined || c.jamSessionId === f.jamSessionId),
    );
  }

  /** Closes the matching sockets with `code`, or cuts them without a close frame when there is none. */
  drop(f: SocketFilter, code?: number): number {
    const found = this.matching(f);
    for (const c of found) {
      if (code === undefined) c.ws.terminate();
      else c.ws.close(code);
    }
    return found.length;
  }

  /** Writes a frame (JSON), a raw text or binary data to the matching sockets. */
  push(f: SocketFilter, data: string | Buffer): number {
    const found = this.matching(f);
    for (const c of found) if (c.ws.readyState === c.ws.OPEN) c.ws.send(data, { binary: Buffer.isBuffer(data) });
    return found.length;
  }

  /** Test actions on a room; an error text when the action cannot run. */
  jamAction(o: { jamSessionId?: unknown; action?: unknown; code?: unknown; retryAfterSeconds?: unknown }): string | null {
    const w = this.world();
    if (!w) return 'no world';
    const live = [...w.jams.values()].filter((j) => j.status !== 'ended' && j.status !== 'abandoned');
    const j = typeof o.jamSessionId === 'string' ? w.jams.get(o.jamSessionId) : live.at(-1);
    if (!j) return 'no such Jam';
    const room = this.room(w, j);
    switch (o.action) {
      case 'gap':
        // A change the sockets never hear of: the next event shows a gap and SYNC brings this one.
        j.sequence++;
        this.remember(room, j.sequence, this.statePayload(j, room));
        return null;
      case 'resync':
        this.toRoom(w, j.sessionId, { type: 'JAM_RESYNC_REQUIRED' });
        return null;
      case 'revoke':
        this.closeRoomSockets(w, j.sessionId, null, true);
        return null;
      case 'hold-acks':
        room.holdAcks = true;
        return null;
      case 'release-acks': {
        room.holdAcks = false;
        for (const { conn, cid } of room.heldAcks.splice(0)) this.send(conn, { type: 'ACK', cid });
        return null;
      }
      case 'error': {
        if (typeof o.code !== 'string' || o.code === '') return '"code" must be a text';
        const seconds = o.retryAfterSeconds;
        if (seconds !== undefined && seconds !== null && !(Number.isSafeInteger(seconds) && (seconds as number) >= 0)) return '"retryAfterSeconds" must be a whole number';
        room.nextError = { code: o.code, retryAfterSeconds: (seconds as number | undefined) ?? null };
        return null;
      }
      default:
        return '"action" must be one of gap, resync, revoke, hold-acks, release-acks, error';
    }
  }

  // ---- sockets ----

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
    this.wss.handleUpgrade(req, socket, head, (ws) => this.open(ws, w, entry.userId));
  }

  private state(w: World): WorldState {
    let s = this.states.get(w);
    if (!s) this.states.set(w, (s = { activeDevice: new Map(), rooms: new Map() }));
    return s;
  }

  private send(c: Conn, frame: object): void {
    if (c.ws.readyState === c.ws.OPEN) c.ws.send(JSON.stringify(frame));
  }

  private open(ws: WebSocket, w: World, userId: string): void {
    const conn: Conn = { ws, world: w, userId, kind: 'new', deviceId: null, jamSessionId: null };
    this.conns.add(conn);
    this.send(conn, { type: 'HELLO', serverTimeMs: clock.now(), userId });
    ws.on('message', (data, isBinary) => {
      if (isBinary) return;
      let frame: unknown;
      try {
        frame = JSON.parse(data.toString());
      } catch {
        return;
      }
      if (isObject(frame)) this.receive(conn, frame);
    });
    ws.on('error', () => {});
    ws.on('close', () => {
      this.conns.delete(conn);
      if (conn.deviceId) {
        const d = this.device(w, userId, conn.deviceId);
        if (d) d.lastSeenAt = clock.iso();
        this.broadcastDevices(w, userId);
      }
    });
  }

  private receive(c: Conn, frame: Frame): void {
    const type = frame.type;
    if (type === 'HEARTBEAT') {
      const pong = (): void => this.send(c, { type: 'PONG', cid: frame.cid ?? null, serverTimeMs: clock.now() });
      if (this.pongDelayMs > 0) setTimeout(pong, this.pongDelayMs);
      else pong();
      return;
    }
    if (type === 'JAM_JOIN' || type === 'SYNC' || (typeof type === 'string' && JAM_COMMANDS.has(type))) {
      this.receiveJam(c, frame);
      return;
    }
    if (c.kind === 'jam') return;
    switch (type) {
      case 'CONNECT_HELLO':
        return this.register(c, frame);
      case 'CONNECT_LIST':
        this.send(c, this.devicesFrame(c.world, c.userId));
        return;
      case 'CONNECT_STATE':
        return this.connectState(c, frame);
      case 'CONNECT_COMMAND':
        return this.connectCommand(c, frame);
      default:
    }
  }

  // ---- Connect ----

  private device(w: World, userId: string, id: string): ConnectDeviceRecord | undefined {
    return w.library(userId).connectDevices.find((d) => d.id === id);
  }

  private register(c: Conn, frame: Frame): void {
    const hello = frame.device;
    const invalid = (): void => this.send(c, { type: 'ERROR', code: 'invalid', cid: frame.cid ?? null, retryAfterSeconds: null });
    if (!isObject(hello)) return invalid();
    const { installationId, name, type, platform } = hello;
    if (typeof installationId !== 'string' || installationId.length < 8 || installationId.length > 100) return invalid();
    if (typeof name !== 'string' || name.trim().length < 1 || name.trim().length > 80) return invalid();
    if (typeof type !== 'string' || !DEVICE_TYPES.has(type)) return invalid();
    if (platform !== null && platform !== undefined && (typeof platform !== 'string' || platform.length > 40)) return invalid();
    const lib = c.world.library(c.userId);
    let d = lib.connectDevices.find((x) => x.installationId === installationId);
    if (!d) {
      d = { id: randomUUID(), name: '', installationId };
      lib.connectDevices.push(d);
    }
    d.name = name.trim();
    d.type = type;
    d.platform = (platform as string | null | undefined) ?? null;
    d.supportsVolume = hello.supportsVolume === true;
    d.lastSeenAt = clock.iso();
    c.kind = 'connect';
    c.deviceId = d.id;
    this.send(c, { type: 'CONNECT_REGISTERED', deviceId: d.id });
    this.broadcastDevices(c.world, c.userId);
  }

  private connectState(c: Conn, frame: Frame): void {
    if (!c.deviceId) return;
    const d = this.device(c.world, c.userId, c.deviceId);
    if (!d || !isObject(frame.state)) return;
    d.state = frame.state;
    d.lastSeenAt = clock.iso();
    const active = this.state(c.world).activeDevice;
    if (frame.state.isPlaying === true) active.set(c.userId, d.id);
    this.broadcastDevices(c.world, c.userId);
  }

  private connectCommand(c: Conn, frame: Frame): void {
    const command = frame.command;
    const refuse = (code: string): void => this.send(c, { type: 'ERROR', code, cid: frame.cid ?? null, retryAfterSeconds: null });
    if (!isObject(command) || typeof command.kind !== 'string' || !COMMAND_KINDS.has(command.kind)) return refuse('invalid');
    const targetId = typeof frame.targetDeviceId === 'string' ? frame.targetDeviceId : '';
    const target = [...this.conns].find((x) => x.world === c.world && x.userId === c.userId && x.deviceId === targetId && x.kind === 'connect');
    if (!target) return refuse('not_found');
    this.send(target, { type: 'CONNECT_COMMAND', fromDeviceId: c.deviceId, command });
  }

  devicesFrame(w: World, userId: string): object {
    const active = this.state(w).activeDevice.get(userId);
    const online = new Set([...this.conns].filter((c) => c.world === w && c.userId === userId && c.kind === 'connect').map((c) => c.deviceId));
    return {
      type: 'CONNECT_DEVICES',
      devices: w.library(userId).connectDevices.map((d) => ({
        id: d.id,
        name: d.name,
        type: d.type ?? 'unknown',
        platform: d.platform ?? null,
        isOnline: online.has(d.id),
        isActive: d.id === active,
        supportsVolume: d.supportsVolume ?? false,
        lastSeenAt: online.has(d.id) ? clock.iso() : (d.lastSeenAt ?? clock.iso()),
        state: d.state ?? null,
      })),
    };
  }

  broadcastDevices(w: World, userId: string): void {
    this.sendToConnect(w, userId, this.devicesFrame(w, userId));
  }

  sendToConnect(w: World, userId: string, frame: object): void {
    for (const c of this.conns) if (c.world === w && c.userId === userId && c.kind === 'connect') this.send(c, frame);
  }

  // ---- Jam ----

  private room(w: World, j: JamSession): Room {
    const rooms = this.state(w).rooms;
    let room = rooms.get(j.sessionId);
    if (!room) {
      room = { events: [], commandIds: new Set(), anchorServerTimeMs: clock.now(), shuffle: 'off', repeatMode: 'off', holdAcks: false, heldAcks: [], nextError: null };
      rooms.set(j.sessionId, room);
    }
    return room;
  }

  private liveRoomOf(w: World, userId: string, jamSessionId: unknown): JamSession | undefined {
    if (typeof jamSessionId !== 'string') return undefined;
    const j = w.jams.get(jamSessionId);
    if (!j || j.status === 'ended' || j.status === 'abandoned' || !j.members.some((m) => m.userId === userId)) return undefined;
    return j;
  }

  private positionNow(j: JamSession, room: Room): number {
    return j.isPlaying ? j.positionMs + Math.max(0, clock.now() - room.anchorServerTimeMs) : j.positionMs;
  }

  private stateFrame(j: JamSession, room: Room): object {
    return {
      type: 'JAM_STATE',
      state: {
        jamSessionId: j.sessionId,
        sequence: j.sequence,
        currentTrackId: j.queue[j.queueIndex] ?? null,
        currentQueueItemId: null,
        queue: [...j.queue],
        queueIndex: j.queue.length ? j.queueIndex : -1,
        shuffle: room.shuffle,
        repeatMode: room.repeatMode,
        isPlaying: j.isPlaying,
        positionMs: this.positionNow(j, room),
        serverTimeMs: clock.now(),
        guestsCanControlPlayback: j.guestsCanControlPlayback,
        guestsCanAddToQueue: j.guestsCanAddToQueue,
      },
    };
  }

  private statePayload(j: JamSession, room: Room): Frame {
    return {
      state: { trackId: j.queue[j.queueIndex] ?? null, isPlaying: j.isPlaying, positionMsAtAnchor: j.positionMs, anchorServerTimeMs: room.anchorServerTimeMs },
      trackIds: [...j.queue],
      queueIndex: j.queue.length ? j.queueIndex : -1,
      shuffle: room.shuffle,
      repeatMode: room.repeatMode,
    };
  }

  private remember(room: Room, sequence: number, payload: Frame): void {
    room.events.push({ sequence, payload });
    if (room.events.length > EVENTS_KEPT) room.events.splice(0, room.events.length - EVENTS_KEPT);
  }

  private toRoom(w: World, jamSessionId: string, frame: object): void {
    for (const c of this.conns) if (c.world === w && c.kind === 'jam' && c.jamSessionId === jamSessionId) this.send(c, frame);
  }

  /** Records a change under the next sequence and sends it to the room. */
  jamEvent(w: World, j: JamSession, payload: Frame): void {
    const room = this.room(w, j);
    j.sequence++;
    this.remember(room, j.sequence, payload);
    this.toRoom(w, j.sessionId, { type: 'JAM_EVENT', sequence: j.sequence, payload });
  }

  /** The events after `after` when they are all still kept, else the whole state. */
  private resume(c: Conn, j: JamSession, after: unknown): void {
    const room = this.room(c.world, j);
    const last = typeof after === 'number' && Number.isSafeInteger(after) ? after : -1;
    const oldest = room.events[0]?.sequence ?? j.sequence + 1;
    if (last > 0 && last <= j.sequence && last + 1 >= oldest) {
      for (const e of room.events) if (e.sequence > last) this.send(c, { type: 'JAM_EVENT', sequence: e.sequence, payload: e.payload });
    } else this.send(c, this.stateFrame(j, room));
  }

  private receiveJam(c: Conn, frame: Frame): void {
    const error = (code: string, retryAfterSeconds: number | null = null): void => this.send(c, { type: 'ERROR', code, cid: frame.cid ?? null, retryAfterSeconds });
    if (frame.type === 'JAM_JOIN') {
      const j = this.liveRoomOf(c.world, c.userId, frame.jamSessionId);
      if (!j || c.kind === 'connect' || (c.kind === 'jam' && c.jamSessionId !== j.sessionId)) {
        error('forbidden');
        c.ws.close(CLOSE_FORBIDDEN);
        return;
      }
      c.kind = 'jam';
      c.jamSessionId = j.sessionId;
      this.resume(c, j, frame.lastAppliedSequence);
      return;
    }
    if (c.kind !== 'jam') return;
    const j = this.liveRoomOf(c.world, c.userId, c.jamSessionId);
    if (!j) return error('forbidden');
    if (frame.type === 'SYNC') return this.resume(c, j, frame.lastAppliedSequence);
    this.command(c, j, frame, error);
  }

  private command(c: Conn, j: JamSession, frame: Frame, error: (code: string, retryAfterSeconds?: number | null) => void): void {
    const room = this.room(c.world, j);
    const member = j.members.find((m) => m.userId === c.userId)!;
    const type = frame.type as string;
    if (frame.jamSessionId !== j.sessionId) return error('forbidden');
    if (typeof frame.commandId !== 'string' || frame.commandId === '') return error('invalid');
    const ack = (): void => {
      if (room.holdAcks) room.heldAcks.push({ conn: c, cid: frame.cid ?? null });
      else this.send(c, { type: 'ACK', cid: frame.cid ?? null });
    };
    // A command sent again after a reconnect is acknowledged, never applied twice.
    if (room.commandIds.has(frame.commandId)) return ack();
    const guest = member.role === 'guest';
    const allowed = type === 'QUEUE_ADD' ? !guest || j.guestsCanAddToQueue : !guest || j.guestsCanControlPlayback;
    if (!allowed) return error('forbidden');
    if (room.nextError) {
      const { code, retryAfterSeconds } = room.nextError;
      room.nextError = null;
      return error(code, retryAfterSeconds);
    }
    if (!this.apply(j, room, member, type, frame)) return error('invalid');
    room.commandIds.add(frame.commandId);
    if (type !== 'SKIP_VOTE') {
      if (j.status === 'lobby') j.status = 'active';
      this.jamEvent(c.world, j, this.statePayload(j, room));
    }
    ack();
  }

  /** Applies one command to the room; false when its fields are not usable. */
  private apply(j: JamSession, room: Room, member: JamSession['members'][number], type: string, f: Frame): boolean {
    const at = (positionMs: number, playing = j.isPlaying): void => {
      j.positionMs = Math.round(positionMs);
      j.isPlaying = playing;
      room.anchorServerTimeMs = clock.now();
    };
    switch (type) {
      case 'PLAY': {
        if (!isPosition(f.positionMs)) return false;
        if (f.trackId !== undefined) {
          if (typeof f.trackId !== 'string' || !f.trackId.trim()) return false;
          const want = bare(f.trackId);
          if (bare(j.queue[j.queueIndex] ?? '') !== want) {
            const i = j.queue.findIndex((id) => bare(id) === want);
            if (i >= 0) j.queueIndex = i;
            else {
              j.queue.splice(j.queue.length ? j.queueIndex + 1 : 0, 0, f.trackId);
              j.queueIndex = j.queue.length === 1 ? 0 : j.queueIndex + 1;
            }
          }
        }
        at(f.positionMs, true);
        return true;
      }
      case 'PAUSE':
        if (!isPosition(f.positionMs)) return false;
        at(f.positionMs, false);
        return true;
      case 'SEEK':
        if (!isPosition(f.positionMs)) return false;
        at(f.positionMs);
        return true;
      case 'SKIP':
        if (j.queueIndex + 1 < j.queue.length) j.queueIndex++;
        at(0);
        return true;
      case 'QUEUE_ADD':
        if (typeof f.trackId !== 'string' || !f.trackId.trim() || f.trackId.length > 200) return false;
        j.queue.push(f.trackId);
        if (j.queue.length === 1) j.queueIndex = 0;
        member.tracksContributed++;
        return true;
      case 'SESSION_SYNC': {
        const ids = Array.isArray(f.trackIds) ? f.trackIds.filter((x): x is string => typeof x === 'string' && x.trim() !== '') : null;
        if (!ids || !isPosition(f.positionMs) || typeof f.isPlaying !== 'boolean') return false;
        if (f.trackId !== null && typeof f.trackId !== 'string') return false;
        let index = Number.isSafeInteger(f.queueIndex) ? (f.queueIndex as number) : -1;
        if (typeof f.trackId === 'string' && bare(ids[index] ?? '') !== bare(f.trackId)) {
          const i = ids.findIndex((id) => bare(id) === bare(f.trackId as string));
          if (i >= 0) index = i;
          else {
            ids.splice(index + 1, 0, f.trackId);
            index++;
          }
        }
        j.queue = ids;
        j.queueIndex = ids.length ? Math.max(0, Math.min(index, ids.length - 1)) : 0;
        if (f.shuffle === 'off' || f.shuffle === 'normal' || f.shuffle === 'smart') room.shuffle = f.shuffle;
        if (f.repeatMode === 'off' || f.repeatMode === 'context' || f.repeatMode === 'track') room.repeatMode = f.repeatMode;
        at(f.positionMs, f.isPlaying);
        return true;
      }
      case 'SKIP_VOTE':
        return true;
      default:
        return false;
    }
  }

  closeRoomSockets(w: World, jamSessionId: string, userId: string | null, revoked: boolean): void {
    for (const c of [...this.conns]) {
      if (c.world !== w || c.kind !== 'jam' || c.jamSessionId !== jamSessionId || (userId !== null && c.userId !== userId)) continue;
      if (revoked) this.send(c, { type: 'SESSION_REVOKED' });
      c.ws.close(CLOSE_FORBIDDEN);
    }
  }

  roomConnected(w: World, jamSessionId: string, userId: string): boolean {
    return [...this.conns].some((c) => c.world === w && c.kind === 'jam' && c.jamSessionId === jamSessionId && c.userId === userId);
  }
}
