// Catalogue, search, home, discovery, genres, track/album/artist pages, songs, streams, images, onboarding, reports.
import { clock } from '../clock.ts';
import { Ctx, RawReply } from '../context.ts';
import { defaultPreferences as defaultPrefs } from '../data/generate.ts';
import type { Track } from '../data/types.ts';
import { ApiError, forbidden, invalid, notFound } from '../errors.ts';
import { canEncode, compressed, CONTENT_TYPES, type Compressed } from '../encode.ts';
import { gradientPng, noiseBytes, parseRange, wavRange, wavSize } from '../media.ts';
import { realtimeNotices } from '../realtime.ts';
import type { Router } from '../router.ts';
import { catalogArtist, catalogItemOfAlbum, catalogItemOfPlaylist, catalogItemOfTrack, playlistArtwork } from '../shapes.ts';
import * as v from '../validate.ts';
import type { World } from '../world.ts';
import { nowPlayingAudience } from './social.ts';

const CONTEXT_TYPES = ['album', 'artist', 'playlist', 'liked_songs', 'search', 'radio', 'daily_mix', 'discover_weekly', 'release_radar', 'daylist', 'jam', 'blend', 'queue', 'unknown'] as const;
const MAX_TRACK_MS = 86_400_000;

function idsParam(ctx: Ctx, key: string, max: number): string[] {
  const raw = ctx.query.get(key);
  if (raw === null || raw.trim() === '') return [];
  const ids = raw.split(',').map((s) => s.trim()).filter(Boolean);
  if (ids.length > max) throw invalid(`"${key}" may hold at most ${max} ids.`, key);
  return ids;
}

/** Tracks related to the seeds: same genres first, then the rest, in a stable order. */
export function relatedTracks(w: World, seeds: Track[], limit: number, exclude: Set<string>): Track[] {
  const genres = new Set(seeds.map((t) => t.genre));
  const seedIds = new Set(seeds.map((t) => t.shortId));
  const pool = w.data.tracks.filter((t) => t.playable && !seedIds.has(t.shortId) && !exclude.has(t.shortId) && t.albumId !== w.data.albums[0]!.id);
  const score = (t: Track): number => (genres.has(t.genre) ? 2 : 0) + t.popularity + ((t.shortId.charCodeAt(2) * 7) % 10) / 20;
  return pool.sort((a, b) => score(b) - score(a)).slice(0, limit);
}

function songEntry(w: World, t: Track, purpose: string | null): object {
  const album = t.albumId ? w.findAlbum(t.albumId) : undefined;
  const entry: Record<string, unknown> = {
    id: t.shortId,
    name: t.title,
    type: 'song',
    duration: Math.round(t.durationMs / 1000),
    durationMs: t.durationMs,
    artists: w.artistNames(t).join(', '),
    album: album?.title ?? null,
    image: album?.artworkUrl ?? null,
    provider: t.provider,
    explicitContent: t.isExplicit,
    purpose: purpose ?? 'stream',
  };
  entry.downloadUrl = t.playable ? songSources(w, t) : [];
  return entry;
}

/**
 * A playable track's sources. The WAV in three qualities, then (where the encoder is installed) its
 * MP3 and Ogg Opus variants under qualities whose digits stay below the best WAV's, so the best-source
 * rule keeps the WAV. A track made to test a compressed format offers that format only.
 */
function songSources(w: World, t: Track): { quality: string; url: string }[] {
  if (t.media?.kind === 'compressed') {
    return [{ quality: t.media.format === 'mp3' ? '128kbps' : '96kbps', url: w.streamUrl(t, 22050, t.media.format) }];
  }
  const sources = [
    { quality: '96kbps', url: w.streamUrl(t, 8000) },
    { quality: '160kbps', url: w.streamUrl(t, 16000) },
    { quality: '320kbps', url: w.streamUrl(t, 22050) },
  ];
  if (canEncode() && (t.media === undefined || t.media.kind === 'sine')) {
    sources.push({ quality: 'mpeg 128kbps', url: w.streamUrl(t, 22050, 'mp3') }, { quality: 'opus 96kbps', url: w.streamUrl(t, 22050, 'opus') });
  }
  return sources;
}

