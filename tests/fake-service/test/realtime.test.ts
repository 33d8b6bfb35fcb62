import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import WebSocket from 'ws';
import { startFake, type Fake } from './harness.ts';

let fake: Fake;
let token: string;
before(async () => {
  fake = await startFake();
  token = (await fake.login()).accessToken;
});
after(async () => {
  await fake.stop();
});

/** Opens a socket with a fresh ticket and collects its frames. */
async function open(): Promise<{ ws: WebSocket; next: (type: string) => Promise<any> }> {
  const t = await fake.api('/api/v1/jam/ticket', { method: 'POST', token });
  assert.equal(t.status, 200);
  const ws = new WebSocket(t.body.url, ['quorvane.v1', `quorvane.ticket.${t.body.ticket}`]);
  const frames: any[] = [];
  const waiters: (() => void)[] = [];
  ws.on('message', (d) => {
    frames.push(JSON.parse(d.toString()));
    waiters.splice(0).forEach((w) => w());
  });
  await new Promise((resolve, reject) => {
    ws.once('open', resolve);
    ws.once('error', reject);
  });
  assert.equal(ws.protocol, 'quorvane.v1');
  const next = async (type: string): Promise<any> => {
    for (;;) {
      const i = frames.findIndex((f) => f.type === type);
      if (i >= 0) return frames.splice(i, 1)[0];
      await new Promise<void>((resolve) => waiters.push(resolve));
    }
  };
  return { ws, next };
}

describe('realtime channel', () => {
  it('greets, answers heartbeats and relays Connect commands between devices', async () => {
    const a = await open();
    const hello = await a.next('HELLO');
    assert.ok(Math.abs(hello.serverTimeMs - Date.now()) < 5000);
    a.ws.send(JSON.stringify({ type: 'HEARTBEAT', cid: 'hb1' }));
    assert.equal((await a.next('PONG')).cid, 'hb1');

    const b = await open();
    const device = (name: string, id: string): object => ({ installationId: id, name, type: 'desktop', platform: 'linux', supportsVolume: true });
    a.ws.send(JSON.stringify({ type: 'CONNECT_HELLO', cid: 'c1', device: device('Quorvane on Linux', 'install-a-0001') }));
    const idA = (await a.next('CONNECT_REGISTERED')).deviceId;
    b.ws.send(JSON.stringify({ type: 'CONNECT_HELLO', cid: 'c2', device: device('Other', 'install-b-0001') }));
    const idB = (await b.next('CONNECT_REGISTERED')).deviceId;
    let list = await b.next('CONNECT_DEVICES');
    while (list.devices.length < 2) list = await b.next('CONNECT_DEVICES');
    assert.deepEqual(list.devices.map((d: { id: string }) => d.id).sort(), [idA, idB].sort());

    b.ws.send(JSON.stringify({ type: 'CONNECT_COMMAND', cid: 'c3', targetDeviceId: idA, command: { kind: 'pause' } }));
    const cmd = await a.next('CONNECT_COMMAND');
    assert.deepEqual(cmd, { type: 'CONNECT_COMMAND', fromDeviceId: idB, command: { kind: 'pause' } });
    a.ws.close();
    b.ws.close();
  });

  it('refuses a socket without a valid ticket, and a ticket used twice', async () => {
    const t = await fake.api('/api/v1/jam/ticket', { method: 'POST', token });
    const url = t.body.url;
    const attempt = (protocols: string[]): Promise<string> =>
      new Promise((resolve) => {
        const ws = new WebSocket(url, protocols);
        ws.once('open', () => {
          ws.close();
          resolve('open');
        });
        ws.once('unexpected-response', (_req, res) => resolve(String(res.statusCode)));
        ws.once('error', () => resolve('error'));
      });
    assert.equal(await attempt(['quorvane.v1', 'quorvane.ticket.forged']), '401');
    assert.equal(await attempt(['quorvane.v1', `quorvane.ticket.${t.body.ticket}`]), 'open');
    assert.equal(await attempt(['quorvane.v1', `quorvane.ticket.${t.body.ticket}`]), '401');
  });
});
