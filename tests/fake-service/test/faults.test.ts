import assert from 'node:assert/strict';
import { after, afterEach, before, describe, it } from 'node:test';
import { errorOf, startFake, type Fake } from './harness.ts';

let fake: Fake;
before(async () => {
  fake = await startFake();
});
afterEach(async () => {
  await fake.ctl('/clear', {});
});
after(async () => {
  await fake.stop();
});

describe('failure injection', () => {
  it('answers an injected status the given number of times, then normally', async () => {
    const rule = await fake.ctl('/fail', { path: '^/api/v1/health$', mode: 'status', status: 503, times: 2, headers: { 'retry-after': '7' } });
    assert.equal(rule.ok, true);
    for (let i = 0; i < 2; i++) {
      const r = await fake.api('/api/v1/health');
      assert.equal(r.status, 503);
      assert.equal(r.headers.get('retry-after'), '7');
      assert.equal(errorOf(r.body).code, 'unavailable');
    }
    assert.equal((await fake.api('/api/v1/health')).status, 200);
  });

  it('sends a custom body, text or JSON', async () => {
    await fake.ctl('/fail', { path: 'health', mode: 'status', status: 502, body: '<html>bad gateway</html>', times: 1 });
    const text = await fetch(`${fake.base}/api/v1/health`);
    assert.equal(text.status, 502);
    assert.equal(await text.text(), '<html>bad gateway</html>');
    await fake.ctl('/fail', { path: 'health', mode: 'status', status: 200, body: { nope: true }, times: 1 });
    assert.deepEqual((await fake.api('/api/v1/health')).body, { nope: true });
  });

  it('delays an answer without changing it', async () => {
    await fake.ctl('/fail', { path: '^/api/v1/health$', mode: 'delay', delayMs: 300, times: 1 });
    const started = Date.now();
    const delayed = await fake.api('/api/v1/health');
    assert.ok(Date.now() - started >= 290);
    assert.equal(delayed.status, 200);
    assert.equal(delayed.body.ok, true);
    const bad = await fake.ctl('/fail', { path: 'health', mode: 'delay', delayMs: -1 });
    assert.equal(bad.ok, undefined);
  });

  it('resets the connection', async () => {
    await fake.ctl('/fail', { path: 'health', mode: 'reset', times: 1 });
    await assert.rejects(fetch(`${fake.base}/api/v1/health`));
    assert.equal((await fake.api('/api/v1/health')).status, 200);
  });

  it('stalls until the client gives up, and matches only the given method', async () => {
    await fake.ctl('/fail', { path: 'health', mode: 'stall', method: 'GET' });
    const started = Date.now();
    await assert.rejects(fetch(`${fake.base}/api/v1/health`, { signal: AbortSignal.timeout(300) }));
    assert.ok(Date.now() - started >= 290);
    // A HEAD of the same path is not matched by the GET rule.
    assert.equal((await fetch(`${fake.base}/api/v1/health`, { method: 'HEAD' })).status, 200);
  });

  it('trickles a slow body that still arrives whole', async () => {
    await fake.ctl('/fail', { path: 'health', mode: 'slow-body', delayMs: 40, times: 1 });
    const started = Date.now();
    const r = await fake.api('/api/v1/health');
    assert.equal(r.status, 200);
    assert.equal(r.body.ok, true);
    assert.ok(Date.now() - started >= 300, 'body should take several pauses');
  });

  it('answers download bodies of a chosen size, coding and length', async () => {
    const cases = [
      { rule: { size: 1000 }, status: 200, length: '1000', bytes: 1000 },
      { rule: { size: 10, status: 403 }, status: 403, length: '10', bytes: 10 },
      { rule: { size: 500, length: 'missing' }, status: 200, length: null, bytes: 500 },
      { rule: { size: 300000, coding: 'gzip' }, status: 200, encoding: 'gzip', bytes: 300000 },
      { rule: { size: 300000, coding: 'br' }, status: 200, encoding: 'br', bytes: 300000 },
    ] as const;
    for (const c of cases) {
      await fake.ctl('/fail', { path: '^/offline/song$', mode: 'bytes', times: 1, ...c.rule });
      const r = await fetch(`${fake.base}/offline/song`);
      assert.equal(r.status, c.status);
      if ('length' in c) assert.equal(r.headers.get('content-length'), c.length);
      if ('encoding' in c) assert.equal(r.headers.get('content-encoding'), c.encoding);
      const body = Buffer.from(await r.arrayBuffer());
      assert.equal(body.length, c.bytes);
      assert.equal(body[c.bytes - 1], (c.bytes - 1) % 251);
    }
    // A wrong length: the body ends before the promised byte.
    await fake.ctl('/fail', { path: '^/offline/short$', mode: 'bytes', size: 100, length: 'wrong', times: 1 });
    await assert.rejects(async () => {
      const r = await fetch(`${fake.base}/offline/short`);
      await r.arrayBuffer();
    });
    // A picture of an exact size that still decodes as a PNG.
    await fake.ctl('/fail', { path: '^/offline/art$', mode: 'bytes', size: 5000, picture: true, times: 1 });
    const art = await fetch(`${fake.base}/offline/art`);
    assert.equal(art.headers.get('content-type'), 'image/png');
    const png = Buffer.from(await art.arrayBuffer());
    assert.equal(png.length, 5000);
    assert.deepEqual([...png.subarray(1, 4)], [0x50, 0x4e, 0x47]);
  });

  it('answers a chain of redirects before the request itself', async () => {
    await fake.ctl('/fail', { path: '^/api/v1/health$', mode: 'redirect', count: 3, times: 1 });
    let url = `${fake.base}/api/v1/health`;
    for (let i = 0; i < 3; i++) {
      const r = await fetch(url, { redirect: 'manual' });
      assert.equal(r.status, 302);
      url = new URL(r.headers.get('location')!, fake.base).toString();
    }
    const end = await fetch(url, { redirect: 'manual' });
    assert.equal(end.status, 200);
  });

  it('refuses a bad rule', async () => {
    const res = await fetch(`${fake.control}/fail`, { method: 'POST', body: JSON.stringify({ path: '(', mode: 'stall' }) });
    assert.equal(res.status, 400);
    const mode = await fetch(`${fake.control}/fail`, { method: 'POST', body: JSON.stringify({ path: 'x', mode: 'explode' }) });
    assert.equal(mode.status, 400);
  });
});