/** Raw bytes of a resource of `size` bytes, whole or the asked byte range (206; 416 past the end). */
function ranged(ctx: Ctx, contentType: string, size: number, slice: (start: number, end: number) => Buffer): RawReply {
  const range = parseRange(ctx.header('range'), size);
  const base = { 'content-type': contentType, 'accept-ranges': 'bytes', 'cache-control': 'private, max-age=3600' };
  if (range === 'unsatisfiable') return new RawReply(416, Buffer.alloc(0), { ...base, 'content-range': `bytes */${size}` });
  if (ctx.method === 'HEAD') return new RawReply(200, Buffer.alloc(0), base);
  if (range === null) return new RawReply(200, { length: size, piece: slice }, base);
  const { start, end } = range;
  const body = { length: end - start + 1, piece: (a: number, b: number) => slice(start + a, start + b) };
  return new RawReply(206, body, { ...base, 'content-range': `bytes ${start}-${end}/${size}` });
}

function searchResults(w: World, q: string): object {
  const needle = q.trim().toLowerCase();
  const hit = (s: string): number => {
    const h = s.toLowerCase();
    if (h === needle) return 100;
    if (h.startsWith(needle)) return 80;
    return h.includes(needle) ? 50 : 0;
  };
  const tracks: { score: number; value: object }[] = [];
  const artists: { score: number; value: object }[] = [];
  const albums: { score: number; value: object }[] = [];
  const playlists: { score: number; value: object }[] = [];
  if (needle !== '') {
    for (const t of w.data.tracks) {
      const names = w.artistNames(t);
      const s = Math.max(hit(t.title), ...names.map((n) => hit(n) - 10));
      if (s <= 0) continue;
      const wt = w.wireTrack(t);
      tracks.push({
        score: s + t.popularity,
        value: {
          entityType: 'track', id: t.id, providerId: t.shortId, provider: t.provider, title: t.title, subtitle: names.join(', '),
          artworkUrl: wt.artworkUrl, durationMs: t.durationMs, isExplicit: t.isExplicit, isPlayable: t.playable, href: `/track/${t.shortId}`,
          dedupeKey: `track:${t.title.toLowerCase()}|${names[0]!.toLowerCase()}`, score: s + t.popularity, artists: wt.artists,
          albumId: wt.albumId, albumTitle: wt.albumTitle, ...(t.isrc ? { isrc: t.isrc } : {}),
        },
      });
    }
    for (const a of w.data.artists) {
      const s = hit(a.name);
      if (s <= 0) continue;
      artists.push({
        score: s + 5,
        value: {
          entityType: 'artist', id: a.id, providerId: a.shortId, provider: a.provider, title: a.name, subtitle: 'Artist',
          artworkUrl: a.imageUrl, durationMs: null, isExplicit: false, isPlayable: true, href: `/artist/${a.shortId}`,
          dedupeKey: `artist:${a.name.toLowerCase()}`, score: s + 5, artists: [{ id: a.id, name: a.name }], albumId: null, albumTitle: null,
        },
      });
    }
    for (const a of w.data.albums) {
      const s = hit(a.title);
      if (s <= 0) continue;
      const names = a.artistIds.map((id) => w.findArtist(id)!.name);
      albums.push({
        score: s,
        value: {
          entityType: 'album', id: a.id, providerId: a.shortId, provider: a.provider, title: a.title, subtitle: names.join(', '),
          artworkUrl: a.artworkUrl, durationMs: null, isExplicit: false, isPlayable: true, href: `/album/${a.shortId}`,
          dedupeKey: `album:${a.title.toLowerCase()}|${names[0]!.toLowerCase()}`, score: s,
          artists: a.artistIds.map((id) => ({ id, name: w.findArtist(id)!.name })), albumId: a.id, albumTitle: a.title,
        },
      });
    }
    for (const p of w.data.playlists) {
      if (p.visibility !== 'public' || p.blendId) continue;
      const s = hit(p.name);
      if (s <= 0) continue;
      const owner = w.findUser(p.ownerId);
      playlists.push({
        score: s - 5,
        value: {
          entityType: 'playlist', id: p.id, providerId: p.id, provider: 'quorvane', title: p.name, subtitle: `By ${owner?.displayName ?? 'Quorvane'}`,
          artworkUrl: playlistArtwork(w, p), durationMs: null, isExplicit: false, isPlayable: p.entries.length > 0, href: `/playlist/${p.id}`,
          dedupeKey: `playlist:${p.id}`, score: s - 5, artists: [], albumId: null, albumTitle: null,
        },
      });
    }
  }
  const top = (list: { score: number; value: object }[], n: number): { score: number; value: object }[] => list.sort((a, b) => b.score - a.score).slice(0, n);
  const t = top(tracks, 20);
  const ar = top(artists, 10);
  const al = top(albums, 10);
  const pl = top(playlists, 10);
  const best = [...t, ...ar, ...al, ...pl].sort((a, b) => b.score - a.score)[0];
  return {
    query: q,
    topResult: best?.value ?? null,
    tracks: t.map((x) => x.value),
    artists: ar.map((x) => x.value),
    albums: al.map((x) => x.value),
    playlists: pl.map((x) => x.value),
    degradedProviders: [],
    cached: false,
  };
}

