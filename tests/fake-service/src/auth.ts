// Accounts, passwords, sessions, access tokens and rotating refresh tokens.
import { createHash, randomBytes, scryptSync, timingSafeEqual } from 'node:crypto';
import { clock } from './clock.ts';
import { ApiError, unauthenticated } from './errors.ts';

export const ACCESS_TOKEN_TTL_MS = 15 * 60 * 1000;
export const REFRESH_TOKEN_TTL_MS = 30 * 24 * 60 * 60 * 1000;
export const OAUTH_CODE_TTL_MS = 5 * 60 * 1000;
const LOGIN_FAILURE_LIMIT = 10;
const LOGIN_FAILURE_WINDOW_MS = 15 * 60 * 1000;

export interface TokenPair {
  accessToken: string;
  refreshToken: string;
  accessTokenExpiresAtMs: number;
}

export interface Session {
  id: string;
  userId: string;
  createdAtMs: number;
  lastSeenAtMs: number;
  ipAddress: string | null;
  userAgent: string | null;
  client: string | null;
  revoked: boolean;
}

interface AccessToken {
  sessionId: string;
  userId: string;
  expiresAtMs: number;
}

interface RefreshToken {
  sessionId: string;
  userId: string;
  expiresAtMs: number;
  /** Set once the token has been exchanged for a new pair; a second use is a replay. */
  rotated: boolean;
  revoked: boolean;
}

interface OAuthCode {
  userId: string;
  challenge: string;
  expiresAtMs: number;
}

export interface PendingOAuth {
  provider: string;
  challenge: string;
  expiresAtMs: number;
}

export interface Credentials {
  salt: string;
  hash: string;
}

const token = (prefix: string): string => prefix + randomBytes(32).toString('base64url');

export function hashPassword(password: string, salt = randomBytes(16).toString('hex')): Credentials {
  // Low scrypt cost: this is a test double, it only has to behave like a password check.
  const hash = scryptSync(password, salt, 32, { N: 1024 }).toString('hex');
  return { salt, hash };
}

export function checkPassword(password: string, creds: Credentials): boolean {
  const { hash } = hashPassword(password, creds.salt);
  return timingSafeEqual(Buffer.from(hash, 'hex'), Buffer.from(creds.hash, 'hex'));
}

export function codeChallengeOf(verifier: string): string {
  return createHash('sha256').update(verifier, 'ascii').digest('base64url');
}

export class AuthStore {
  readonly sessions = new Map<string, Session>();
  private access = new Map<string, AccessToken>();
  private refresh = new Map<string, RefreshToken>();
  private codes = new Map<string, OAuthCode>();
  readonly pendingOAuth = new Map<string, PendingOAuth>();
  private failures = new Map<string, number[]>();

  /** Starts a session and issues its first token pair. */
  openSession(userId: string, meta: { ipAddress?: string | null; userAgent?: string | null; client?: string | null }): TokenPair {
    const now = clock.now();
    const session: Session = {
      id: randomBytes(12).toString('hex'),
      userId,
      createdAtMs: now,
      lastSeenAtMs: now,
      ipAddress: meta.ipAddress ?? null,
      userAgent: meta.userAgent ?? null,
      client: meta.client ?? null,
      revoked: false,
    };
    this.sessions.set(session.id, session);
    return this.issue(session);
  }

  private issue(session: Session): TokenPair {
    const now = clock.now();
    const accessToken = token('qat_');
    const refreshToken = token('qrt_');
    const expiresAtMs = now + ACCESS_TOKEN_TTL_MS;
    this.access.set(accessToken, { sessionId: session.id, userId: session.userId, expiresAtMs });
    this.refresh.set(refreshToken, {
      sessionId: session.id,
      userId: session.userId,
      expiresAtMs: now + REFRESH_TOKEN_TTL_MS,
      rotated: false,
      revoked: false,
    });
    return { accessToken, refreshToken, accessTokenExpiresAtMs: expiresAtMs };
  }

