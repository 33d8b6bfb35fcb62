import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { errorOf, startFake, type Fake } from './harness.ts';

let fake: Fake;
let token: string;
let streamUrl: string;
before(async () => {
  fake = await startFake();
  token = (await fake.login()).accessToken;
  // The "Short Tones" album: 8-second tones.
  const search = await fake.api('/api/v1/search?q=Tone%201', { token });
  const trackId = search.body.tracks[0].id;
  const songs = await fake.api(`/api/v1/songs?ids=${encodeURIComponent(trackId)}`, { token });
  assert.equal(songs.body.success, true);
  const sources = songs.body.data[0].downloadUrl;
  streamUrl = sources.find((s: { quality: string }) => s.quality === '320kbps').url;
});
after(async () => {
  await fake.stop();
});

const SIZE = 44 + 8 * 22050 * 2;

describe('audio streams', () => {
  it('serves the whole WAV with its length and accepts ranges', async () => {
    const full = await fetch(streamUrl);
    assert.equal(full.status, 200);
    assert.equal(full.headers.get('accept-ranges'), 'bytes');
    assert.equal(full.headers.get('content-type'), 'audio/wav');
    const bytes = Buffer.from(await full.arrayBuffer());
    assert.equal(bytes.length, SIZE);
    assert.equal(bytes.subarray(0, 4).toString(), 'RIFF');
    assert.equal(bytes.subarray(8, 12).toString(), 'WAVE');
    assert.equal(bytes.readUInt32LE(24), 22050);
    assert.equal(bytes.readUInt32LE(40), SIZE - 44);
    assert.ok(bytes.subarray(44 + 22050, 44 + 22150).some((b) => b !== 0), 'the tone is not silence');

    // Ranges must be exact slices of the whole file, including odd offsets inside a sample.
    const ranges: [string, number, number][] = [
      ['bytes=0-99', 0, 99],
      ['bytes=45-1000', 45, 1000],
      // Across the pieces a long body is sent in, from an odd offset.
      ['bytes=65535-196609', 65535, 196609],
      ['bytes=100000-', 100000, SIZE - 1],
      ['bytes=-500', SIZE - 500, SIZE - 1],
      [`bytes=${SIZE - 10}-${SIZE + 100}`, SIZE - 10, SIZE - 1],
    ];
    for (const [range, start, end] of ranges) {
      const r = await fetch(streamUrl, { headers: { range } });
      assert.equal(r.status, 206, range);
      assert.equal(r.headers.get('content-range'), `bytes ${start}-${end}/${SIZE}`);
      assert.deepEqual(Buffer.from(await r.arrayBuffer()), bytes.subarray(start, end + 1), range);
    }
    const beyond = await fetch(streamUrl, { headers: { range: `bytes=${SIZE}-` } });
    assert.equal(beyond.status, 416);
    assert.equal(beyond.headers.get('content-range'), `bytes */${SIZE}`);
    const head = await fetch(streamUrl, { method: 'HEAD' });
    assert.equal(head.status, 200);
  });

  it('answers on after a client leaves a stream it has only begun to read', async () => {
    const leaving = new AbortController();
    const started = await fetch(streamUrl, { signal: leaving.signal });
    const reader = started.body!.getReader();
    assert.ok(((await reader.read()).value?.length ?? 0) > 0);
    leaving.abort();
    await reader.closed.catch(() => {});
    const again = await fetch(streamUrl, { headers: { range: 'bytes=0-3' } });
    assert.equal(again.status, 206);
    assert.equal(Buffer.from(await again.arrayBuffer()).toString(), 'RIFF');
  });

  it('refuses a tampered or expired stream link', async () => {
    const tampered = await fetch(streamUrl.replace(/sig=[^&]+/, 'sig=forged'));
    assert.equal(tampered.status, 403);
    try {
      await fake.ctl('/clock', { offsetMs: 7 * 3600 * 1000 });
      const expired = await fake.api(new URL(streamUrl).pathname + new URL(streamUrl).search);
      assert.equal(expired.status, 403);
      assert.equal(errorOf(expired.body).code, 'stream_expired');
    } finally {
      await fake.ctl('/clock', { offsetMs: 0 });
    }
  });
});

