// Playback test media: compressed variants, pure test signals, a stream of no audio, a stream without a
// length, and failing one track's lookup.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, afterEach, before, describe, it } from 'node:test';
import { request } from 'node:http';
import { startFake, type Fake } from './harness.ts';

type Source = { quality: string; url: string };

let fake: Fake;
let token: string;
// A cache of our own, so the encoding itself runs here (and is removed afterwards).
const cache = mkdtempSync(join(tmpdir(), 'fake-media-test-'));
before(async () => {
  process.env.FAKE_MEDIA_CACHE = cache;
  fake = await startFake();
  token = (await fake.login()).accessToken;
});
afterEach(async () => {
  await fake.ctl('/clear', {});
});
after(async () => {
  await fake.stop();
  rmSync(cache, { recursive: true, force: true });
});

async function sources(id: string): Promise<Source[]> {
  const songs = await fake.api(`/api/v1/songs?ids=${encodeURIComponent(id)}`, { token });
  assert.equal(songs.status, 200);
  return songs.body.data[0].downloadUrl;
}

async function bytes(url: string, range?: string): Promise<{ status: number; headers: Headers; body: Buffer }> {
  const r = await fetch(url, range ? { headers: { range } } : {});
  return { status: r.status, headers: r.headers, body: Buffer.from(await r.arrayBuffer()) };
}

/** Peak absolute sample and zero crossings per second of a 16-bit mono WAV's samples between two seconds. */
function measure(wav: Buffer, fromS: number, toS: number): { peak: number; crossingsPerS: number } {
  const rate = wav.readUInt32LE(24);
  let peak = 0;
  let crossings = 0;
  let last = 0;
  for (let i = Math.floor(fromS * rate); i < Math.floor(toS * rate); i++) {
    const v = wav.readInt16LE(44 + i * 2);
    peak = Math.max(peak, Math.abs(v));
    if ((last < 0 && v >= 0) || (last >= 0 && v < 0)) crossings++;
    last = v;
  }
  return { peak, crossingsPerS: crossings / (toS - fromS) };
}

describe('compressed variants', () => {
  it('offers MP3 and Ogg Opus below the best WAV, and serves them with byte ranges from one encoding', async () => {
    const search = await fake.api('/api/v1/search?q=Tone%201', { token });
    const list = await sources(search.body.tracks[0].id);
    assert.deepEqual(list.map((s) => s.quality), ['96kbps', '160kbps', '320kbps', 'mpeg 128kbps', 'opus 96kbps']);

    const cases: [string, string, (b: Buffer) => boolean][] = [
      ['mpeg 128kbps', 'audio/mpeg', (b) => b.subarray(0, 3).toString() === 'ID3' || (b[0] === 0xff && (b[1]! & 0xe0) === 0xe0)],
      ['opus 96kbps', 'audio/ogg', (b) => b.subarray(0, 4).toString() === 'OggS' && b.includes('OpusHead')],
    ];
    for (const [quality, type, looksRight] of cases) {
      const url = list.find((s) => s.quality === quality)!.url;
      const whole = await bytes(url);
      assert.equal(whole.status, 200, quality);
      assert.equal(whole.headers.get('content-type'), type);
      assert.equal(whole.headers.get('accept-ranges'), 'bytes');
      assert.ok(looksRight(whole.body), `${quality} starts as its format`);
      // An 8-second tone at 128 or 96 kbit/s: tens of kilobytes, far less than the WAV.
      assert.ok(whole.body.length > 40_000 && whole.body.length < 200_000, `${quality}: ${whole.body.length} bytes`);
      const part = await bytes(url, 'bytes=100-4099');
      assert.equal(part.status, 206);
      assert.equal(part.headers.get('content-range'), `bytes 100-4099/${whole.body.length}`);
      assert.deepEqual(part.body, whole.body.subarray(100, 4100));
      assert.deepEqual((await bytes(url)).body, whole.body, 'the cached file is served again');
      // A link signed for one format does not open another.
      const other = url.replace(/\.(mp3|opus)\?/, (_m, ext: string) => (ext === 'mp3' ? '.opus?' : '.mp3?'));
      assert.equal((await bytes(other)).status, 403);
    }
  });

  it('gives a track made for a compressed format only that format, as lookup and track page', async () => {
    for (const [id, quality, ext] of [['qtshortmp3', '128kbps', 'mp3'], ['quorvane:track:qtlongopusa', '96kbps', 'opus']] as const) {
      const list = await sources(id);
      assert.equal(list.length, 1, id);
      assert.equal(list[0]!.quality, quality);
      assert.match(new URL(list[0]!.url).pathname, new RegExp(`\\.${ext}$`));
      const page = await fake.api(`/api/v1/tracks/${id}`, { token });
      assert.match(new URL(page.body.downloadUrl).pathname, new RegExp(`\\.${ext}$`));
    }
  });
});

