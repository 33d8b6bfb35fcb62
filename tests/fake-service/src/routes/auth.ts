// Health, sign-in, registration, token refresh, sign-out, browser sign-in, password reset, the profile answer.
import { randomBytes } from 'node:crypto';
import { checkPassword, hashPassword } from '../auth.ts';
import { clock } from '../clock.ts';
import { Ctx, reply } from '../context.ts';
import { defaultPreferences, emptyLibrary, newUser } from '../data/generate.ts';
import type { User } from '../data/types.ts';
import { ApiError, invalid } from '../errors.ts';
import type { Router } from '../router.ts';
import { Rng } from '../rng.ts';
import * as v from '../validate.ts';

export const OAUTH_PROVIDERS = ['google', 'github', 'discord'] as const;
export const CHALLENGE_RE = /^[A-Za-z0-9\-._~]{43}$/;
export const VERIFIER_RE = /^[A-Za-z0-9\-._~]{43,128}$/;
const PENDING_OAUTH_TTL_MS = 10 * 60 * 1000;

export function meResponse(u: User): object {
  return {
    user: {
      id: u.id,
      email: u.email,
      displayName: u.displayName,
      handle: u.handle,
      avatarUrl: u.avatarUrl,
      bannerUrl: u.bannerUrl,
      role: u.role,
      tier: u.tier,
    },
    preferences: u.preferences ? { ...u.preferences } : null,
    onboardedAt: u.onboardedAt,
  };
}

function sessionMeta(ctx: Ctx): { ipAddress: string | null; userAgent: string | null; client: string | null } {
  return {
    ipAddress: ctx.req.socket.remoteAddress ?? null,
    userAgent: ctx.header('user-agent') ?? null,
    client: ctx.header('x-quorvane-client') ?? null,
  };
}

const userRng = new Rng(0xacc0);