describe('image proxy and inbox', () => {
  it('answers a PNG of the asked width for an https source and 404 otherwise', async () => {
    const enc = (s: string): string => Buffer.from(s).toString('base64url');
    const ok = await fetch(`${fake.base}/api/image/${enc('https://i.scdn.co/image/abc')}.webp?w=64`);
    assert.equal(ok.status, 200);
    const png = Buffer.from(await ok.arrayBuffer());
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.equal(png.readUInt32BE(16), 64);
    assert.equal((await fetch(`${fake.base}/api/image/${enc('http://plain.example/a.jpg')}.webp?w=64`)).status, 404);
  });

  it('hands out inbox entries after a cursor, including ones the control server adds', async () => {
    const first = await fake.api('/api/v1/push/inbox', { token });
    assert.equal(first.status, 200);
    assert.ok(Number.isInteger(first.body.cursor));
    assert.ok(first.body.notifications.length >= 3);
    for (const n of first.body.notifications) assert.deepEqual(Object.keys(n), ['id', 'title', 'body', 'path']);
    const added = await fake.ctl('/inbox', { id: 'ntf-test-1', title: 'Hello', body: 'From a test', path: '/home' });
    const next = await fake.api(`/api/v1/push/inbox?after=${first.body.cursor}`, { token });
    assert.deepEqual(next.body.notifications, [{ id: 'ntf-test-1', title: 'Hello', body: 'From a test', path: '/home' }]);
    assert.ok(next.body.cursor >= added.seq && added.seq >= first.body.cursor, JSON.stringify({ first: first.body.cursor, added, next: next.body.cursor }));
    assert.equal((await fake.api('/api/v1/push/inbox')).status, 401);
  });

  it('keeps its cursors in milliseconds of its clock, so a look-back of 10 s replays no history', async () => {
    const HISTORY = ['ntf-blend-ready-1', 'ntf-collab-1', 'ntf-capsule-1'];
    const ids = (answer: { body: { notifications: { id: string }[] } }) => answer.body.notifications.map((n) => n.id);
    const { nowMs } = await fake.ctl('/clock');
    const first = await fake.api('/api/v1/push/inbox', { token });
    assert.deepEqual(ids(first).slice(0, 3), HISTORY);
    assert.ok(first.body.cursor >= nowMs && first.body.cursor < nowMs + 60_000, `cursor ${first.body.cursor}, clock ${nowMs}`);
    // What the desktop poller asks next: from 10,000 below the cursor it holds.
    const again = await fake.api(`/api/v1/push/inbox?after=${first.body.cursor - 10_000}`, { token });
    assert.deepEqual(ids(again).filter((id) => HISTORY.includes(id)), []);
    assert.ok(again.body.cursor >= first.body.cursor);
    // An item that arrives within the look-back is in the next answer.
    const added = await fake.ctl('/inbox', { id: 'ntf-new', title: 'T', body: 'B', path: '/home' });
    assert.ok(added.seq >= nowMs);
    const then = await fake.api(`/api/v1/push/inbox?after=${again.body.cursor - 10_000}`, { token });
    assert.ok(ids(then).includes('ntf-new'));
    assert.deepEqual(ids(then).filter((id) => HISTORY.includes(id)), []);
  });

  it('places inbox entries at a chosen position and empties an inbox', async () => {
    assert.deepEqual(await fake.ctl('/inbox/clear', {}), { ok: true });
    const { nowMs } = await fake.ctl('/clock');
    const empty = await fake.api('/api/v1/push/inbox', { token });
    assert.deepEqual(empty.body.notifications, []);
    assert.ok(empty.body.cursor >= nowMs);
    // An item ahead of the clock moves the cursor there; the next automatic one comes after it.
    const far = nowMs + 600_000;
    assert.deepEqual(await fake.ctl('/inbox', { id: 'far', title: 'T', body: 'B', path: '/capsule', seq: far }), { ok: true, seq: far });
    assert.deepEqual(await fake.ctl('/inbox', { id: 'next', title: 'T', body: 'B', path: '/capsule' }), { ok: true, seq: far + 1 });
    const after = await fake.api(`/api/v1/push/inbox?after=${far - 10_000}`, { token });
    assert.deepEqual(after.body.notifications.map((n: { id: string }) => n.id), ['far', 'next']);
    assert.equal(after.body.cursor, far + 1);
    assert.deepEqual(await fake.ctl('/inbox', { id: 'x', title: 'T', body: 'B', path: '/', seq: 1.5 }), {
      error: '"seq" must be a positive whole number',
    });
    assert.deepEqual(await fake.ctl('/inbox/clear', { email: 'nobody@quorvane.test' }), {
      error: 'no account nobody@quorvane.test',
    });
  });
});
