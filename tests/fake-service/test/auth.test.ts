import assert from 'node:assert/strict';
import { createHash, randomBytes } from 'node:crypto';
import { after, before, describe, it } from 'node:test';
import { DEMO, errorOf, startFake, type Fake } from './harness.ts';

let fake: Fake;
before(async () => {
  fake = await startFake();
});
after(async () => {
  await fake.stop();
});

describe('password sign-in', () => {
  it('issues a token pair that opens /me with every key present', async () => {
    const pair = await fake.login();
    assert.match(pair.accessToken, /^qat_/);
    assert.match(pair.refreshToken, /^qrt_/);
    assert.ok(Number.isInteger(pair.accessTokenExpiresAtMs) && pair.accessTokenExpiresAtMs > Date.now());
    const me = await fake.api('/api/v1/me', { token: pair.accessToken });
    assert.equal(me.status, 200);
    assert.equal(me.body.user.email, DEMO.email);
    assert.deepEqual(Object.keys(me.body.user), ['id', 'email', 'displayName', 'handle', 'avatarUrl', 'bannerUrl', 'role', 'tier']);
    assert.ok(me.body.preferences);
    assert.equal(typeof me.body.onboardedAt, 'string');
  });

  it('sends explicit nulls for a user who has not onboarded', async () => {
    const pair = await fake.login('new@quorvane.test');
    const me = await fake.api('/api/v1/me', { token: pair.accessToken });
    assert.equal(me.body.preferences, null);
    assert.equal(me.body.onboardedAt, null);
    assert.equal(me.body.user.avatarUrl, null);
    assert.equal(me.body.user.bannerUrl, null);
  });

  it('refuses wrong credentials in the service error shape', async () => {
    for (const [email, password] of [[DEMO.email, 'wrong password'], ['nobody@quorvane.test', DEMO.password]]) {
      const r = await fake.api('/api/v1/auth/login', { method: 'POST', json: { email, password } });
      assert.equal(r.status, 401);
      assert.equal(errorOf(r.body).code, 'invalid_credentials');
    }
    const missing = await fake.api('/api/v1/auth/login', { method: 'POST', json: { email: DEMO.email } });
    assert.equal(missing.status, 400);
    assert.equal(errorOf(missing.body).code, 'invalid_input');
  });

  it('rate-limits repeated failures with retry-after', async () => {
    const email = 'alex@quorvane.test';
    let last;
    for (let i = 0; i < 11; i++) last = await fake.api('/api/v1/auth/login', { method: 'POST', json: { email, password: 'nope' } });
    assert.equal(last!.status, 429);
    const err = errorOf(last!.body);
    assert.equal(err.code, 'rate_limited');
    assert.ok(err.retryAfterSeconds! > 0);
    assert.equal(last!.headers.get('retry-after'), String(err.retryAfterSeconds));
  });

  it('rejects missing, malformed and unknown bearer tokens', async () => {
    for (const authorization of [undefined, 'Basic abc', 'Bearer qat_unknown']) {
      const r = await fake.api('/api/v1/me', { headers: authorization ? { authorization } : {} });
      assert.equal(r.status, 401);
      assert.equal(errorOf(r.body).code, 'unauthenticated');
    }
  });
});

describe('refresh tokens', () => {
  it('rotates: the new pair works, the spent token is refused and ends the session', async () => {
    const first = await fake.login();
    const second = await fake.api('/api/v1/auth/refresh', { method: 'POST', json: { refreshToken: first.refreshToken } });
    assert.equal(second.status, 200);
    assert.notEqual(second.body.refreshToken, first.refreshToken);
    assert.equal((await fake.api('/api/v1/me', { token: second.body.accessToken })).status, 200);

    const replay = await fake.api('/api/v1/auth/refresh', { method: 'POST', json: { refreshToken: first.refreshToken } });
    assert.equal(replay.status, 401);
    assert.equal(errorOf(replay.body).details?.reason, 'reused');
    // The replay ended the whole session: its newer tokens are dead too.
    const after = await fake.api('/api/v1/auth/refresh', { method: 'POST', json: { refreshToken: second.body.refreshToken } });
    assert.equal(after.status, 401);
    assert.equal((await fake.api('/api/v1/me', { token: second.body.accessToken })).status, 401);
  });

  it('expires access tokens by the fake clock while the refresh token still works', async () => {
    const pair = await fake.login();
    try {
      await fake.ctl('/clock', { offsetMs: 16 * 60 * 1000 });
      const me = await fake.api('/api/v1/me', { token: pair.accessToken });
      assert.equal(me.status, 401);
      assert.equal(errorOf(me.body).details?.reason, 'token_expired');
      const next = await fake.api('/api/v1/auth/refresh', { method: 'POST', json: { refreshToken: pair.refreshToken } });
      assert.equal(next.status, 200);
      assert.equal((await fake.api('/api/v1/me', { token: next.body.accessToken })).status, 200);
      // Past the refresh token's life the session cannot be renewed.
      await fake.ctl('/clock', { offsetMs: 31 * 24 * 3600 * 1000 });
      const late = await fake.api('/api/v1/auth/refresh', { method: 'POST', json: { refreshToken: next.body.refreshToken } });
      assert.equal(late.status, 401);
      assert.equal(errorOf(late.body).details?.reason, 'expired');
    } finally {
      await fake.ctl('/clock', { offsetMs: 0 });
    }
  });

  it('refuses every refresh token after the control server revokes them', async () => {
    const pair = await fake.login();
    const out = await fake.ctl('/tokens/revoke', {});
    assert.ok(out.revoked >= 1);
    const r = await fake.api('/api/v1/auth/refresh', { method: 'POST', json: { refreshToken: pair.refreshToken } });
    assert.equal(r.status, 401);
    assert.equal(errorOf(r.body).details?.reason, 'revoked');
  });

  it('logout ends one session, logout-all ends every session', async () => {
    const a = await fake.login();
    const b = await fake.login();
    assert.equal((await fake.api('/api/v1/auth/logout', { method: 'POST', token: a.accessToken, json: {} })).status, 200);
    assert.equal((await fake.api('/api/v1/me', { token: a.accessToken })).status, 401);
    assert.equal((await fake.api('/api/v1/auth/refresh', { method: 'POST', json: { refreshToken: a.refreshToken } })).status, 401);
    assert.equal((await fake.api('/api/v1/me', { token: b.accessToken })).status, 200);
    const c = await fake.login();
    assert.equal((await fake.api('/api/v1/auth/logout-all', { method: 'POST', token: c.accessToken })).status, 200);
    for (const t of [b, c]) {
      assert.equal((await fake.api('/api/v1/me', { token: t.accessToken })).status, 401);
      assert.equal((await fake.api('/api/v1/auth/refresh', { method: 'POST', json: { refreshToken: t.refreshToken } })).status, 401);
    }
  });
});