export function registerAuthRoutes(r: Router): void {
  r.get('/api/v1/health', (ctx) => ({ ok: true, status: 'ok', time: clock.iso(), version: 'fake', large: ctx.world.large }));

  r.post('/api/v1/auth/login', (ctx) => {
    const b = ctx.body();
    if (typeof b.email !== 'string' || typeof b.password !== 'string' || b.email.trim() === '' || b.password === '') {
      throw invalid('Enter your email and password.');
    }
    const email = v.str(b, 'email', { trim: true, max: 254 }).toLowerCase();
    v.str(b, 'password', { min: 1, max: 1024 });
    ctx.world.auth.checkLoginThrottle(email);
    const user = ctx.world.userByEmail(email);
    if (!user || !user.credentials || !checkPassword(b.password, user.credentials)) {
      ctx.world.auth.noteLoginFailure(email);
      throw new ApiError(401, 'invalid_credentials', 'Incorrect email or password.');
    }
    ctx.world.auth.clearLoginFailures(email);
    return ctx.world.auth.openSession(user.id, sessionMeta(ctx));
  });

  r.post('/api/v1/auth/register', (ctx) => {
    const b = ctx.body();
    const email = v.email(b, 'email');
    const password = v.newPassword(b, 'password');
    const displayName = v.str(b, 'displayName', { trim: true, min: 1, max: 60, message: 'Enter a name between 1 and 60 characters.' });
    if (ctx.world.userByEmail(email)) throw new ApiError(409, 'email_taken', 'An account with this email already exists.');
    let handle = email.split('@')[0]!.toLowerCase().replace(/[^a-z0-9_]/g, '').slice(0, 20) || 'listener';
    while (ctx.world.userByHandle(handle)) handle = `${handle.slice(0, 16)}${userRng.int(100, 999)}`;
    const user = newUser(userRng, { email, displayName, handle, createdAtMs: clock.now() });
    user.credentials = hashPassword(password);
    ctx.world.addUser(user, emptyLibrary());
    return reply(201, ctx.world.auth.openSession(user.id, sessionMeta(ctx)));
  });

  r.post('/api/v1/auth/refresh', (ctx) => {
    const b = ctx.body();
    const token = v.str(b, 'refreshToken', { min: 1, max: 512 });
    return ctx.world.auth.rotate(token);
  });

  r.post('/api/v1/auth/logout', (ctx) => {
    ctx.user();
    const session = ctx.world.auth.sessionOfAccessToken(ctx.header('authorization'));
    if (session) ctx.world.auth.revokeSession(session.id);
    return { ok: true };
  });

  r.post('/api/v1/auth/logout-all', (ctx) => {
    const userId = ctx.user();
    const revoked = ctx.world.auth.revokeUser(userId);
    return { ok: true, revoked };
  });

  r.get('/api/v1/me', (ctx) => meResponse(ctx.world.user(ctx.user())));

  r.patch('/api/v1/me', (ctx) => {
    const user = ctx.world.user(ctx.user());
    const b = ctx.body();
    const patch: Partial<NonNullable<User['preferences']>> = {};
    const booleans = ['autoplay', 'gaplessPlayback', 'volumeNormalization', 'autoResume', 'rememberQueue'] as const;
    for (const k of booleans) {
      const val = v.optBool(b, k);
      if (val !== undefined) patch[k] = val;
    }
    const cross = v.optInt(b, 'crossfadeSeconds', 0, 12);
    if (cross !== undefined) patch.crossfadeSeconds = cross;
    const vol = v.optInt(b, 'defaultVolume', 0, 100);
    if (vol !== undefined) patch.defaultVolume = vol;
    if (Object.keys(patch).length === 0) throw invalid('Nothing to update.');
    user.preferences = { ...(user.preferences ?? defaultPreferences()), ...patch };
    return { ok: true };
  });

  r.get('/api/v1/auth/oauth/providers', () => ({ providers: [...OAUTH_PROVIDERS] }));

  r.post('/api/v1/auth/oauth/:provider/authorize', (ctx) => {
    const provider = ctx.params.provider!;
    if (!(OAUTH_PROVIDERS as readonly string[]).includes(provider)) {
      throw new ApiError(404, 'provider_unavailable', 'That sign-in method is not available.');
    }
    const b = ctx.body();
    const challenge = v.str(b, 'codeChallenge', { pattern: CHALLENGE_RE, message: 'The sign-in request is not valid.' });
    const state = randomBytes(18).toString('base64url');
    ctx.world.auth.pendingOAuth.set(state, { provider, challenge, expiresAtMs: clock.now() + PENDING_OAUTH_TTL_MS });
    return { authorizeUrl: `${ctx.origin}/api/v1/auth/oauth/${provider}/consent?state=${encodeURIComponent(state)}`, state };
  });

  // Stands in for the provider's page and the service's callback: sends the browser straight back to the
  // desktop with a one-time code. "?deny=1" answers as a refused consent; "?login_hint=<email>" picks the account.
  r.get('/api/v1/auth/oauth/:provider/consent', (ctx) => {
    const state = ctx.query.get('state') ?? '';
    const pending = ctx.world.auth.pendingOAuth.get(state);
    const back = (params: Record<string, string>): ReturnType<typeof reply> =>
      reply(302, undefined, { location: `quorvane://auth/callback?${new URLSearchParams(params).toString()}`, 'content-type': 'text/plain' });
    if (!pending || pending.provider !== ctx.params.provider || pending.expiresAtMs <= clock.now()) {
      return back({ error: 'invalid_state', state });
    }
    ctx.world.auth.pendingOAuth.delete(state);
    if (ctx.query.get('deny') === '1') return back({ error: 'unauthenticated', state });
    const hint = ctx.query.get('login_hint');
    let user = hint ? ctx.world.userByEmail(hint) : ctx.world.user(ctx.world.data.demoUserId);
    if (!user && hint) {
      user = newUser(userRng, { email: hint.toLowerCase(), displayName: hint.split('@')[0]!, handle: `${pending.provider}${userRng.int(1000, 9999)}`, createdAtMs: clock.now() });
      ctx.world.addUser(user, emptyLibrary());
    }
    const code = ctx.world.auth.issueOAuthCode(user!.id, pending.challenge);
    return back({ code, state });
  });

  r.post('/api/v1/auth/oauth/exchange', (ctx) => {
    const b = ctx.body();
    const code = v.str(b, 'code', { min: 1, max: 512 });
    const verifier = v.str(b, 'codeVerifier', { pattern: VERIFIER_RE, message: 'The sign-in request is not valid.' });
    const userId = ctx.world.auth.redeemOAuthCode(code, verifier);
    return ctx.world.auth.openSession(userId, sessionMeta(ctx));
  });

  r.post('/api/v1/auth/password/forgot', (ctx) => {
    const b = ctx.body();
    const email = v.email(b, 'email');
    const user = ctx.world.userByEmail(email);
    if (user) {
      const token = randomBytes(24).toString('base64url');
      ctx.world.resetTokens.set(token, { userId: user.id, expiresAtMs: clock.now() + 3_600_000, used: false });
    }
    // The same answer whether or not the address has an account.
    return { ok: true };
  });

  r.get('/api/v1/auth/password/reset', (ctx) => {
    const token = ctx.query.get('token') ?? '';
    const entry = ctx.world.resetTokens.get(token);
    if (!entry) return { status: 'invalid' };
    if (entry.used) return { status: 'used' };
    if (entry.expiresAtMs <= clock.now()) return { status: 'expired' };
    return { status: 'valid' };
  });

  r.post('/api/v1/auth/password/reset', (ctx) => {
    const b = ctx.body();
    const token = v.str(b, 'token', { min: 1, max: 128 });
    const password = v.newPassword(b, 'password');
    const entry = ctx.world.resetTokens.get(token);
    const reason = !entry ? 'invalid_token' : entry.used ? 'used_token' : entry.expiresAtMs <= clock.now() ? 'expired_token' : null;
    if (!entry || reason) {
      throw new ApiError(400, 'invalid_token', 'This reset link is no longer valid. Ask for a new one.', { reason: reason ?? 'invalid_token' });
    }
    entry.used = true;
    ctx.world.user(entry.userId).credentials = hashPassword(password);
    ctx.world.auth.revokeUser(entry.userId);
    return { ok: true };
  });
}
