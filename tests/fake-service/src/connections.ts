// Account connections (Discord sharing, Spotify import): the proof-key round trip through a stand-in consent
// page, and the switches that take a connection out of service.
import { createHash, randomBytes } from 'node:crypto';
import { clock } from './clock.ts';
import { ApiError } from './errors.ts';
import type { World } from './world.ts';

export type ConnectionProvider = 'discord' | 'spotify';

interface Pending {
  provider: ConnectionProvider;
  userId: string;
  challenge: string;
  handoff: string | null;
  expiresAtMs: number;
}

export interface Switches {
  /** Off: Discord sharing answers "not_configured" and its settings say configured false. */
  discordConfigured: boolean;
  /** Off: the import answers "not_configured" and its overview says configured false. */
  importConfigured: boolean;
}

const CONNECT_TTL_MS = 10 * 60 * 1000;
const pendingOf = new WeakMap<World, Map<string, Pending>>();
const switchesOf = new WeakMap<World, Switches>();

function pending(world: World): Map<string, Pending> {
  let map = pendingOf.get(world);
  if (!map) pendingOf.set(world, (map = new Map()));
  return map;
}

export function switches(world: World): Switches {
  let s = switchesOf.get(world);
  if (!s) switchesOf.set(world, (s = { discordConfigured: true, importConfigured: true }));
  return s;
}

/** Refuses with reason "not_configured" while the provider's switch is off. */
export function requireConfigured(world: World, provider: ConnectionProvider): void {
  const s = switches(world);
  if (provider === 'discord' ? s.discordConfigured : s.importConfigured) return;
  const what = provider === 'discord' ? 'Discord sharing' : 'Spotify import';
  throw new ApiError(503, 'not_configured', `${what} is not configured on this server.`, { reason: 'not_configured' });
}

/** Keeps the challenge under a new state; answers that state. */
export function startConnection(world: World, provider: ConnectionProvider, userId: string, challenge: string): string {
  const state = randomBytes(18).toString('base64url');
  pending(world).set(state, { provider, userId, challenge, handoff: null, expiresAtMs: clock.now() + CONNECT_TTL_MS });
  return state;
}

/**
 * The provider's consent page: the query of the link back into the program. "error" stands for a refusal on
 * the provider's side; an unknown state comes back as "invalid_state".
 */
export function consentAnswer(world: World, provider: ConnectionProvider, state: string, error: string | null): URLSearchParams {
  const errorKey = `${provider}_error`;
  const entry = pending(world).get(state);
  if (error !== null) return new URLSearchParams({ [errorKey]: error, state });
  if (!entry || entry.provider !== provider || entry.expiresAtMs < clock.now()) {
    return new URLSearchParams({ [errorKey]: 'invalid_state', state });
  }
  entry.handoff = randomBytes(32).toString('base64url');
  return new URLSearchParams({ handoff: entry.handoff, state });
}

const refuse = (reason: string, message: string): ApiError => new ApiError(400, 'invalid_input', message, { reason });

/** Completes a connection: the hand-off must be this user's and the verifier's SHA-256 must be the challenge. */
export function completeConnection(world: World, provider: ConnectionProvider, userId: string, handoff: string, verifier: string): void {
  const map = pending(world);
  const found = [...map.entries()].find(([, p]) => p.handoff === handoff && p.provider === provider && p.userId === userId);
  if (!found || found[1].expiresAtMs < clock.now()) throw refuse('invalid_state', 'That connection link has expired.');
  const [state, entry] = found;
  map.delete(state);
  const challenge = createHash('sha256').update(verifier, 'utf8').digest('base64url');
  if (entry.challenge !== '' && challenge !== entry.challenge) throw refuse('connect_failed', 'The connection could not be verified.');
}

/**
 * The control server's POST /connections: {discordConfigured?, importConfigured?} switch a connection in or
 * out of service; {discordNeedsReconnect: true, email?} drops the account's Discord link as if Discord had
 * revoked it (false clears the notice).
 */
export function setConnectionSwitches(world: World, o: Record<string, unknown>): string | null {
  for (const key of ['discordConfigured', 'importConfigured', 'discordNeedsReconnect'] as const) {
    if (o[key] !== undefined && typeof o[key] !== 'boolean') return `"${key}" must be true or false`;
  }
  if (o.email !== undefined && typeof o.email !== 'string') return '"email" must be a text';
  const user = world.userByEmail(typeof o.email === 'string' ? o.email : 'demo@quorvane.test');
  if (o.discordNeedsReconnect !== undefined && !user) return `no account ${String(o.email)}`;
  const s = switches(world);
  if (typeof o.discordConfigured === 'boolean') s.discordConfigured = o.discordConfigured;
  if (typeof o.importConfigured === 'boolean') s.importConfigured = o.importConfigured;
  if (user && o.discordNeedsReconnect === true) {
    user.discord = { connected: false, enabled: false, username: null, avatarUrl: null, needsReconnect: true };
  } else if (user && o.discordNeedsReconnect === false) {
    user.discord.needsReconnect = false;
  }
  return null;
}
