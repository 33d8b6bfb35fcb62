// Account settings: security, password, profile, handle, taste, deletion, notifications, privacy,
// recommendation preferences, personalization, profile pictures, the Discord connection.
import { randomBytes } from 'node:crypto';
import { checkPassword, hashPassword } from '../auth.ts';
import { clock } from '../clock.ts';
import { RawReply, type Ctx } from '../context.ts';
import type { RecommendationPrefs, User } from '../data/types.ts';
import { completeConnection, consentAnswer, requireConfigured, startConnection, switches } from '../connections.ts';
import { ApiError, invalid, notFound } from '../errors.ts';
import type { Router } from '../router.ts';
import * as v from '../validate.ts';
import { CHALLENGE_RE, VERIFIER_RE } from './auth.ts';
import { logPlaylistActivity } from './playlists.ts';

const HANDLE_RE = /^[a-z0-9_]{3,30}$/;
const RESERVED_HANDLES = new Set(['admin', 'quorvane', 'support', 'help', 'settings', 'api', 'root']);
const NOTIFICATION_TYPES = ['playlist_collaboration_invite', 'jam_invite', 'blend_ready', 'sound_capsule_ready', 'import_done'] as const;
const PRIVACY = ['public', 'followers', 'friends', 'private'] as const;
const MEDIA_SLOTS = ['avatar', 'banner', 'cover', 'background'] as const;
const IMAGE_TYPES = ['image/jpeg', 'image/png', 'image/webp', 'image/gif', 'image/avif'];
const MAX_IMAGE_BYTES = 10_000_000;
export const HANDOFF_RE = /^[A-Za-z0-9_-]{43}$/;

function handleStatus(w: Ctx['world'], user: User, raw: string): { status: string; handle: string | null; message: string | null } {
  const handle = raw.trim().replace(/^@/, '').toLowerCase();
  if (!HANDLE_RE.test(handle)) return { status: 'invalid', handle: null, message: 'Use 3 to 30 letters, numbers or underscores.' };
  if (handle === user.handle) return { status: 'yours', handle, message: null };
  if (RESERVED_HANDLES.has(handle)) return { status: 'reserved', handle, message: 'That handle is reserved.' };
  if (w.userByHandle(handle)) return { status: 'taken', handle, message: 'That handle is taken.' };
  return { status: 'available', handle, message: null };
}

function recPrefsOut(p: RecommendationPrefs): RecommendationPrefs {
  return { ...p, languages: [...p.languages], genres: [...p.genres], artists: [...p.artists], blockedArtists: [...p.blockedArtists] };
}

function discordOut(u: User): object {
  return {
    configured: true,
    connected: u.discord.connected,
    enabled: u.discord.enabled,
    needsReconnect: u.discord.needsReconnect,
    sharingLive: u.discord.connected && u.discord.enabled && !!u.listening?.isPlaying,
    username: u.discord.username,
    avatarUrl: u.discord.avatarUrl,
  };
}

/** Reads a multipart/form-data body into its parts. */
export function parseMultipart(body: Buffer, contentType: string | undefined): Map<string, { filename?: string; type?: string; data: Buffer }> {
  const m = /boundary=(?:"([^"]+)"|([^;]+))/i.exec(contentType ?? '');
  if (!contentType?.toLowerCase().startsWith('multipart/form-data') || !m) throw invalid('Send the picture as a form upload.');
  const boundary = Buffer.from(`--${m[1] ?? m[2]}`);
  const parts = new Map<string, { filename?: string; type?: string; data: Buffer }>();
  let pos = body.indexOf(boundary);
  while (pos !== -1) {
    const start = pos + boundary.length;
    if (body.subarray(start, start + 2).toString() === '--') break;
    const headerEnd = body.indexOf('\r\n\r\n', start);
    if (headerEnd === -1) break;
    const headers = body.subarray(start + 2, headerEnd).toString('utf8');
    const next = body.indexOf(boundary, headerEnd + 4);
    if (next === -1) break;
    const data = body.subarray(headerEnd + 4, next - 2);
    const name = /name="([^"]*)"/i.exec(headers)?.[1];
    const filename = /filename="([^"]*)"/i.exec(headers)?.[1];
    const type = /content-type:\s*([^\r\n]+)/i.exec(headers)?.[1]?.trim();
    if (name) parts.set(name, { filename, type, data });
    pos = next;
  }
  return parts;
}

