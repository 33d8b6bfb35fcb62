import assert from 'node:assert/strict';
import { after, before, beforeEach, describe, it } from 'node:test';
import WebSocket from 'ws';
import { startFake, type Fake } from './harness.ts';

let fake: Fake;
let demo: string;
let alex: string;
before(async () => {
  fake = await startFake();
});
beforeEach(async () => {
  await fake.ctl('/reset', {});
  demo = (await fake.login()).accessToken;
  alex = (await fake.login('alex@quorvane.test')).accessToken;
});
after(async () => {
  await fake.stop();
});

interface Sock {
  ws: WebSocket;
  /** The next frame of that type (waits for it). */
  next: (type: string) => Promise<any>;
  /** Every frame received so far, in order. */
  frames: any[];
  send: (frame: object) => void;
  closed: Promise<number>;
}

/** Opens a socket with a fresh ticket and collects its frames. */
async function open(token: string): Promise<Sock> {
  const t = await fake.api('/api/v1/jam/ticket', { method: 'POST', token });
  assert.equal(t.status, 200);
  const ws = new WebSocket(t.body.url, ['quorvane.v1', `quorvane.ticket.${t.body.ticket}`]);
  const frames: any[] = [];
  const pending: any[] = [];
  const waiters: (() => void)[] = [];
  ws.on('message', (d, isBinary) => {
    let f: any;
    try {
      f = isBinary ? { type: 'BINARY' } : JSON.parse(d.toString());
    } catch {
      f = { type: 'TEXT', text: d.toString() };
    }
    frames.push(f);
    pending.push(f);
    waiters.splice(0).forEach((w) => w());
  });
  const closed = new Promise<number>((resolve) => ws.once('close', (code) => resolve(code)));
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  assert.equal(ws.protocol, 'quorvane.v1');
  const next = async (type: string): Promise<any> => {
    for (;;) {
      const i = pending.findIndex((f) => f.type === type);
      if (i >= 0) return pending.splice(i, 1)[0];
      await new Promise<void>((resolve) => waiters.push(resolve));
    }
  };
  return { ws, next, frames, send: (f) => ws.send(JSON.stringify(f)), closed };
}

const device = (name: string, id: string): object => ({ installationId: id, name, type: 'desktop', platform: 'linux', supportsVolume: true });

/** A round trip on the socket: every frame the service sent before the PONG has arrived. */
async function settle(s: Sock): Promise<void> {
  const cid = `hb${Math.random()}`;
  s.send({ type: 'HEARTBEAT', cid });
  for (;;) if ((await s.next('PONG')).cid === cid) return;
}

async function register(token: string, name: string, installationId: string): Promise<{ s: Sock; id: string }> {
  const s = await open(token);
  s.send({ type: 'CONNECT_HELLO', cid: 'c1', device: device(name, installationId) });
  return { s, id: (await s.next('CONNECT_REGISTERED')).deviceId };
}

