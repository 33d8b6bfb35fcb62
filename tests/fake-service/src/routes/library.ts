// The user's library: snapshot, likes, followed artists, saved albums, recents, folders, sidebar order, smart folders.
import { randomUUID } from 'node:crypto';
import { clock } from '../clock.ts';
import type { Ctx } from '../context.ts';
import { reply } from '../context.ts';
import type { Library, Playlist } from '../data/types.ts';
import { invalid, notFound } from '../errors.ts';
import type { Router } from '../router.ts';
import { first4Artworks, playlistArtwork } from '../shapes.ts';
import * as v from '../validate.ts';
import type { World } from '../world.ts';

/** Playlists in a user's library: owned, member of, saved. */
export function libraryPlaylists(w: World, userId: string): Playlist[] {
  const lib = w.library(userId);
  const saved = new Set(lib.savedPlaylistIds);
  return w.data.playlists.filter((p) => p.ownerId === userId || p.members.has(userId) || saved.has(p.id));
}

export function canEditPlaylist(p: Playlist, userId: string): boolean {
  const role = p.members.get(userId);
  return p.ownerId === userId || role === 'editor' || role === 'contributor';
}

function libraryPlaylist(w: World, lib: Library, userId: string, p: Playlist): object {
  const flags = lib.playlistFlags.get(p.id) ?? { isPinned: false, excludeFromTaste: false };
  return {
    id: p.id,
    name: p.name,
    description: p.description,
    artworkUrl: playlistArtwork(w, p),
    first4Artworks: first4Artworks(w, p),
    trackCount: p.entries.length,
    isCollaborative: p.isCollaborative,
    isOwned: p.ownerId === userId,
    canEdit: canEditPlaylist(p, userId),
    isPinned: flags.isPinned,
    excludeFromTaste: flags.excludeFromTaste,
    visibility: p.visibility,
  };
}

function folderOf(lib: Library, id: string): Library['folders'][number] {
  const f = lib.folders.find((x) => x.id === id);
  if (!f) throw notFound('That folder');
  return f;
}

function smartGroups(w: World, userId: string, dimension: 'genre' | 'language' | 'mood' | 'artist'): { key: string; label: string; dimension: string; playlistIds: string[]; artworkUrls: string[] }[] {
  const groups = new Map<string, { label: string; ids: string[]; art: string[] }>();
  for (const p of libraryPlaylists(w, userId)) {
    if (p.entries.length === 0) continue;
    const counts = new Map<string, { label: string; n: number }>();
    for (const e of p.entries) {
      const t = w.track(e.trackId);
      const [key, label] =
        dimension === 'genre' ? [t.genre, w.data.genres.find((g) => g.slug === t.genre)?.name ?? t.genre]
        : dimension === 'language' ? [t.language, t.language[0]!.toUpperCase() + t.language.slice(1)]
        : dimension === 'mood' ? [t.mood, t.mood[0]!.toUpperCase() + t.mood.slice(1)]
        : [t.artistIds[0]!, w.findArtist(t.artistIds[0]!)?.name ?? 'Unknown'];
      const c = counts.get(key) ?? { label, n: 0 };
      c.n++;
      counts.set(key, c);
    }
    const [key, best] = [...counts.entries()].sort((a, b) => b[1].n - a[1].n)[0]!;
    const g = groups.get(key) ?? { label: best.label, ids: [], art: [] };
    g.ids.push(p.id);
    const art = playlistArtwork(w, p);
    if (art && g.art.length < 4) g.art.push(art);
    groups.set(key, g);
  }
  return [...groups.entries()].map(([key, g]) => ({ key, label: g.label, dimension, playlistIds: g.ids, artworkUrls: g.art }));
}

