// Radio stations, the import from another service, the notification inbox.
import { randomBytes, randomUUID } from 'node:crypto';
import { clock } from '../clock.ts';
import { reply, type Ctx } from '../context.ts';
import type { ImportJob, RadioStation, Track } from '../data/types.ts';
import { completeConnection, requireConfigured, startConnection, switches } from '../connections.ts';
import { ApiError, invalid, notFound } from '../errors.ts';
import type { Router } from '../router.ts';
import { playlistArtwork } from '../shapes.ts';
import * as v from '../validate.ts';
import type { World } from '../world.ts';
import { CHALLENGE_RE, VERIFIER_RE } from './auth.ts';
import { HANDOFF_RE } from './account.ts';
import { relatedTracks } from './catalogue.ts';

const FILTERS = ['popular', 'deep_cuts', 'new_releases', 'pump_up', 'chill', 'upbeat', 'downbeat'] as const;
const SEED_TYPES = ['track', 'artist', 'album', 'playlist'] as const;
const IMPORT_TRACK_MS = 400;

function parseTune(value: unknown): RadioStation['tune'] {
  const o = v.object(value, 'tune');
  const variety = v.oneOf(o, 'variety', ['low', 'medium', 'high'] as const);
  const selection = v.oneOf(o, 'selection', ['familiar', 'blend', 'discover'] as const);
  const filters = v.strArray(o, 'filters', 7);
  for (const f of filters) if (!(FILTERS as readonly string[]).includes(f)) throw invalid(`Unknown filter "${f}".`, 'tune.filters');
  return { variety, selection, filters: [...new Set(filters)] };
}

function stationOut(s: RadioStation): object {
  return { id: s.id, seedType: s.seedType, seedId: s.seedId, title: s.title, subtitle: s.subtitle, artworkUrls: s.artworkUrls.slice(0, 3), tune: { ...s.tune, filters: [...s.tune.filters] }, lastPlayedAt: s.lastPlayedAt };
}

function seedTracks(w: World, s: RadioStation): Track[] {
  switch (s.seedType) {
    case 'track':
      return [w.track(s.seedId)];
    case 'artist':
      return w.data.tracks.filter((t) => t.artistIds.includes(w.artist(s.seedId).id)).slice(0, 5);
    case 'album':
      return w.album(s.seedId).trackIds.map((id) => w.track(id));
    case 'playlist':
      return w.playlist(s.seedId).entries.slice(0, 10).map((e) => w.track(e.trackId));
  }
}

function nextTracks(w: World, s: RadioStation, limit: number, exclude: Set<string>): Track[] {
  let pool = relatedTracks(w, seedTracks(w, s), 200, new Set([...exclude, ...s.served]));
  if (s.tune.filters.includes('popular')) pool = pool.sort((a, b) => b.popularity - a.popularity);
  if (s.tune.filters.includes('deep_cuts')) pool = pool.sort((a, b) => a.popularity - b.popularity);
  if (s.tune.filters.includes('chill')) pool = pool.filter((t) => t.energy < 0.6);
  if (s.tune.filters.includes('pump_up')) pool = pool.filter((t) => t.energy > 0.4);
  const out = pool.slice(0, limit);
  s.served.push(...out.map((t) => t.shortId));
  if (s.served.length > 500) s.served.splice(0, s.served.length - 500);
  s.lastPlayedAt = clock.iso();
  return out;
}