describe('registration and browser sign-in', () => {
  it('registers a new account and refuses a taken address', async () => {
    const email = `reg-${randomBytes(4).toString('hex')}@example.test`;
    const ok = await fake.api('/api/v1/auth/register', { method: 'POST', json: { email, password: 'Sufficiently1Long', displayName: 'Reg Test' } });
    assert.equal(ok.status, 201);
    const me = await fake.api('/api/v1/me', { token: ok.body.accessToken });
    assert.equal(me.body.user.email, email);
    assert.equal(me.body.onboardedAt, null);
    const again = await fake.api('/api/v1/auth/register', { method: 'POST', json: { email, password: 'Sufficiently1Long', displayName: 'Reg Test' } });
    assert.equal(again.status, 409);
    assert.equal(errorOf(again.body).code, 'email_taken');
  });

  it('checks the password rule', async () => {
    const cases: [string, string][] = [
      ['Short1a', 'Use at least 12 characters.'],
      ['alllowercase123', 'Include an uppercase letter, a lowercase letter, and a number.'],
      ['NoDigitsHereAtAll', 'Include an uppercase letter, a lowercase letter, and a number.'],
    ];
    for (const [password, message] of cases) {
      const r = await fake.api('/api/v1/auth/register', { method: 'POST', json: { email: 'x@example.test', password, displayName: 'X' } });
      assert.equal(r.status, 400, password);
      assert.equal(errorOf(r.body).message, message);
    }
  });

  it('completes the proof-key round trip and refuses a wrong verifier or a spent code', async () => {
    const verifier = randomBytes(48).toString('base64url').slice(0, 64);
    const challenge = createHash('sha256').update(verifier).digest('base64url');
    const start = async (): Promise<{ code: string; state: string }> => {
      const auth = await fake.api('/api/v1/auth/oauth/google/authorize', { method: 'POST', json: { codeChallenge: challenge } });
      assert.equal(auth.status, 200);
      const consent = await fetch(auth.body.authorizeUrl, { redirect: 'manual' });
      assert.equal(consent.status, 302);
      const back = new URL(consent.headers.get('location')!);
      assert.equal(back.protocol, 'quorvane:');
      assert.equal(back.searchParams.get('state'), auth.body.state);
      return { code: back.searchParams.get('code')!, state: auth.body.state };
    };
    const { code } = await start();
    const wrong = await fake.api('/api/v1/auth/oauth/exchange', { method: 'POST', json: { code, codeVerifier: 'x'.repeat(64) } });
    assert.equal(wrong.status, 400);
    // The code was spent by the failed attempt.
    assert.equal((await fake.api('/api/v1/auth/oauth/exchange', { method: 'POST', json: { code, codeVerifier: verifier } })).status, 400);

    const second = await start();
    const ok = await fake.api('/api/v1/auth/oauth/exchange', { method: 'POST', json: { code: second.code, codeVerifier: verifier } });
    assert.equal(ok.status, 200);
    assert.equal((await fake.api('/api/v1/me', { token: ok.body.accessToken })).body.user.email, DEMO.email);

    const unknown = await fake.api('/api/v1/auth/oauth/myspace/authorize', { method: 'POST', json: { codeChallenge: challenge } });
    assert.equal(unknown.status, 404);
    assert.equal(errorOf(unknown.body).message, 'That sign-in method is not available.');
  });
});

describe('password reset refusals', () => {
  it('names the token state in details.reason', async () => {
    const cases: [string, string][] = [
      ['reset-expired-token', 'expired_token'],
      ['reset-used-token', 'used_token'],
      ['no-such-token', 'invalid_token'],
    ];
    for (const [token, reason] of cases) {
      const r = await fake.api('/api/v1/auth/password/reset', { method: 'POST', json: { token, password: 'Another1Password' } });
      assert.equal(r.status, 400, token);
      assert.equal(errorOf(r.body).code, 'invalid_token', token);
      assert.deepEqual(errorOf(r.body).details, { reason }, token);
    }
  });
});

describe('stored personalization', () => {
  it('holds an appearance envelope for the demo account only', async () => {
    await fake.ctl('/reset', {});
    const demo = await fake.login();
    const own = await fake.api('/api/v1/account/personalization', { token: demo.accessToken });
    assert.equal(own.status, 200);
    assert.equal(own.body.appearance.value.accent, 'violet');
    assert.equal(typeof own.body.appearance.updatedAt, 'number');
    assert.ok(own.body.appearance.updatedAt < Date.now());
    const other = await fake.login('alex@quorvane.test');
    const theirs = await fake.api('/api/v1/account/personalization', { token: other.accessToken });
    assert.equal(theirs.body.appearance, null);
  });
});