export function registerLibraryRoutes(r: Router): void {
  r.get('/api/v1/library', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const lib = w.library(userId);
    return {
      playlists: libraryPlaylists(w, userId).map((p) => libraryPlaylist(w, lib, userId, p)),
      folders: lib.folders.map((f) => ({ id: f.id, name: f.name, isPinned: f.isPinned, playlistIds: [...f.playlistIds] })),
      albums: [...lib.albums.entries()].map(([id, savedAt]) => {
        const a = w.album(id);
        return { id: a.id, title: a.title, artworkUrl: a.artworkUrl, savedAt };
      }),
      artists: [...lib.artists.entries()].map(([id, a]) => ({ id, name: a.name, imageUrl: a.imageUrl, isPinned: a.isPinned })),
      likedTracksCount: lib.likes.size,
      sidebarOrder: lib.sidebarOrder ? [...lib.sidebarOrder] : null,
    };
  });

  r.get('/api/v1/library/liked', (ctx) => {
    const w = ctx.world;
    const lib = w.library(ctx.user());
    const entries = [...lib.likes.entries()].reverse().map(([id, likedAt]) => ({ track: w.wireTrack(w.track(id)), likedAt }));
    return { entries, totalDurationMs: entries.reduce((n, e) => n + e.track.durationMs, 0) };
  });

  r.post('/api/v1/library/likes', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    const trackId = v.str(ctx.body(), 'trackId', { min: 1, max: 200 });
    const t = ctx.world.track(trackId);
    if (lib.likes.has(t.id)) {
      lib.likes.delete(t.id);
      return { isLiked: false };
    }
    lib.likes.set(t.id, clock.iso());
    return { isLiked: true };
  });

  r.post('/api/v1/library/likes/batch', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    const ids = v.strArray(ctx.body(), 'trackIds', 200, { min: 1, max: 200 });
    const liked: Record<string, boolean> = {};
    for (const id of ids) {
      const t = ctx.world.findTrack(id);
      liked[id] = !!t && lib.likes.has(t.id);
    }
    return { liked };
  });

  r.post('/api/v1/library/artists/follow', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    const b = ctx.body();
    const artistId = v.str(b, 'artistId', { min: 1, max: 200 });
    const artistName = v.str(b, 'artistName', { min: 1, max: 200 });
    const imageUrl = v.strOrNull(b, 'imageUrl', { required: true });
    const wasFollowing = v.bool(b, 'isFollowing');
    const id = ctx.world.findArtist(artistId)?.id ?? artistId;
    if (wasFollowing) lib.artists.delete(id);
    else if (!lib.artists.has(id)) lib.artists.set(id, { name: artistName, imageUrl, isPinned: false, followedAt: clock.iso() });
    return { isFollowing: lib.artists.has(id) };
  });

  r.get('/api/v1/library/artists/:id', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    const id = ctx.world.findArtist(ctx.params.id!)?.id ?? ctx.params.id!;
    const entry = lib.artists.get(id) ?? [...lib.artists.entries()].find(([, a]) => a.name === ctx.query.get('name'))?.[1];
    return { isFollowing: !!entry, isPinned: entry?.isPinned ?? false };
  });

  r.patch('/api/v1/library/artists/:id', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    const isPinned = v.bool(ctx.body(), 'isPinned');
    const id = ctx.world.findArtist(ctx.params.id!)?.id ?? ctx.params.id!;
    const entry = lib.artists.get(id);
    if (!entry) throw notFound('That artist in your library');
    entry.isPinned = isPinned;
    return { ok: true };
  });

  r.post('/api/v1/library/albums/save', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    const b = ctx.body();
    const albumId = v.str(b, 'albumId', { min: 1, max: 200 });
    v.str(b, 'albumTitle', { min: 1, max: 300 });
    v.strOrNull(b, 'artworkUrl', { required: true });
    const wasSaved = v.bool(b, 'isSaved');
    const album = ctx.world.album(albumId);
    if (wasSaved) lib.albums.delete(album.id);
    else if (!lib.albums.has(album.id)) lib.albums.set(album.id, clock.iso());
    return { isSaved: lib.albums.has(album.id) };
  });

  r.get('/api/v1/library/recents', (ctx) => {
    const w = ctx.world;
    const lib = w.library(ctx.user());
    const offset = v.queryInt(ctx.query, 'offset', 0, 0, 1_000_000);
    const limit = v.queryInt(ctx.query, 'limit', 50, 1, 100);
    const plays = lib.plays.slice().reverse();
    const items = plays.slice(offset, offset + limit).map((p) => {
      const t = w.track(p.trackId);
      return {
        eventId: p.eventId,
        providerTrackId: t.shortId,
        startedAt: new Date(p.startedAtMs).toISOString(),
        msPlayed: p.msPlayed,
        contextType: p.contextType,
        title: t.title,
        artistNames: w.artistNames(t),
        artworkUrl: w.artworkOf(t),
        durationMs: t.durationMs,
      };
    });
    return { items, nextOffset: offset + limit < plays.length ? offset + limit : null };
  });

  r.post('/api/v1/library/folders', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    const name = v.str(ctx.body(), 'name', { trim: true, min: 1, max: 80 });
    const id = randomUUID();
    lib.folders.push({ id, name, isPinned: false, playlistIds: [] });
    return reply(201, { id });
  });

  r.patch('/api/v1/library/folders/:id', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    const b = ctx.body();
    v.atLeastOne(b, ['name', 'isPinned']);
    const name = v.optStr(b, 'name', { trim: true, min: 1, max: 80 });
    const isPinned = v.optBool(b, 'isPinned');
    const f = folderOf(lib, ctx.params.id!);
    if (name !== undefined) f.name = name;
    if (isPinned !== undefined) f.isPinned = isPinned;
    return { ok: true };
  });

  r.delete('/api/v1/library/folders/:id', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    folderOf(lib, ctx.params.id!);
    lib.folders = lib.folders.filter((f) => f.id !== ctx.params.id);
    return { ok: true };
  });

  const membership = (ctx: Ctx, add: boolean): object => {
    const userId = ctx.user();
    const lib = ctx.world.library(userId);
    const playlistId = v.uuid(ctx.body(), 'playlistId');
    const f = folderOf(lib, ctx.params.id!);
    if (add) {
      if (!libraryPlaylists(ctx.world, userId).some((p) => p.id === playlistId)) throw notFound('That playlist in your library');
      for (const other of lib.folders) other.playlistIds = other.playlistIds.filter((id) => id !== playlistId);
      f.playlistIds.push(playlistId);
    } else {
      if (!f.playlistIds.includes(playlistId)) throw notFound('That playlist in this folder');
      f.playlistIds = f.playlistIds.filter((id) => id !== playlistId);
    }
    return { ok: true };
  };
  r.post('/api/v1/library/folders/:id/playlists', (ctx) => membership(ctx, true));
  r.delete('/api/v1/library/folders/:id/playlists', (ctx) => membership(ctx, false));

  r.put('/api/v1/library/sidebar-order', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    lib.sidebarOrder = v.strArray(ctx.body(), 'order', 500, { min: 1, max: 200 });
    return { ok: true };
  });

  r.get('/api/v1/library/smart-folders', (ctx) => {
    const userId = ctx.user();
    const w = ctx.world;
    return {
      genre: smartGroups(w, userId, 'genre'),
      language: smartGroups(w, userId, 'language'),
      mood: smartGroups(w, userId, 'mood'),
      artist: smartGroups(w, userId, 'artist'),
      playlistCount: libraryPlaylists(w, userId).length,
    };
  });

  r.post('/api/v1/library/auto-organize', (ctx) => {
    const userId = ctx.user();
    const lib = ctx.world.library(userId);
    const b = ctx.body();
    const dimension = v.oneOf(b, 'dimension', ['genre', 'language', 'mood', 'artist'] as const);
    const keys = b.keys === undefined ? undefined : v.strArray(b, 'keys', 50, { max: 80 });
    const groups = smartGroups(ctx.world, userId, dimension).filter((g) => !keys || keys.includes(g.key));
    if (keys && groups.length === 0) throw invalid('None of those groups exist.', 'keys');
    const folders = groups.map((g) => {
      let f = lib.folders.find((x) => x.name === g.label);
      if (!f) {
        f = { id: randomUUID(), name: g.label.slice(0, 80), isPinned: false, playlistIds: [] };
        lib.folders.push(f);
      }
      let added = 0;
      for (const id of g.playlistIds) {
        if (f.playlistIds.includes(id)) continue;
        for (const other of lib.folders) other.playlistIds = other.playlistIds.filter((x) => x !== id);
        f.playlistIds.push(id);
        added++;
      }
      return { id: f.id, name: f.name, added };
    });
    return { folders };
  });
}