describe('request log and headers', () => {
  it('records method, path, query, headers and body', async () => {
    await fake.ctl('/requests/clear', {});
    await fake.api('/api/v1/auth/login?x=1', { method: 'POST', json: { email: 'a@b.c', password: 'p' }, headers: { 'x-quorvane-client': 'test/1' } });
    const { requests } = await fake.ctl('/requests');
    assert.equal(requests.length, 1);
    const [r] = requests;
    assert.equal(r.method, 'POST');
    assert.equal(r.path, '/api/v1/auth/login');
    assert.deepEqual(r.query, { x: '1' });
    assert.equal(r.headers['x-quorvane-client'], 'test/1');
    assert.deepEqual(JSON.parse(Buffer.from(r.body, 'base64').toString()), { email: 'a@b.c', password: 'p' });
  });

  it('answers preflights and puts CORS headers and a request id on every answer', async () => {
    const pre = await fetch(`${fake.base}/api/v1/me`, {
      method: 'OPTIONS',
      headers: { origin: 'api://localhost', 'access-control-request-method': 'PATCH', 'access-control-request-headers': 'authorization, content-type' },
    });
    assert.equal(pre.status, 204);
    assert.equal(pre.headers.get('access-control-allow-origin'), 'api://localhost');
    assert.match(pre.headers.get('access-control-allow-methods')!, /PATCH/);
    assert.equal(pre.headers.get('access-control-allow-headers'), 'authorization, content-type');
    for (const path of ['/api/v1/health', '/api/v1/me', '/api/v1/missing']) {
      const r = await fetch(fake.base + path, { headers: { origin: 'http://example.test' } });
      assert.match(r.headers.get('x-request-id')!, /^[0-9a-f-]{36}$/);
      assert.equal(r.headers.get('access-control-allow-origin'), 'http://example.test');
      assert.match(r.headers.get('access-control-expose-headers')!, /retry-after/);
      assert.match(r.headers.get('access-control-expose-headers')!, /x-request-id/);
    }
  });
});