describe('realtime channel: Connect', () => {
  it('greets, answers heartbeats and relays Connect commands between devices', async () => {
    const a = await open(demo);
    const hello = await a.next('HELLO');
    assert.ok(Math.abs(hello.serverTimeMs - Date.now()) < 5000);
    a.send({ type: 'HEARTBEAT', cid: 'hb1' });
    assert.equal((await a.next('PONG')).cid, 'hb1');
    a.send({ type: 'CONNECT_HELLO', cid: 'c1', device: device('Quorvane on Linux', 'install-a-0001') });
    const idA = (await a.next('CONNECT_REGISTERED')).deviceId;
    const { s: b, id: idB } = await register(demo, 'Other', 'install-b-0001');
    await settle(b);
    const list = b.frames.filter((f) => f.type === 'CONNECT_DEVICES').at(-1);
    const online = list.devices.filter((d: any) => d.isOnline).map((d: any) => d.id);
    assert.deepEqual(online.sort(), [idA, idB].sort());

    b.send({ type: 'CONNECT_COMMAND', cid: 'c3', targetDeviceId: idA, command: { kind: 'pause' } });
    assert.deepEqual(await a.next('CONNECT_COMMAND'), { type: 'CONNECT_COMMAND', fromDeviceId: idB, command: { kind: 'pause' } });
    a.ws.close();
    b.ws.close();
  });

  it('lists the seeded devices offline, keeps a re-registered installation, and forgets a device', async () => {
    const { s, id } = await register(demo, 'Quorvane on Linux', 'install-seed-01');
    s.send({ type: 'CONNECT_LIST', cid: 'c2' });
    await settle(s);
    const devices = s.frames.filter((f) => f.type === 'CONNECT_DEVICES').at(-1).devices;
    const speaker = devices.find((d: any) => d.name === 'Living Room Speaker');
    const laptop = devices.find((d: any) => d.name === 'Work Laptop');
    assert.deepEqual([speaker.type, speaker.platform, speaker.isOnline], ['speaker', null, false]);
    assert.deepEqual([laptop.type, laptop.isOnline], ['desktop', false]);
    const age = (d: any): number => Date.now() - Date.parse(d.lastSeenAt);
    assert.ok(Math.abs(age(speaker) - 5 * 60_000) < 60_000 && Math.abs(age(laptop) - 2 * 3_600_000) < 60_000);

    // Registering the same installation again keeps its id.
    s.ws.close();
    await s.closed;
    const again = await register(demo, 'Quorvane on Linux', 'install-seed-01');
    assert.equal(again.id, id);

    const forgot = await fake.api(`/api/v1/connect/devices/${speaker.id}`, { method: 'DELETE', token: demo });
    assert.equal(forgot.body.forgotten, true);
    await settle(again.s);
    const after = again.s.frames.filter((f) => f.type === 'CONNECT_DEVICES').at(-1).devices;
    assert.equal(after.some((d: any) => d.id === speaker.id), false);
    again.s.ws.close();
  });

  it('refuses a bad hello and a command to a device that is not online', async () => {
    const s = await open(demo);
    s.send({ type: 'CONNECT_HELLO', cid: 'c1', device: { installationId: 'short', name: 'x', type: 'desktop' } });
    assert.deepEqual(await s.next('ERROR'), { type: 'ERROR', code: 'invalid', cid: 'c1', retryAfterSeconds: null });
    s.send({ type: 'CONNECT_COMMAND', cid: 'c2', targetDeviceId: '00000000-0000-4000-8000-000000000000', command: { kind: 'play' } });
    assert.equal((await s.next('ERROR')).code, 'not_found');
    s.ws.close();
  });

  it('tells the Connect sockets of a playlist owner about changes and friends about now-playing reports', async () => {
    const { s } = await register(demo, 'Quorvane on Linux', 'install-note-01');
    const created = await fake.api('/api/v1/playlists', { method: 'POST', token: demo, json: { name: 'Notices' } });
    const track = { providerTrackId: 'quorvane:track:notice01', title: 'A "new" song', artistNames: 'Someone', durationMs: 1000, artworkUrl: null };
    await fake.api(`/api/v1/playlists/${created.body.id}/tracks`, { method: 'POST', token: demo, json: { track } });
    const change = await s.next('PLAYLIST_CHANGED');
    assert.deepEqual({ ...change, actorId: typeof change.actorId }, {
      type: 'PLAYLIST_CHANGED', playlistId: created.body.id, version: 2, actorId: 'string', actorName: change.actorName, operation: 'tracks_added', trackTitle: 'A "new" song',
    });

    const report = { trackId: null, positionMs: 0, durationMs: 0, isPlaying: false, deviceId: null, contextType: 'unknown', contextId: null };
    const r = await fake.api('/api/v1/me/now-playing', { method: 'POST', token: alex, json: report });
    assert.equal(r.status, 200);
    const np = await s.next('FRIEND_NOW_PLAYING');
    assert.deepEqual({ trackId: np.trackId, isPlaying: np.isPlaying }, { trackId: null, isPlaying: false });
    s.ws.close();
  });
});

/** Demo hosts a room, Alex joins it as a guest; both sockets are in the room. */
async function room(): Promise<{ id: string; host: Sock; guest: Sock }> {
  const created = await fake.api('/api/v1/jam', { method: 'POST', token: demo, json: {} });
  assert.equal(created.status, 201);
  const joined = await fake.api('/api/v1/jam/join', { method: 'POST', token: alex, json: { joinCode: created.body.joinCode, playbackMode: 'local' } });
  assert.equal(joined.status, 200);
  const id = created.body.seed.sessionId;
  const host = await open(demo);
  const guest = await open(alex);
  for (const s of [host, guest]) {
    s.send({ type: 'JAM_JOIN', cid: 'j1', jamSessionId: id, lastAppliedSequence: 0 });
    assert.equal((await s.next('JAM_STATE')).state.jamSessionId, id);
  }
  return { id, host, guest };
}