function importJobOut(j: ImportJob): object {
  const elapsed = clock.now() - j.createdAtMs;
  const processed = j.failed ? Math.min(j.totalTracks, 3) : Math.min(j.totalTracks, Math.floor(elapsed / IMPORT_TRACK_MS));
  const done = processed >= j.totalTracks || j.failed;
  const failedTracks = done && j.ending === 'failed_tracks' ? Math.min(2, processed) : 0;
  const unmatched = j.ending === 'partial' ? Math.ceil(processed / 3) : Math.floor(processed / 9);
  const withErrors = done && !j.failed && (j.ending === 'partial' || failedTracks > 0);
  return {
    id: j.id,
    spotifyPlaylistId: j.spotifyPlaylistId,
    spotifyPlaylistName: j.spotifyPlaylistName,
    spotifyPlaylistImageUrl: j.spotifyPlaylistImageUrl,
    targetPlaylistId: done && !j.failed ? j.targetPlaylistId : null,
    status: j.failed ? 'failed' : withErrors ? 'completed_with_errors' : done ? 'completed' : processed === 0 ? 'queued' : 'running',
    totalTracks: j.totalTracks,
    processedTracks: processed,
    matchedTracks: processed - unmatched - failedTracks,
    unmatchedTracks: unmatched,
    failedTracks,
    errorCode: j.failed ? (j.errorCode ?? 'playlist_unavailable') : null,
    createdAtIso: new Date(j.createdAtMs).toISOString(),
    completedAtIso: done ? new Date(j.createdAtMs + Math.min(elapsed, j.totalTracks * IMPORT_TRACK_MS)).toISOString() : null,
  };
}

/** Job error codes, chosen by a link id "fail<n>…" (n the position in this list). */
export const IMPORT_JOB_ERRORS = [
  'spotify_not_connected',
  'spotify_unauthorized',
  'spotify_forbidden',
  'spotify_playlist_not_found',
  'spotify_rate_limited',
  'spotify_unavailable',
  'catalog_unavailable',
  'playlist_unavailable',
  'too_many_tracks',
  'internal_error',
] as const;

const importRefusal = (status: number, code: string, reason: string, message: string): ApiError => new ApiError(status, code, message, { reason });

interface OutsideItem {
  kind: 'playlist' | 'album' | 'track';
  id: string;
}

/**
 * An outside link (web link or "spotify:kind:id" name) to a playlist, album or song. Refusals, by reason:
 * short_link (spotify.link), unsupported_link (artists, shows, episodes, users), invalid_input (anything else);
 * an id beginning "gone" is not_found, one beginning "huge" too_many_tracks.
 */