describe('test signals', () => {
  it('are pure sines at their level and frequency', async () => {
    const table: [string, number, number][] = [
      ['qtsine60hz8db', 60, -8],
      ['qtsine8khz8db', 8000, -8],
      ['qtsine1khz8db', 1000, -8],
      ['qtsine1khz30', 1000, -30],
    ];
    for (const [id, hz, dbfs] of table) {
      const wav = (await bytes((await sources(id)).find((s) => s.quality === '320kbps')!.url)).body;
      assert.equal(wav.readUInt32LE(40), 30 * 22050 * 2, id);
      const { peak, crossingsPerS } = measure(wav, 5, 6);
      const level = 20 * Math.log10(peak / 32767);
      assert.ok(Math.abs(level - dbfs) < 0.1, `${id}: ${level.toFixed(2)} dBFS`);
      assert.ok(Math.abs(crossingsPerS - 2 * hz) <= 2, `${id}: ${crossingsPerS} crossings a second`);
    }
  });

  it('stay out of search, and an unknown id is still an unknown song', async () => {
    const search = await fake.api('/api/v1/search?q=Sine', { token });
    assert.equal(search.body.tracks.length, 0);
    assert.equal((await fake.api('/api/v1/tracks/qtsine99hz', { token })).status, 404);
  });
});

describe('broken streams', () => {
  it('serves bytes that are no audio, the same on every request and by range', async () => {
    const url = (await sources('qtnoisebytes'))[2]!.url;
    const whole = await bytes(url);
    assert.equal(whole.status, 200);
    assert.notEqual(whole.body.subarray(0, 4).toString(), 'RIFF');
    assert.equal(whole.body.length, 44 + 10 * 22050 * 2);
    assert.deepEqual((await bytes(url, 'bytes=10-19')).body, whole.body.subarray(10, 20));
    assert.deepEqual((await bytes(url)).body, whole.body);
  });

  it('sends one WAV without a Content-Length, chunked, and without byte ranges', async () => {
    const url = new URL((await sources('qtnolength01'))[2]!.url);
    const answer = await new Promise<{ headers: Record<string, unknown>; status: number; body: Buffer }>((resolve, reject) => {
      // Node's own client, to see the framing headers as sent.
      request(url, { headers: { range: 'bytes=100-' } }, (res) => {
        const chunks: Buffer[] = [];
        res.on('data', (c: Buffer) => chunks.push(c));
        res.on('end', () => resolve({ headers: res.headers, status: res.statusCode!, body: Buffer.concat(chunks) }));
      }).on('error', reject).end();
    });
    assert.equal(answer.status, 200, 'a range is not honoured');
    assert.equal(answer.headers['content-length'], undefined);
    assert.equal(answer.headers['transfer-encoding'], 'chunked');
    assert.equal(answer.headers['accept-ranges'], undefined);
    assert.equal(answer.body.subarray(0, 4).toString(), 'RIFF');
    assert.equal(answer.body.length, 44 + 12 * 22050 * 2);
  });
});

describe('failing one lookup', () => {
  it('matches a rule on the decoded query, so one track fails and the others do not', async () => {
    const rule = await fake.ctl('/fail', { path: '^/api/v1/songs$', query: 'ids=quorvane:track:qtsine60hz8db($|&)', mode: 'status', status: 500 });
    assert.equal(rule.ok, true);
    const failing = await fake.api(`/api/v1/songs?ids=${encodeURIComponent('quorvane:track:qtsine60hz8db')}`, { token });
    assert.equal(failing.status, 500);
    for (const id of ['qtsine60hz8db', 'quorvane:track:qtsine8khz8db']) {
      assert.equal((await fake.api(`/api/v1/songs?ids=${encodeURIComponent(id)}`, { token })).status, 200, id);
    }
    assert.equal((await fake.ctl('/rules')).rules[0].query, 'ids=quorvane:track:qtsine60hz8db($|&)');
    const bad = await fake.ctl('/fail', { path: 'songs', query: '(', mode: 'status' });
    assert.match(bad.error, /bad "query"/);
  });
});