let n = 0;
const cmd = (id: string, type: string, fields: object = {}, commandId = `00000000-0000-4000-8000-${String(++n).padStart(12, '0')}`): any => ({ type, cid: `k${n}`, jamSessionId: id, commandId, ...fields });

describe('realtime channel: Jam rooms', () => {
  it('applies a permitted command once per commandId and broadcasts it with the next sequence', async () => {
    const { id, host, guest } = await room();
    const play = cmd(id, 'PLAY', { positionMs: 1000, trackId: 'quorvane:track:qt1' });
    host.send(play);
    assert.equal((await host.next('ACK')).cid, play.cid);
    for (const s of [host, guest]) {
      const e = await s.next('JAM_EVENT');
      assert.equal(e.sequence, 1);
      assert.deepEqual([e.payload.state.trackId, e.payload.state.isPlaying, e.payload.state.positionMsAtAnchor, e.payload.trackIds], ['quorvane:track:qt1', true, 1000, ['quorvane:track:qt1']]);
    }
    host.send(play); // replayed after a reconnect: acknowledged, not applied again
    assert.equal((await host.next('ACK')).cid, play.cid);
    await settle(host);
    assert.equal(host.frames.filter((f) => f.type === 'JAM_EVENT').length, 1);

    const active = await fake.api('/api/v1/jam/active', { token: alex });
    assert.deepEqual([active.body.snapshot.sequence, active.body.snapshot.currentTrackId], [1, 'quorvane:track:qt1']);
    const members = (await fake.api('/api/v1/jam/room', { token: demo })).body.members;
    assert.deepEqual(members.map((m: any) => m.isConnected), [true, true]);
    host.ws.close();
    guest.ws.close();
  });

  it('checks guests against the room rights; a permission change sends a settings event', async () => {
    const { id, host, guest } = await room();
    const pause = cmd(id, 'PAUSE', { positionMs: 0 });
    guest.send(pause);
    assert.deepEqual(await guest.next('ERROR'), { type: 'ERROR', code: 'forbidden', cid: pause.cid, retryAfterSeconds: null });
    const add = cmd(id, 'QUEUE_ADD', { trackId: 'qt2' });
    guest.send(add);
    assert.equal((await guest.next('ACK')).cid, add.cid);
    assert.equal((await host.next('JAM_EVENT')).payload.trackIds.length, 1);
    await guest.next('JAM_EVENT');

    const r = await fake.api('/api/v1/jam/permissions', { method: 'PATCH', token: demo, json: { guestsCanControlPlayback: true } });
    assert.equal(r.status, 200);
    const settings = await guest.next('JAM_EVENT');
    assert.deepEqual(settings.payload, { settings: { guestsCanControlPlayback: true, guestsCanAddToQueue: true } });
    guest.send(cmd(id, 'PAUSE', { positionMs: 0 }));
    await guest.next('ACK');
    host.ws.close();
    guest.ws.close();
  });

  it('answers SYNC with the missed events, or the whole state when they are not kept', async () => {
    const { id, host, guest } = await room();
    host.send(cmd(id, 'SEEK', { positionMs: 10 }));
    await guest.next('JAM_EVENT');
    await fake.ctl('/realtime/jam', { jamSessionId: id, action: 'gap' });
    host.send(cmd(id, 'SEEK', { positionMs: 20 }));
    assert.equal((await guest.next('JAM_EVENT')).sequence, 3); // 2 was never sent
    guest.send({ type: 'SYNC', cid: 's1', jamSessionId: id, lastAppliedSequence: 1 });
    assert.deepEqual([(await guest.next('JAM_EVENT')).sequence, (await guest.next('JAM_EVENT')).sequence], [2, 3]);
    guest.send({ type: 'SYNC', cid: 's2', jamSessionId: id, lastAppliedSequence: 0 });
    const state = (await guest.next('JAM_STATE')).state;
    assert.deepEqual([state.sequence, state.isPlaying], [3, false]);
    assert.ok(state.positionMs >= 20);

    await fake.ctl('/realtime/jam', { jamSessionId: id, action: 'resync' });
    await guest.next('JAM_RESYNC_REQUIRED');
    host.ws.close();
    guest.ws.close();
  });

  it('holds acknowledgements, answers a scripted error, and refuses a room that is not the user\'s', async () => {
    const { id, host, guest } = await room();
    await fake.ctl('/realtime/jam', { jamSessionId: id, action: 'hold-acks' });
    const seek = cmd(id, 'SEEK', { positionMs: 5 });
    host.send(seek);
    await host.next('JAM_EVENT');
    assert.equal(host.frames.some((f) => f.type === 'ACK'), false);
    await fake.ctl('/realtime/jam', { jamSessionId: id, action: 'release-acks' });
    assert.equal((await host.next('ACK')).cid, seek.cid);

    await fake.ctl('/realtime/jam', { jamSessionId: id, action: 'error', code: 'rate_limited', retryAfterSeconds: 3 });
    const limited = cmd(id, 'SEEK', { positionMs: 6 });
    host.send(limited);
    assert.deepEqual(await host.next('ERROR'), { type: 'ERROR', code: 'rate_limited', cid: limited.cid, retryAfterSeconds: 3 });

    const stranger = await open((await fake.login('edge@quorvane.test')).accessToken);
    stranger.send({ type: 'JAM_JOIN', cid: 'j9', jamSessionId: id, lastAppliedSequence: 0 });
    assert.equal((await stranger.next('ERROR')).code, 'forbidden');
    assert.equal(await stranger.closed, 4403);
    host.ws.close();
    guest.ws.close();
  });

  it('revokes a kicked guest, closes a leaver with 4403 and everyone when the host ends', async () => {
    const { id, host, guest } = await room();
    const alexId = (await fake.api('/api/v1/jam/room', { token: demo })).body.members.find((m: any) => m.role === 'guest').userId;
    await fake.api('/api/v1/jam/kick', { method: 'POST', token: demo, json: { userId: alexId } });
    await guest.next('SESSION_REVOKED');
    assert.equal(await guest.closed, 4403);

    const code = (await fake.api('/api/v1/jam/room', { token: demo })).body.joinCode;
    await fake.api('/api/v1/jam/join', { method: 'POST', token: alex, json: { joinCode: code, playbackMode: 'remote' } });
    const back = await open(alex);
    back.send({ type: 'JAM_JOIN', cid: 'j2', jamSessionId: id, lastAppliedSequence: 0 });
    await back.next('JAM_STATE');
    await fake.api('/api/v1/jam/leave', { method: 'POST', token: alex });
    assert.equal(await back.closed, 4403);
    await fake.api('/api/v1/jam/end', { method: 'POST', token: demo });
    assert.equal(await host.closed, 4403);
  });
});

