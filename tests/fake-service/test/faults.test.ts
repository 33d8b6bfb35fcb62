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