export function registerAccountRoutes(r: Router): void {
  const me = (ctx: Ctx): User => ctx.world.user(ctx.user());

  r.get('/api/v1/account/security', (ctx) => {
    const u = me(ctx);
    const current = ctx.world.auth.sessionOfAccessToken(ctx.header('authorization'));
    const logins = ctx.world.auth.activeSessions(u.id).sort((a, b) => (a.id === current?.id ? -1 : b.id === current?.id ? 1 : b.lastSeenAtMs - a.lastSeenAtMs));
    return {
      email: u.email,
      hasPassword: !!u.credentials,
      logins: logins.map((s) => ({ id: s.id, ipAddress: s.ipAddress, userAgent: s.userAgent, client: s.client, approximateLocation: s.ipAddress?.startsWith('127.') || s.ipAddress === '::1' || s.ipAddress === '::ffff:127.0.0.1' ? 'Local network' : null, lastSeenAtMs: s.lastSeenAtMs })),
    };
  });

  r.post('/api/v1/account/password', (ctx) => {
    const u = me(ctx);
    const b = ctx.body();
    const current = v.str(b, 'currentPassword', { min: 1, max: 1024 });
    const next = v.str(b, 'newPassword', { min: 1, max: 1024 });
    const confirm = v.str(b, 'confirmPassword', { min: 1, max: 1024 });
    if (!u.credentials || !checkPassword(current, u.credentials)) throw new ApiError(400, 'invalid_password', 'Your current password is incorrect.', { field: 'currentPassword' });
    if (next !== confirm) throw invalid('The new passwords do not match.', 'confirmPassword');
    v.newPassword({ newPassword: next }, 'newPassword');
    u.credentials = hashPassword(next);
    const keep = ctx.world.auth.sessionOfAccessToken(ctx.header('authorization'))?.id;
    const revoked = ctx.world.auth.revokeUser(u.id, keep);
    return { ok: true, sessionsRevoked: revoked > 0 };
  });

  r.patch('/api/v1/account/profile', (ctx) => {
    const u = me(ctx);
    const b = ctx.body();
    const displayName = v.str(b, 'displayName', { trim: true, min: 1, max: 60 });
    const handleRaw = v.str(b, 'handle', { trim: true, min: 1, max: 31 });
    const bio = b.bio === undefined ? u.bio : v.strOrNull(b, 'bio', { trim: true, max: 300 });
    const check = handleStatus(ctx.world, u, handleRaw);
    if (check.status !== 'available' && check.status !== 'yours') throw new ApiError(409, 'handle_unavailable', check.message ?? 'That handle is not available.', { reason: check.status });
    u.displayName = displayName;
    u.handle = check.handle!;
    u.bio = bio === '' ? null : bio;
    return { displayName: u.displayName, handle: u.handle, bio: u.bio };
  });

  r.get('/api/v1/account/handle', (ctx) => handleStatus(ctx.world, me(ctx), ctx.query.get('handle') ?? ''));

  r.get('/api/v1/account/taste', (ctx) => {
    const u = me(ctx);
    return { genres: [...u.taste.genres], artists: u.taste.artists.map((a) => a.name), availableGenres: ctx.world.data.genres.map((g) => g.name) };
  });

  r.patch('/api/v1/account/taste', (ctx) => {
    const u = me(ctx);
    const b = ctx.body();
    const genres = v.strArray(b, 'genres', 50, { min: 1, max: 80 });
    const artists = v.array(b, 'artists', 50).map((item, i) => {
      const o = v.object(item, `artists[${i}]`);
      return { id: v.optStr(o, 'id', { min: 1, max: 128 }), name: v.str(o, 'name', { min: 1, max: 120 }) };
    });
    u.taste = { ...u.taste, genres, artists };
    return { ok: true };
  });

  r.delete('/api/v1/account', (ctx) => {
    const u = me(ctx);
    const b = ctx.body();
    const confirmText = v.str(b, 'confirmText');
    const password = v.optStr(b, 'currentPassword', { max: 1024 });
    if (confirmText.trim().toUpperCase() !== 'DELETE') throw invalid('Type DELETE to confirm.', 'confirmText');
    if (u.credentials && (!password || !checkPassword(password, u.credentials))) throw new ApiError(400, 'invalid_password', 'Your current password is incorrect.', { field: 'currentPassword' });
    ctx.world.auth.revokeUser(u.id);
    u.credentials = null;
    u.email = `deleted-${u.id}@deleted.invalid`;
    return { ok: true };
  });

  const notificationPrefs = (u: User): object => ({ preferences: Object.entries(u.notificationPrefs).map(([type, enabled]) => ({ type, enabled })) });
  r.get('/api/v1/account/notifications', (ctx) => notificationPrefs(me(ctx)));
  r.put('/api/v1/account/notifications', (ctx) => {
    const u = me(ctx);
    const b = ctx.body();
    const type = v.oneOf(b, 'type', NOTIFICATION_TYPES);
    u.notificationPrefs[type] = v.bool(b, 'enabled');
    return notificationPrefs(u);
  });

  r.get('/api/v1/me/listening-privacy', (ctx) => ({ ...me(ctx).privacy }));
  r.patch('/api/v1/me/listening-privacy', (ctx) => {
    const u = me(ctx);
    const b = ctx.body();
    v.atLeastOne(b, ['listeningActivity', 'recentlyPlayed']);
    const la = v.optOneOf(b, 'listeningActivity', PRIVACY);
    const rp = v.optOneOf(b, 'recentlyPlayed', PRIVACY);
    if (la) u.privacy.listeningActivity = la;
    if (rp) u.privacy.recentlyPlayed = rp;
    return { ...u.privacy };
  });

  r.get('/api/v1/me/recommendation-prefs', (ctx) => recPrefsOut(me(ctx).recommendationPrefs));
  r.patch('/api/v1/me/recommendation-prefs', (ctx) => {
    const u = me(ctx);
    const b = ctx.body();
    const next = { ...u.recommendationPrefs };
    const level = ['low', 'medium', 'high'] as const;
    const discovery = v.optOneOf(b, 'discovery', ['familiar', 'blend', 'discover'] as const);
    const artistVariety = v.optOneOf(b, 'artistVariety', level);
    const repetition = v.optOneOf(b, 'repetition', level);
    if (discovery) next.discovery = discovery;
    if (artistVariety) next.artistVariety = artistVariety;
    if (repetition) next.repetition = repetition;
    if (b.languages !== undefined) next.languages = v.strArray(b, 'languages', 12, { trim: true, min: 1, max: 40 }).map((s) => s.toLowerCase());
    if (b.genres !== undefined) next.genres = v.strArray(b, 'genres', 20, { trim: true, min: 1, max: 40 });
    if (b.artists !== undefined) next.artists = v.strArray(b, 'artists', 30, { trim: true, min: 1, max: 120 });
    if (b.blockedArtists !== undefined) next.blockedArtists = v.strArray(b, 'blockedArtists', 50, { trim: true, min: 1, max: 120 });
    const allowExplicit = v.optBool(b, 'allowExplicit');
    if (allowExplicit !== undefined) next.allowExplicit = allowExplicit;
    next.updatedAt = clock.iso();
    u.recommendationPrefs = next;
    return recPrefsOut(next);
  });

  r.get('/api/v1/account/personalization', (ctx) => {
    const u = me(ctx);
    return { audioEffects: u.personalization.audioEffects ?? null, appearance: u.personalization.appearance ?? null };
  });
  r.put('/api/v1/account/personalization', (ctx) => {
    const u = me(ctx);
    const b = ctx.body();
    const hasEffects = b.audioEffects !== undefined;
    const hasAppearance = b.appearance !== undefined;
    if (hasEffects === hasAppearance) throw invalid('Send either audioEffects or appearance.');
    const value = hasEffects ? b.audioEffects : b.appearance;
    if (value === null || typeof value !== 'object' || Array.isArray(value)) throw invalid('Settings must be an object.');
    if (JSON.stringify(value).length > 64 * 1024) throw invalid('Settings are too large.');
    if (hasEffects) u.personalization.audioEffects = value;
    else u.personalization.appearance = value;
    u.personalization.updatedAt = clock.now();
    return { updatedAt: u.personalization.updatedAt };
  });

  r.post('/api/v1/media/:slot', (ctx) => {
    const u = me(ctx);
    const slot = ctx.params.slot!;
    if (!(MEDIA_SLOTS as readonly string[]).includes(slot)) throw notFound('That picture slot');
    const parts = parseMultipart(ctx.rawBody, ctx.header('content-type'));
    const file = parts.get('file');
    if (!file) throw invalid('Choose a picture.', 'file');
    if (!file.type || !IMAGE_TYPES.includes(file.type)) throw new ApiError(415, 'unsupported_media_type', 'Use a JPEG, PNG, WebP, GIF or AVIF picture.');
    if (file.data.length > MAX_IMAGE_BYTES) throw new ApiError(413, 'payload_too_large', 'The picture is larger than 10 MB.');
    const crop = parts.get('crop');
    if (crop) {
      try {
        JSON.parse(crop.data.toString('utf8'));
      } catch {
        throw invalid('"crop" must be JSON.', 'crop');
      }
    }
    const id = `${slot}-${randomBytes(9).toString('base64url')}`;
    ctx.world.media.set(id, { type: file.type, body: Buffer.from(file.data) });
    const url = `${ctx.origin}/api/v1/media/files/${id}`;
    if (slot === 'avatar') u.avatarUrl = url;
    if (slot === 'banner') u.bannerUrl = url;
    if (slot === 'cover') {
      const playlistId = parts.get('playlistId')?.data.toString('utf8');
      if (!playlistId) throw invalid('"playlistId" is required for a playlist cover.', 'playlistId');
      const p = ctx.world.playlist(playlistId);
      if (p.ownerId !== u.id) throw new ApiError(403, 'forbidden', 'Only the owner can change the cover.');
      p.artworkUrl = url;
      logPlaylistActivity(ctx.world, p, u.id, 'artwork_changed');
    }
    return { url };
  });

  r.delete('/api/v1/media/:slot', (ctx) => {
    const u = me(ctx);
    const slot = ctx.params.slot!;
    if (!(MEDIA_SLOTS as readonly string[]).includes(slot)) throw notFound('That picture slot');
    if (slot === 'avatar') u.avatarUrl = null;
    if (slot === 'banner') u.bannerUrl = null;
    if (slot === 'cover') {
      const playlistId = ctx.query.get('playlistId');
      if (!playlistId) throw invalid('"playlistId" is required for a playlist cover.', 'playlistId');
      const p = ctx.world.playlist(playlistId);
      if (p.ownerId !== u.id) throw new ApiError(403, 'forbidden', 'Only the owner can change the cover.');
      p.artworkUrl = null;
      logPlaylistActivity(ctx.world, p, u.id, 'artwork_changed');
    }
    return { url: null };
  });

  r.get('/api/v1/media/files/:id', (ctx) => {
    const m = ctx.world.media.get(ctx.params.id!);
    if (!m) throw notFound('That picture');
    return new RawReply(200, m.body, { 'content-type': m.type, 'cache-control': 'public, max-age=86400' });
  });

  r.get('/api/v1/me/discord', (ctx) => ({ ...discordOut(me(ctx)), configured: switches(ctx.world).discordConfigured }));
  r.patch('/api/v1/me/discord', (ctx) => {
    const u = me(ctx);
    const enabled = v.bool(ctx.body(), 'enabled');
    requireConfigured(ctx.world, 'discord');
    if (!u.discord.connected) throw new ApiError(409, 'not_connected', 'Connect Discord first.', { reason: 'not_connected' });
    u.discord.enabled = enabled;
    return { enabled };
  });
  r.delete('/api/v1/me/discord', (ctx) => {
    const u = me(ctx);
    u.discord = { connected: false, enabled: false, username: null, avatarUrl: null, needsReconnect: false };
    return { ok: true };
  });
  r.post('/api/v1/me/discord/connect', (ctx) => {
    const u = me(ctx);
    const challenge = v.str(ctx.body(), 'codeChallenge', { pattern: CHALLENGE_RE, message: 'The connection request is not valid.' });
    requireConfigured(ctx.world, 'discord');
    const state = startConnection(ctx.world, 'discord', u.id, challenge);
    return { authorizeUrl: `${ctx.origin}/api/v1/connect-consent/discord?state=${state}`, state };
  });
  r.post('/api/v1/me/discord/complete', (ctx) => {
    const u = me(ctx);
    const b = ctx.body();
    const handoff = v.str(b, 'handoff', { pattern: HANDOFF_RE, message: 'The connection link is not valid.' });
    const verifier = v.str(b, 'codeVerifier', { pattern: VERIFIER_RE, message: 'The connection request is not valid.' });
    requireConfigured(ctx.world, 'discord');
    completeConnection(ctx.world, 'discord', u.id, handoff, verifier);
    u.discord = { connected: true, enabled: true, username: `${u.handle}_discord`, avatarUrl: null, needsReconnect: false };
    return { connected: true };
  });

  // Stands in for the provider page of an account connection: back to the desktop with a hand-off value tied
  // to the state the connection started with, or with "?error=<reason>" the provider's refusal.
  r.get('/api/v1/connect-consent/:provider', (ctx) => {
    const provider = ctx.params.provider === 'spotify' ? 'spotify' : 'discord';
    const params = consentAnswer(ctx.world, provider, ctx.query.get('state') ?? '', ctx.query.get('error'));
    const host = provider === 'spotify' ? 'import' : 'discord';
    return new RawReply(302, Buffer.alloc(0), { location: `quorvane://${host}/callback?${params}` });
  });
}