describe('realtime control', () => {
  it('lists sockets, pushes frames, texts and binary data, and drops sockets with or without a code', async () => {
    const { s, id } = await register(demo, 'Quorvane on Linux', 'install-ctl-01');
    const plain = await open(alex);
    const { sockets } = await fake.ctl('/realtime/sockets');
    assert.deepEqual(
      sockets.map((x: any) => [x.email, x.kind, x.deviceId]).sort(),
      [['alex@quorvane.test', 'new', null], ['demo@quorvane.test', 'connect', id]],
    );
    assert.equal((await fake.ctl('/realtime/push', { deviceId: id, frame: { type: 'CUSTOM', n: 1 } })).sent, 1);
    assert.deepEqual(await s.next('CUSTOM'), { type: 'CUSTOM', n: 1 });
    assert.equal((await fake.ctl('/realtime/push', { email: 'demo@quorvane.test', text: 'x' })).sent, 1);
    assert.equal((await s.next('TEXT')).text, 'x');
    await fake.ctl('/realtime/push', { email: 'demo@quorvane.test', binaryBase64: 'AAE=' });
    await s.next('BINARY');
    assert.equal((await fake.ctl('/realtime/push', {})).error, 'one of "frame", "text" or "binaryBase64" is required');

    await fake.ctl('/realtime/config', { pongDelayMs: 50 });
    const sent = Date.now();
    await settle(plain);
    assert.ok(Date.now() - sent >= 40);

    assert.equal((await fake.ctl('/realtime/drop', { email: 'alex@quorvane.test', code: 4401 })).dropped, 1);
    assert.equal(await plain.closed, 4401);
    await fake.ctl('/realtime/drop', { deviceId: id });
    assert.equal(await s.closed, 1006);
    assert.deepEqual((await fake.ctl('/realtime/sockets')).sockets, []);
  });
});