  /** Exchanges a refresh token for a new pair; the old token is spent. Replaying a spent token ends its session. */
  rotate(refreshToken: string): TokenPair {
    const entry = this.refresh.get(refreshToken);
    const reject = (reason: string, message = 'Your session has expired. Sign in again.'): ApiError =>
      new ApiError(401, 'unauthenticated', message, { reason });
    if (!entry) throw reject('unknown');
    const session = this.sessions.get(entry.sessionId);
    if (entry.revoked || !session || session.revoked) throw reject('revoked');
    if (entry.rotated) {
      // A spent token came back: treat the session as stolen and end it.
      this.revokeSession(session.id);
      throw reject('reused');
    }
    if (entry.expiresAtMs <= clock.now()) throw reject('expired');
    entry.rotated = true;
    session.lastSeenAtMs = clock.now();
    return this.issue(session);
  }

  /** The user behind an "authorization: Bearer …" header, or a 401. */
  userForBearer(header: string | undefined): string {
    if (!header) throw unauthenticated();
    const m = /^Bearer\s+(\S+)$/i.exec(header.trim());
    if (!m) throw unauthenticated();
    return this.userForAccessToken(m[1]!);
  }

  userForAccessToken(value: string): string {
    const entry = this.access.get(value);
    if (!entry) throw unauthenticated();
    const session = this.sessions.get(entry.sessionId);
    if (!session || session.revoked) throw unauthenticated('Your session has ended. Sign in again.');
    if (entry.expiresAtMs <= clock.now()) throw new ApiError(401, 'unauthenticated', 'Your session has expired.', { reason: 'token_expired' });
    session.lastSeenAtMs = clock.now();
    return entry.userId;
  }

  sessionOfAccessToken(header: string | undefined): Session | undefined {
    const m = header ? /^Bearer\s+(\S+)$/i.exec(header.trim()) : null;
    const entry = m ? this.access.get(m[1]!) : undefined;
    return entry ? this.sessions.get(entry.sessionId) : undefined;
  }

  revokeSession(sessionId: string): void {
    const session = this.sessions.get(sessionId);
    if (session) session.revoked = true;
    for (const t of this.refresh.values()) if (t.sessionId === sessionId) t.revoked = true;
  }

  /** Ends every session of a user, optionally keeping one. */
  revokeUser(userId: string, keepSessionId?: string): number {
    let n = 0;
    for (const s of this.sessions.values()) {
      if (s.userId === userId && !s.revoked && s.id !== keepSessionId) {
        this.revokeSession(s.id);
        n++;
      }
    }
    return n;
  }

  /** Revokes every refresh token (control server); access tokens live on until they expire. */
  revokeAllRefreshTokens(): number {
    let n = 0;
    for (const t of this.refresh.values()) {
      if (!t.revoked) {
        t.revoked = true;
        n++;
      }
    }
    return n;
  }

  activeSessions(userId: string): Session[] {
    return [...this.sessions.values()].filter((s) => s.userId === userId && !s.revoked);
  }

  issueOAuthCode(userId: string, challenge: string): string {
    const code = token('qoc_');
    this.codes.set(code, { userId, challenge, expiresAtMs: clock.now() + OAUTH_CODE_TTL_MS });
    return code;
  }

  /** Spends a one-time code; the verifier must hash to the challenge the sign-in started with. */
  redeemOAuthCode(code: string, verifier: string): string {
    const entry = this.codes.get(code);
    this.codes.delete(code);
    const fail = (reason: string): ApiError => new ApiError(400, 'invalid_grant', 'Sign in failed. Try again.', { reason });
    if (!entry) throw fail('unknown_code');
    if (entry.expiresAtMs <= clock.now()) throw fail('expired_code');
    if (codeChallengeOf(verifier) !== entry.challenge) throw fail('verifier_mismatch');
    return entry.userId;
  }

  /** Counts a failed sign-in; throws 429 once an address has failed too often. */
  checkLoginThrottle(email: string): void {
    const now = clock.now();
    const list = (this.failures.get(email) ?? []).filter((t) => t > now - LOGIN_FAILURE_WINDOW_MS);
    this.failures.set(email, list);
    if (list.length >= LOGIN_FAILURE_LIMIT) {
      const retry = Math.max(1, Math.ceil((list[0]! + LOGIN_FAILURE_WINDOW_MS - now) / 1000));
      throw new ApiError(429, 'rate_limited', 'Too many sign-in attempts. Try again later.', undefined, retry);
    }
  }

  noteLoginFailure(email: string): void {
    const list = this.failures.get(email) ?? [];
    list.push(clock.now());
    this.failures.set(email, list);
  }

  clearLoginFailures(email: string): void {
    this.failures.delete(email);
  }
}