function parseOutsideLink(text: string): OutsideItem {
  if (/^(https?:\/\/)?(spotify\.link|spotify\.app\.link)\//i.test(text)) {
    throw importRefusal(400, 'invalid_input', 'short_link', 'Short links cannot be read.');
  }
  const m =
    /^(?:https?:\/\/)?open\.spotify\.com\/(?:intl-[a-z]{2}\/)?([a-z]+)\/([A-Za-z0-9]{1,64})(?:[/?#].*)?$/i.exec(text) ??
    /^spotify:([a-z]+):([A-Za-z0-9]{1,64})$/i.exec(text);
  if (!m) throw importRefusal(400, 'invalid_input', 'invalid_input', 'That is not a link to a playlist, album or song.');
  const kind = m[1]!.toLowerCase();
  const id = m[2]!;
  if (kind !== 'playlist' && kind !== 'album' && kind !== 'track') {
    throw importRefusal(400, 'invalid_input', 'unsupported_link', 'Only playlists, albums and songs can be imported.');
  }
  if (id.startsWith('gone')) throw importRefusal(404, 'not_found', 'not_found', 'That link did not open.');
  if (id.startsWith('huge')) throw importRefusal(400, 'invalid_input', 'too_many_tracks', 'That playlist is too large.');
  return { kind, id };
}

/**
 * A public profile: a profile link or a user id. A user id beginning "nobody" does not exist; one beginning
 * "private" may not be read.
 */
function parseProfile(text: string): string {
  const m = /^(?:https?:\/\/)?open\.spotify\.com\/user\/([A-Za-z0-9._-]{1,64})(?:[/?#].*)?$/i.exec(text) ?? /^(?:spotify:user:)?([A-Za-z0-9._-]{1,64})$/.exec(text);
  if (!m) throw importRefusal(400, 'invalid_input', 'invalid_profile', 'That is not a profile link or user id.');
  const id = m[1]!;
  if (id.startsWith('nobody')) throw importRefusal(404, 'not_found', 'not_found', 'No profile has that id.');
  if (id.startsWith('private')) throw importRefusal(403, 'forbidden', 'profile_not_allowed', 'That profile cannot be read.');
  return id;
}

/** The outside service's playlists of a connected account (generated, stable). */
function outsidePlaylists(): { id: string; name: string; ownerName: string | null; trackCount: number; imageUrl: string | null; isCollaborative: boolean }[] {
  const names = ['Summer Mix', 'Gym Bangers', 'Sunday Morning', 'Throwbacks', 'Focus', 'Party Starters', 'Rainy Days', 'Road Songs', 'Deep Focus', 'Indie Gems', 'Night Drive', 'Old Favourites'];
  return Array.from({ length: 37 }, (_, i) => ({
    id: `sp${String(i).padStart(3, '0')}${'abcdefghij'[i % 10]}x`,
    name: `${names[i % names.length]}${i >= names.length ? ` ${Math.floor(i / names.length) + 1}` : ''}`,
    ownerName: i % 5 === 0 ? null : 'demo listener',
    trackCount: 5 + ((i * 7) % 40),
    imageUrl: i % 4 === 0 ? null : `https://i.scdn.co/image/ab67706c0000da84${(i * 2654435761 >>> 0).toString(16).padStart(8, '0')}`,
    isCollaborative: i % 6 === 0,
  }));
}

export function registerMiscRoutes(r: Router): void {
  // ---- Radio ----
  r.post('/api/v1/radio', (ctx) => {
    const w = ctx.world;
    const lib = w.library(ctx.user());
    const b = ctx.body();
    const seedType = v.oneOf(b, 'seedType', SEED_TYPES);
    const seedId = v.str(b, 'seedId', { trim: true, min: 1, max: 300 });
    const tune = b.tune === undefined ? { variety: 'medium' as const, selection: 'blend' as const, filters: [] } : parseTune(b.tune);
    let title: string;
    let subtitle: string;
    let artworkUrls: string[];
    if (seedType === 'track') {
      const t = w.track(seedId);
      [title, subtitle, artworkUrls] = [`${t.title} Radio`, `Based on ${t.title}`, [w.artworkOf(t)].filter((x): x is string => !!x)];
    } else if (seedType === 'artist') {
      const a = w.artist(seedId);
      [title, subtitle, artworkUrls] = [`${a.name} Radio`, `With ${a.name} and similar artists`, [a.imageUrl].filter((x): x is string => !!x)];
    } else if (seedType === 'album') {
      const a = w.album(seedId);
      [title, subtitle, artworkUrls] = [`${a.title} Radio`, 'Based on an album', [a.artworkUrl].filter((x): x is string => !!x)];
    } else {
      const p = w.playlist(seedId);
      [title, subtitle, artworkUrls] = [`${p.name} Radio`, 'Based on a playlist', [playlistArtwork(w, p)].filter((x): x is string => !!x)];
    }
    let s = lib.stations.find((x) => x.seedType === seedType && x.seedId === seedId);
    if (!s) {
      s = { id: randomUUID(), seedType, seedId, title, subtitle, artworkUrls, tune, lastPlayedAt: null, served: [] };
      lib.stations.unshift(s);
    } else {
      s.tune = tune;
      s.served = [];
    }
    const tracks = nextTracks(w, s, 25, new Set());
    return { station: stationOut(s), tracks: tracks.map((t) => w.wireTrack(t)) };
  });

  const station = (ctx: Ctx): RadioStation => {
    const s = ctx.world.library(ctx.user()).stations.find((x) => x.id === ctx.params.id);
    if (!s) throw notFound('That station');
    return s;
  };

  r.get('/api/v1/radio/:id/next', (ctx) => {
    const s = station(ctx);
    const limit = v.queryInt(ctx.query, 'limit', 20, 1, 100);
    const raw = ctx.query.get('exclude');
    const exclude = raw ? raw.split(',').map((x) => x.slice(x.lastIndexOf(':') + 1)) : [];
    if (exclude.length > 300) throw invalid('"exclude" may hold at most 300 ids.', 'exclude');
    const tracks = nextTracks(ctx.world, s, limit, new Set(exclude));
    return { station: stationOut(s), tracks: tracks.map((t) => ctx.world.wireTrack(t)) };
  });

  r.patch('/api/v1/radio/:id', (ctx) => {
    const s = station(ctx);
    s.tune = parseTune(ctx.body());
    return { station: stationOut(s) };
  });

  r.get('/api/v1/radio', (ctx) => ({ stations: ctx.world.library(ctx.user()).stations.map(stationOut) }));

  r.delete('/api/v1/radio/:id', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    const before = lib.stations.length;
    lib.stations = lib.stations.filter((x) => x.id !== ctx.params.id);
    return { deleted: lib.stations.length < before };
  });

  // ---- Import from another service ----
  r.get('/api/v1/import', (ctx) => {
    const u = ctx.world.user(ctx.user());
    return {
      configured: switches(ctx.world).importConfigured,
      connected: u.spotify.connected,
      connectedAccountLabel: u.spotify.label,
      connectionKind: u.spotify.kind,
      history: ctx.world.importJobsOf(u.id).slice().reverse().map(importJobOut),
    };
  });

  r.get('/api/v1/import/playlists', (ctx) => {
    const u = ctx.world.user(ctx.user());
    requireConfigured(ctx.world, 'spotify');
    if (!u.spotify.connected) throw new ApiError(409, 'not_connected', 'Connect your account first.', { reason: 'not_connected' });
    const offset = v.queryInt(ctx.query, 'offset', 0, 0, 100_000);
    const query = (ctx.query.get('query') ?? '').trim().toLowerCase();
    const all = outsidePlaylists().filter((p) => p.name.toLowerCase().includes(query));
    const limit = 20;
    return { items: all.slice(offset, offset + limit), total: all.length, offset, limit };
  });

  r.post('/api/v1/import/start', (ctx) => {
    const w = ctx.world;
    const u = w.user(ctx.user());
    const b = ctx.body();
    requireConfigured(w, 'spotify');
    let spotifyPlaylistId: string;
    let linked: OutsideItem | null = null;
    if (b.spotifyUrl !== undefined) {
      const url = v.str(b, 'spotifyUrl', { trim: true, min: 1, max: 500 });
      linked = parseOutsideLink(url);
      spotifyPlaylistId = linked.id;
    } else {
      spotifyPlaylistId = v.str(b, 'spotifyPlaylistId', { min: 1, max: 64 });
      if (!u.spotify.connected) throw new ApiError(409, 'not_connected', 'Connect your account first.', { reason: 'not_connected' });
    }
    const running = w.importJobsOf(u.id).find((j) => j.spotifyPlaylistId === spotifyPlaylistId && clock.now() - j.createdAtMs < j.totalTracks * IMPORT_TRACK_MS && !j.failed);
    if (running) return { job: importJobOut(running), reused: true };
    const known = outsidePlaylists().find((p) => p.id === spotifyPlaylistId);
    const failCode = /^fail(\d)/.exec(spotifyPlaylistId);
    const job: ImportJob = {
      id: randomUUID(),
      userId: u.id,
      spotifyPlaylistId,
      spotifyPlaylistName: known?.name ?? (linked?.kind === 'album' ? `Album ${spotifyPlaylistId}` : linked?.kind === 'track' ? `Song ${spotifyPlaylistId}` : 'Imported playlist'),
      spotifyPlaylistImageUrl: known?.imageUrl ?? null,
      targetPlaylistId: null,
      totalTracks: known?.trackCount ?? (linked?.kind === 'track' ? 1 : linked?.kind === 'album' ? 10 : 12),
      createdAtMs: clock.now(),
      failed: spotifyPlaylistId.startsWith('missing') || failCode !== null,
      ending: spotifyPlaylistId.startsWith('partial') ? 'partial' : spotifyPlaylistId.startsWith('flaky') ? 'failed_tracks' : undefined,
      errorCode: failCode ? IMPORT_JOB_ERRORS[Number(failCode[1])] : undefined,
    };
    // The target playlist is created up front and filled with matched songs.
    if (!job.failed) {
      const target = {
        id: randomUUID(), publicId: randomBytes(16).toString('base64url').slice(0, 22), ownerId: u.id, name: job.spotifyPlaylistName, description: 'Imported.',
        artworkUrl: null, visibility: 'private' as const, isCollaborative: false, members: new Map(), version: 1, entries: [] as { playlistTrackId: string; trackId: string; addedAt: string; addedBy: string }[],
        followers: new Set<string>(), blendId: null, snapshots: [], activity: [], createdAt: clock.iso(), genre: null,
      };
      const pool = w.data.tracks.filter((t) => t.playable);
      for (let i = 0; i < job.totalTracks - Math.floor(job.totalTracks / 9); i++) {
        target.entries.push({ playlistTrackId: `pt${randomBytes(6).toString('hex')}`, trackId: pool[(i * 31 + job.totalTracks) % pool.length]!.id, addedAt: clock.iso(), addedBy: u.id });
      }
      w.addPlaylist(target);
      job.targetPlaylistId = target.id;
      w.pushInbox(u.id, { id: `ntf-import-${job.id}`, title: 'Import finished', body: `"${job.spotifyPlaylistName}" is in your library.`, path: `/playlist/${target.id}` });
    }
    w.data.importJobs.push(job);
    return reply(201, { job: importJobOut(job), reused: false });
  });

  r.post('/api/v1/import/spotify/profile', (ctx) => {
    const u = ctx.world.user(ctx.user());
    const profile = v.str(ctx.body(), 'profile', { trim: true, min: 1, max: 300 });
    requireConfigured(ctx.world, 'spotify');
    const name = parseProfile(profile);
    u.spotify = { connected: true, label: name, kind: 'profile' };
    return { connected: true, connectedAccountLabel: name };
  });

  r.get('/api/v1/import/jobs/:id', (ctx) => {
    const userId = ctx.user();
    const job = ctx.world.data.importJobs.find((j) => j.id === ctx.params.id && j.userId === userId);
    if (!job) throw notFound('That import');
    return { job: importJobOut(job) };
  });

  r.post('/api/v1/import/disconnect', (ctx) => {
    const u = ctx.world.user(ctx.user());
    const was = u.spotify.connected;
    u.spotify = { connected: false, label: null, kind: null };
    return { disconnected: was };
  });

  r.post('/api/v1/import/spotify/authorize', (ctx) => {
    const userId = ctx.user();
    const b = ctx.body();
    const challenge = v.optStr(b, 'codeChallenge', { pattern: CHALLENGE_RE, message: 'The connection request is not valid.' });
    requireConfigured(ctx.world, 'spotify');
    // Without a challenge any verifier completes (an older client); with one it must match.
    const state = startConnection(ctx.world, 'spotify', userId, challenge ?? '');
    return { authorizeUrl: `${ctx.origin}/api/v1/connect-consent/spotify?state=${state}`, state };
  });

  r.post('/api/v1/import/spotify/complete', (ctx) => {
    const u = ctx.world.user(ctx.user());
    const b = ctx.body();
    const handoff = v.str(b, 'handoff', { pattern: HANDOFF_RE, message: 'The connection link is not valid.' });
    const verifier = v.str(b, 'codeVerifier', { pattern: VERIFIER_RE, message: 'The connection request is not valid.' });
    requireConfigured(ctx.world, 'spotify');
    completeConnection(ctx.world, 'spotify', u.id, handoff, verifier);
    u.spotify = { connected: true, label: u.displayName, kind: 'account' };
    return { connected: true };
  });

  // ---- Notification inbox ("?after=<cursor>") ----
  r.get('/api/v1/push/inbox', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    const raw = ctx.query.get('after');
    let after = Number.MIN_SAFE_INTEGER;
    if (raw !== null) {
      if (!/^-?\d+$/.test(raw)) throw invalid('"after" must be a whole number.', 'after');
      after = Number(raw);
    }
    const items = lib.inbox.filter((i) => i.seq > after).slice(0, 50);
    // A page cut at 50 ends at its last item; else the answer reaches the service's present.
    const cursor = items.length === 50 ? items[49]!.seq : ctx.world.inboxCursor(ctx.user());
    return { notifications: items.map(({ id, title, body, path }) => ({ id, title, body, path })), cursor };
  });
}