function recentTracks(w: World, userId: string, n: number): Track[] {
  const out: Track[] = [];
  const seen = new Set<string>();
  const plays = w.library(userId).plays;
  for (let i = plays.length - 1; i >= 0 && out.length < n; i--) {
    const t = w.findTrack(plays[i]!.trackId);
    if (t && !seen.has(t.id)) {
      seen.add(t.id);
      out.push(t);
    }
  }
  return out;
}

function lyricLines(t: Track): { timeMs: number | null; text: string }[] {
  const lines = (t.lyrics ?? '').split('\n');
  const step = Math.floor(t.durationMs / (lines.length + 2));
  return lines.map((text, i) => ({ timeMs: step * (i + 1), text }));
}

/**
 * Lyrics fixtures on the "Short Tones" EP: Tone 1 has synced lines at known
 * times (and one untimed line), Tone 2 unsynced untimed lines, Tone 3 an
 * answer without lines. Other tones keep their generated lyrics or none.
 */
export const LYRICS_FIXTURES: Readonly<Record<string, object>> = {
  'Tone 1': {
    synced: true,
    lines: [
      { timeMs: 0, text: 'First light on the wire' },
      { timeMs: 2000, text: 'Second line at two <b>seconds</b>' },
      { timeMs: null, text: '(instrumental)' },
      { timeMs: 4000, text: 'Third line at four' },
      { timeMs: 6000, text: 'Last line at six' },
    ],
  },
  'Tone 2': {
    synced: false,
    lines: [
      { timeMs: null, text: 'Words without a clock' },
      { timeMs: null, text: 'Sung at any pace' },
      { timeMs: null, text: 'Ending when they end' },
    ],
  },
  'Tone 3': { synced: true },
};

function lyricsFixture(t: Track): object | null {
  if (!t.artistIds.includes('quorvane:artist:qatestsignals')) return null;
  const name = /^Tone \d+/.exec(t.title)?.[0];
  return name === undefined ? null : (LYRICS_FIXTURES[name] ?? null);
}

function onboardingArtist(a: World['data']['artists'][number]): object {
  return { id: a.shortId, name: a.name.slice(0, 80), imageUrl: a.imageUrl, subtitle: `${a.monthlyListeners.toLocaleString('en-US')} monthly listeners`.slice(0, 120) };
}

export function registerCatalogueRoutes(r: Router): void {
  const songs = (ctx: Ctx): object => {
    const userId = ctx.user();
    const ids = idsParam(ctx, 'ids', 100);
    const purpose = ctx.query.get('purpose');
    const user = ctx.world.user(userId);
    if (purpose === 'offline' && user.tier !== 'premium') {
      throw new ApiError(403, 'forbidden', 'Downloads need Quorvane Premium.', { reason: 'premium_required' });
    }
    const data = ids.map((id) => ctx.world.findTrack(id)).filter((t): t is Track => !!t).map((t) => songEntry(ctx.world, t, purpose));
    return { success: true, data };
  };
  r.get('/api/v1/songs', songs);

  r.get('/api/v1/search', (ctx) => {
    ctx.user();
    const q = ctx.query.get('q') ?? '';
    if (v.charCount(q) > 200) throw invalid('Search text is too long.', 'q');
    return searchResults(ctx.world, q);
  });

  r.get('/api/v1/home', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const recent = recentTracks(w, userId, 12);
    const mixes = w.data.editorialIds.slice(0, 5).map((id) => w.playlist(id));
    const madeForYou = mixes.map((p) => ({
      id: p.id,
      title: p.name,
      subtitle: p.description ?? '',
      artworkUrl: playlistArtwork(w, p),
      href: `/playlist/${p.id}`,
      first4Artworks: p.entries.slice(0, 4).map((e) => w.artworkOf(w.track(e.trackId))).filter((x): x is string => !!x),
    }));
    const genreShelves = w.data.genres.slice(0, 4).map((g) => ({
      title: `Popular in ${g.name}`,
      genreSlug: g.slug,
      items: w.data.tracks.filter((t) => t.genre === g.slug && t.playable).slice(0, 10).map((t) => catalogItemOfTrack(w, t)),
    }));
    const shelves = [
      { title: 'New releases', items: [...w.data.albums].sort((a, b) => (b.releaseYear ?? 0) - (a.releaseYear ?? 0)).slice(0, 10).map((a) => catalogItemOfAlbum(w, a)) },
      { title: 'Playlists for you', items: w.data.editorialIds.slice(5).map((id) => catalogItemOfPlaylist(w, w.playlist(id))) },
      ...genreShelves,
    ];
    const suggested = relatedTracks(w, recent.slice(0, 5), 12, new Set(recent.map((t) => t.shortId)));
    return { recentlyPlayed: recent.map((t) => w.wireTrack(t)), madeForYou, shelves, suggested: suggested.map((t) => w.wireTrack(t)) };
  });

  r.get('/api/v1/home/recently-played', (ctx) => ({ recentlyPlayed: recentTracks(ctx.world, ctx.user(), 30).map((t) => ctx.world.wireTrack(t)) }));

  r.get('/api/v1/discover', (ctx) => {
    ctx.user();
    const w = ctx.world;
    const byListeners = [...w.data.tracks].filter((t) => t.playable).sort((a, b) => b.listeners - a.listeners);
    return {
      topArtists: [...w.data.artists].sort((a, b) => b.monthlyListeners - a.monthlyListeners).slice(0, 12).map(catalogArtist),
      trending: byListeners.slice(0, 12).map((t) => catalogItemOfTrack(w, t)),
      charts: byListeners.slice(12, 32).map((t) => catalogItemOfTrack(w, t)),
      newReleases: [...w.data.albums].sort((a, b) => (b.releaseYear ?? 0) - (a.releaseYear ?? 0)).slice(0, 12).map((a) => catalogItemOfAlbum(w, a)),
      featuredPlaylists: w.data.editorialIds.map((id) => catalogItemOfPlaylist(w, w.playlist(id))),
    };
  });

  r.get('/api/v1/genres', (ctx) => {
    ctx.user();
    return { genres: ctx.world.data.genres };
  });

  r.get('/api/v1/genres/:slug', (ctx) => {
    ctx.user();
    const w = ctx.world;
    const genre = w.data.genres.find((g) => g.slug === ctx.params.slug);
    if (!genre) throw notFound('That genre');
    const page = v.queryInt(ctx.query, 'page', 1, 1, 10_000);
    const size = 20;
    const all = w.data.tracks.filter((t) => t.genre === genre.slug);
    const slice = all.slice((page - 1) * size, page * size);
    const card = (id: string, title: string, subtitle: string, artworkUrl: string | null): object => ({ id, title, subtitle, artworkUrl });
    return {
      genre,
      playlists: page === 1 ? w.data.playlists.filter((p) => p.genre === genre.slug && p.visibility === 'public' && !p.blendId).slice(0, 8).map((p) => card(p.id, p.name, p.description ?? '', playlistArtwork(w, p))) : [],
      albums: page === 1 ? w.data.albums.filter((a) => a.genre === genre.slug).slice(0, 8).map((a) => card(a.id, a.title, a.artistIds.map((id) => w.findArtist(id)!.name).join(', '), a.artworkUrl)) : [],
      artists: page === 1 ? w.data.artists.filter((a) => a.genre === genre.slug).slice(0, 8).map((a) => w.artistSummary(a)) : [],
      tracks: slice.map((t) => w.wireTrack(t)),
      page,
      nextPage: page * size < all.length ? page + 1 : null,
    };
  });

  r.get('/api/v1/tracks/:id', (ctx) => {
    ctx.user();
    const w = ctx.world;
    const t = w.track(ctx.params.id!);
    const album = t.albumId ? w.findAlbum(t.albumId) : undefined;
    return {
      track: w.wireTrack(t),
      artists: t.artistIds.map((id) => w.artistSummary(w.artist(id))),
      album: album ? { id: album.id, title: album.title, artworkUrl: album.artworkUrl, releaseYear: album.releaseYear } : null,
      siblings: album ? album.trackIds.filter((id) => id !== t.id).slice(0, 10).map((id) => w.wireTrack(w.track(id))) : [],
      downloadUrl: t.playable ? w.streamUrl(t, 22050, t.media?.kind === 'compressed' ? t.media.format : 'wav') : null,
    };
  });

  r.get('/api/v1/tracks/:id/lyrics', (ctx) => {
    ctx.user();
    const t = ctx.world.track(ctx.params.id!);
    return { lyrics: t.lyrics, snippet: t.lyrics ? t.lyrics.split('\n').slice(0, 2).join('\n') : null };
  });

  r.get('/api/v1/tracks/:id/lyrics/lines', (ctx) => {
    ctx.user();
    // The lyrics lines are asked for by the track's short id; a whole catalogue id names no song here.
    const id = ctx.params.id!;
    if (id.includes(':')) throw notFound('That song');
    const t = ctx.world.track(id);
    const fixture = lyricsFixture(t);
    if (fixture) return fixture;
    if (!t.lyrics) throw notFound('Lyrics for this song');
    return { synced: true, lines: lyricLines(t) };
  });

  r.get('/api/v1/tracks/:id/recommendations', (ctx) => {
    ctx.user();
    const t = ctx.world.track(ctx.params.id!);
    const limit = v.queryInt(ctx.query, 'limit', 20, 1, 100);
    return { seeds: [t.id], limit, tracks: relatedTracks(ctx.world, [t], limit, new Set()).map((x) => ctx.world.wireTrack(x)) };
  });

  r.get('/api/v1/recommendations', (ctx) => {
    ctx.user();
    const seeds = idsParam(ctx, 'seeds', 20);
    if (seeds.length === 0) throw invalid('Give at least one seed.', 'seeds');
    const limit = v.queryInt(ctx.query, 'limit', 20, 1, 100);
    const exclude = new Set(idsParam(ctx, 'exclude', 1000).map((id) => id.slice(id.lastIndexOf(':') + 1)));
    const seedTracks = seeds.map((id) => ctx.world.findTrack(id)).filter((t): t is Track => !!t);
    return { seeds, limit, tracks: relatedTracks(ctx.world, seedTracks, limit, exclude).map((x) => ctx.world.wireTrack(x)) };
  });

  r.get('/api/v1/albums/:id', (ctx) => {
    ctx.user();
    const w = ctx.world;
    const a = w.album(ctx.params.id!);
    const tracks = a.trackIds.map((id) => w.track(id));
    return {
      id: a.id,
      title: a.title,
      type: a.type,
      artworkUrl: a.artworkUrl,
      releaseYear: a.releaseYear,
      isExplicit: tracks.some((t) => t.isExplicit),
      label: a.label,
      artists: a.artistIds.map((id) => w.artistSummary(w.artist(id))),
      tracks: tracks.map((t) => w.wireTrack(t)),
      totalDurationMs: tracks.reduce((n, t) => n + t.durationMs, 0),
      similarAlbums: w.data.albums.filter((x) => x.genre === a.genre && x.id !== a.id).slice(0, 8).map((x) => w.albumSummary(x)),
    };
  });

  const artistTracks = (w: World, artistId: string): Track[] =>
    w.data.tracks.filter((t) => t.artistIds.includes(artistId)).sort((x, y) => y.listeners - x.listeners);

  r.get('/api/v1/artists/:id', (ctx) => {
    ctx.user();
    const w = ctx.world;
    const a = w.artist(ctx.params.id!);
    const tracks = artistTracks(w, a.id);
    const own = w.data.albums.filter((x) => x.artistIds.includes(a.id));
    const appearsOn = w.data.albums.filter((x) => !x.artistIds.includes(a.id) && x.trackIds.some((id) => w.track(id).artistIds.includes(a.id)));
    return {
      id: a.id,
      name: a.name,
      imageUrl: a.imageUrl,
      bio: a.bio,
      monthlyListeners: a.monthlyListeners,
      isVerified: a.isVerified,
      topTracks: tracks.slice(0, 10).map((t) => w.wireTrack(t)),
      albums: own.map((x) => w.albumSummary(x)),
      similarArtists: w.data.artists.filter((x) => x.genre === a.genre && x.id !== a.id).slice(0, 8).map((x) => w.artistSummary(x)),
      hasMoreTracks: tracks.length > 10,
      followers: a.followers,
      worldRank: a.worldRank,
      headerImageUrl: a.headerImageUrl,
      topCities: [
        { city: a.city, country: a.country, listeners: Math.floor(a.monthlyListeners * 0.12) },
        { city: 'London', country: 'GB', listeners: Math.floor(a.monthlyListeners * 0.05) },
        { city: 'Unknown', country: null, listeners: null },
      ],
      appearsOn: appearsOn.slice(0, 6).map((x) => w.albumSummary(x)),
      links: [{ name: 'Website', url: `https://example.com/${a.shortId}` }],
      concerts: a.isVerified
        ? [{ title: `${a.name} Live`, city: a.city, venue: 'Hall One', startsAt: new Date(clock.now() + 30 * 86_400_000).toISOString(), festival: false }]
        : [],
    };
  });

  r.get('/api/v1/artists/:id/tracks', (ctx) => {
    ctx.user();
    const w = ctx.world;
    const a = w.artist(ctx.params.id!);
    const cursor = v.queryInt(ctx.query, 'cursor', 0, 0, 1_000_000);
    const size = 20;
    const tracks = artistTracks(w, a.id);
    return { tracks: tracks.slice(cursor, cursor + size).map((t) => w.wireTrack(t)), nextCursor: cursor + size < tracks.length ? cursor + size : null };
  });

  // Signed stream URLs: "/api/v1/stream/<short id>.<wav|mp3|opus>?rate=&exp=&sig=". Byte ranges are honoured,
  // except by the playback test track that is sent without a length.
  r.get('/api/v1/stream/:file', async (ctx) => {
    const w = ctx.world;
    const m = /^(.+)\.(wav|mp3|opus)$/.exec(ctx.params.file!);
    if (!m) throw notFound('That stream');
    const format = m[2] as 'wav' | Compressed;
    const rate = Number(ctx.query.get('rate'));
    const exp = Number(ctx.query.get('exp'));
    const sig = ctx.query.get('sig') ?? '';
    if (![8000, 16000, 22050].includes(rate) || !Number.isFinite(exp) || sig !== w.streamSig(m[1]!, rate, exp, format)) throw forbidden('This stream link is not valid.');
    if (exp <= clock.now()) throw new ApiError(403, 'stream_expired', 'This stream link has expired.');
    const t = w.findTrack(m[1]!);
    if (!t || !t.playable) throw notFound('That stream');
    const sine = t.media?.kind === 'sine' ? { hz: t.media.hz, dbfs: t.media.dbfs } : undefined;
    const size = wavSize(t.durationMs, rate);
    const wav = (start: number, end: number): Buffer => wavRange(t.durationMs, rate, t.toneHz, start, end, sine);
    if (t.media?.kind === 'noise') {
      const noise = noiseBytes(t.shortId, size);
      return ranged(ctx, 'audio/mpeg', noise.length, (a, b) => noise.subarray(a, b + 1));
    }
    if (t.media?.kind === 'unsized') {
      // Sent in pieces with chunked framing: no Content-Length, no byte ranges.
      ctx.res.writeHead(200, { 'content-type': 'audio/wav', 'cache-control': 'private, max-age=3600' });
      if (ctx.method === 'HEAD') {
        ctx.res.end();
        return undefined;
      }
      const body = wav(0, size - 1);
      const piece = 64 * 1024;
      for (let at = 0; at < body.length; at += piece) ctx.res.write(body.subarray(at, at + piece));
      ctx.res.end();
      return undefined;
    }
    if (format !== 'wav') {
      if (!canEncode()) throw notFound('That stream');
      const key = { id: t.shortId, durationMs: t.durationMs, rate, hz: t.toneHz, sine: sine ?? null };
      const body = await compressed(format, key, () => wav(0, size - 1));
      return ranged(ctx, CONTENT_TYPES[format], body.length, (a, b) => body.subarray(a, b + 1));
    }
    return ranged(ctx, 'audio/wav', size, wav);
  });

  // Image proxy: "/api/image/<url-safe base64 of an https URL>.webp?w=<width>". Answers a generated picture.
  r.get('/api/image/:file', (ctx) => {
    const file = ctx.params.file!;
    const encoded = file.split('.')[0]!;
    let source = '';
    try {
      source = Buffer.from(encoded.replace(/-/g, '+').replace(/_/g, '/'), 'base64').toString('utf8');
    } catch {
      source = '';
    }
    if (!/^https:\/\/[^\s]+$/.test(source) || source.includes('invalid-artwork')) throw notFound('That image');
    const width = Math.min(1024, Math.max(16, Number.parseInt(ctx.query.get('w') ?? '256', 10) || 256));
    return new RawReply(200, gradientPng(source, width), { 'content-type': 'image/png', 'cache-control': 'public, max-age=86400' });
  });

  // Onboarding.
  r.get('/api/v1/onboarding/options', (ctx) => {
    ctx.user();
    const w = ctx.world;
    return {
      genres: w.data.genres.map((g) => g.name),
      languages: ['English', 'Hindi', 'Spanish', 'Punjabi', 'French', 'Tamil'],
      artists: [...w.data.artists].sort((a, b) => b.monthlyListeners - a.monthlyListeners).slice(0, 24).map(onboardingArtist),
      minGenres: 1,
      minLanguages: 1,
      minArtists: 3,
      maxPerKind: 12,
    };
  });

  r.get('/api/v1/onboarding/artists', (ctx) => {
    ctx.user();
    const q = (ctx.query.get('q') ?? '').trim();
    const needle = q.toLowerCase();
    const artists = needle === '' ? [] : ctx.world.data.artists.filter((a) => a.name.toLowerCase().includes(needle)).slice(0, 20).map(onboardingArtist);
    return { query: q, artists };
  });

  r.post('/api/v1/onboarding/taste', (ctx) => {
    const user = ctx.world.user(ctx.user());
    const b = ctx.body();
    const genres = v.strArray(b, 'genres', 12, { min: 1, max: 80 });
    const languages = v.strArray(b, 'languages', 12, { min: 1, max: 80 });
    const artists = v.array(b, 'artists', 12).map((item, i) => {
      const o = v.object(item, `artists[${i}]`);
      return { id: v.str(o, 'id', { min: 1, max: 128 }), name: v.str(o, 'name', { min: 1, max: 80 }) };
    });
    user.taste = { genres, languages, artists };
    user.onboardedAt ??= clock.iso();
    user.preferences ??= defaultPrefs();
    return { onboardedAt: user.onboardedAt };
  });

  // Play log and now-playing reports.
  r.post('/api/v1/analytics/plays', (ctx) => {
    const userId = ctx.user();
    const b = ctx.body();
    const trackId = v.str(b, 'trackId', { min: 1, max: 200 });
    v.strOrNull(b, 'trackTitle', { required: true });
    v.strOrNull(b, 'artistNames', { required: true });
    const startedAtMs = v.int(b, 'startedAtMs', 1, Number.MAX_SAFE_INTEGER);
    const msPlayed = v.int(b, 'msPlayed', 0, MAX_TRACK_MS);
    v.int(b, 'trackDurationMs', 0, MAX_TRACK_MS);
    const wasSkipped = v.bool(b, 'wasSkipped');
    const contextType = v.oneOf(b, 'contextType', CONTEXT_TYPES);
    const contextId = v.strOrNull(b, 'contextId', { required: true });
    v.str(b, 'listenerTimeZone', { min: 1, max: 64 });
    v.oneOf(b, 'repeatMode', ['off', 'context', 'track'] as const);
    v.bool(b, 'shuffleEnabled');
    const isInitialLog = v.optBool(b, 'isInitialLog') === true;
    const t = ctx.world.findTrack(trackId);
    if (t) {
      // One listening is one play: the start report stores it, the end report (same song, same start) completes it.
      const plays = ctx.world.library(userId).plays;
      const open = isInitialLog ? undefined : [...plays].reverse().find((p) => p.trackId === t.id && p.startedAtMs === startedAtMs);
      if (open) {
        open.msPlayed = msPlayed;
        open.skipped = wasSkipped;
      } else {
        plays.push({ eventId: `ev${ctx.requestId.replace(/-/g, '').slice(0, 14)}`, trackId: t.id, startedAtMs, msPlayed, contextType, contextId, skipped: wasSkipped });
      }
    }
    return { ok: true };
  });

  r.post('/api/v1/me/now-playing', (ctx) => {
    const userId = ctx.user();
    const b = ctx.body();
    const trackId = v.strOrNull(b, 'trackId', { required: true, max: 200 });
    const positionMs = v.int(b, 'positionMs', 0, MAX_TRACK_MS);
    const durationMs = v.int(b, 'durationMs', 0, MAX_TRACK_MS);
    const isPlaying = v.bool(b, 'isPlaying');
    if (b.deviceId !== null && (typeof b.deviceId !== 'string' || !v.UUID_RE.test(b.deviceId))) throw invalid('"deviceId" must be a valid id or null.', 'deviceId');
    v.str(b, 'contextType', { max: 32 });
    v.strOrNull(b, 'contextId', { required: true, max: 200 });
    const user = ctx.world.user(userId);
    ctx.world.library(userId).nowPlaying = { trackId, positionMs, durationMs, isPlaying, at: clock.now() };
    const t = trackId ? ctx.world.findTrack(trackId) : undefined;
    user.listening = t ? { trackId: t.id, positionMs, isPlaying, anchorMs: clock.now(), platform: 'desktop' } : null;
    realtimeNotices.friendNowPlaying(ctx.world, nowPlayingAudience(ctx.world, userId), { userId, trackId: t?.id ?? null, positionMs, isPlaying });
    return { ok: true };
  });
}

