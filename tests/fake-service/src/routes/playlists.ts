// Playlists: detail with access rules, edits, tracks, save, copy, health, snapshots, activity, playlist DNA.
import { randomBytes, randomUUID } from 'node:crypto';
import { clock } from '../clock.ts';
import { reply, type Ctx } from '../context.ts';
import type { Playlist, PlaylistEntry, Snapshot, Track } from '../data/types.ts';
import { ApiError, forbidden, invalid, notFound } from '../errors.ts';
import { realtimeNotices } from '../realtime.ts';
import type { Router } from '../router.ts';
import { catalogItemOfTrack, playlistArtwork, playlistDuration } from '../shapes.ts';
import * as v from '../validate.ts';
import type { World } from '../world.ts';

const VISIBILITIES = ['public', 'private', 'unlisted', 'followers'] as const;

export function playlistAccess(w: World, p: Playlist, userId: string): {
  canView: boolean; canEdit: boolean; canReorder: boolean; canManageVisibility: boolean; canSave: boolean; isOwner: boolean;
  role: 'owner' | 'editor' | 'contributor' | 'viewer' | 'none'; visibility: Playlist['visibility']; denialReason: string | null;
} {
  const isOwner = p.ownerId === userId;
  const member = p.members.get(userId);
  const follows = w.findUser(userId)?.following.has(p.ownerId) ?? false;
  const canView = isOwner || !!member || p.visibility === 'public' || p.visibility === 'unlisted' || (p.visibility === 'followers' && follows);
  const role = isOwner ? 'owner' : member ?? (canView ? 'viewer' : 'none');
  return {
    canView,
    canEdit: isOwner || member === 'editor' || member === 'contributor',
    canReorder: isOwner || member === 'editor',
    canManageVisibility: isOwner,
    canSave: canView && !isOwner,
    isOwner,
    role,
    visibility: p.visibility,
    denialReason: canView ? null : p.visibility === 'followers' ? 'followers_only' : 'private',
  };
}

function viewable(ctx: Ctx): { p: Playlist; userId: string } {
  const userId = ctx.user();
  const p = ctx.world.playlist(ctx.params.id!);
  if (!playlistAccess(ctx.world, p, userId).canView) throw forbidden('This playlist is private.');
  return { p, userId };
}

function editable(ctx: Ctx): { p: Playlist; userId: string } {
  const { p, userId } = viewable(ctx);
  if (!playlistAccess(ctx.world, p, userId).canEdit) throw forbidden('You cannot edit this playlist.');
  return { p, userId };
}

function owned(ctx: Ctx): { p: Playlist; userId: string } {
  const { p, userId } = viewable(ctx);
  if (p.ownerId !== userId) throw forbidden('Only the owner can do that.');
  return { p, userId };
}

export function logPlaylistActivity(w: World, p: Playlist, actorId: string, operation: string, track?: Track, detail: string | null = null): void {
  p.activity.unshift({
    id: `act${randomBytes(6).toString('hex')}`,
    operation,
    actorId,
    trackTitle: track?.title ?? null,
    trackArtistNames: track ? w.artistNames(track).join(', ') : null,
    detail,
    trackCountAfter: p.entries.length,
    createdAt: clock.iso(),
  });
  if (operation !== 'created') realtimeNotices.playlistChanged(w, p, actorId, operation, track?.title ?? null);
}

function snapshot(p: Playlist, userId: string, reason: Snapshot['reason'], label: string | null): void {
  p.snapshots.unshift({ id: randomUUID(), reason, label, createdAt: clock.iso(), createdBy: userId, entries: p.entries.slice() });
  if (p.snapshots.length > 30) p.snapshots.length = 30;
}

function wireEntries(w: World, p: Playlist): object[] {
  return p.entries.map((e, position) => {
    const t = w.track(e.trackId);
    const wt = w.wireTrack(t);
    return { playlistTrackId: e.playlistTrackId, position, addedAt: e.addedAt, track: wt, albumTitle: wt.albumTitle, albumId: wt.albumId };
  });
}

function blendInfo(w: World, p: Playlist, userId: string): object | null {
  if (!p.blendId) return null;
  const blend = w.data.blends.find((b) => b.id === p.blendId);
  if (!blend) return null;
  const members = blend.memberIds.map((id) => w.user(id));
  const addedByLabels: Record<string, string> = {};
  for (const e of p.entries) addedByLabels[e.playlistTrackId] = w.findUser(e.addedBy)?.displayName ?? 'Quorvane';
  return {
    blendId: blend.publicId,
    participants: members.map((u) => ({ userId: u.id, displayName: u.displayName, handle: u.handle, avatarUrl: u.avatarUrl })),
    tasteMatchPercent: members.length > 1 ? 72 : null,
    description: `A Blend of ${members.map((u) => u.displayName).join(' and ')}.`,
    viewerIsParticipant: blend.memberIds.includes(userId),
    isStale: (blend.lastRefreshedAtMs ?? 0) < clock.now() - 7 * 86_400_000,
    addedByLabels,
  };
}

function healthOf(w: World, p: Playlist): object {
  const byKey = new Map<string, PlaylistEntry[]>();
  for (const e of p.entries) {
    const t = w.track(e.trackId);
    const key = `${t.title.toLowerCase()}|${w.artistNames(t)[0]!.toLowerCase()}`;
    byKey.set(key, [...(byKey.get(key) ?? []), e]);
  }
  const healthTrack = (e: PlaylistEntry): object => {
    const t = w.track(e.trackId);
    return { playlistTrackId: e.playlistTrackId, providerTrackId: t.shortId, title: t.title, artistNames: w.artistNames(t).join(', '), artworkUrl: w.artworkOf(t), addedAt: e.addedAt };
  };
  const duplicates = [...byKey.entries()].filter(([, list]) => list.length > 1).map(([key, list]) => ({ key, tracks: list.map(healthTrack) }));
  const unavailable = p.entries.filter((e) => !w.track(e.trackId).playable).map(healthTrack);
  const last = p.entries.reduce<string | null>((m, e) => (m === null || e.addedAt > m ? e.addedAt : m), null);
  const days = last ? Math.max(0, Math.floor((clock.now() - Date.parse(last)) / 86_400_000)) : null;
  const recent = p.entries.filter((e) => Date.parse(e.addedAt) > clock.now() - 30 * 86_400_000).length;
  const score = Math.max(0, Math.min(100, 100 - duplicates.length * 10 - unavailable.length * 15 - (days !== null && days > 90 ? 20 : 0)));
  return {
    playlistId: p.id,
    trackCount: p.entries.length,
    score,
    duplicates,
    unavailable,
    freshness: {
      lastAddedAt: last,
      daysSinceLastAdd: days,
      addedLast30Days: recent,
      playedRecentlyRatio: p.entries.length ? Math.round((recent / p.entries.length) * 100) / 100 : 0,
      label: days === null || days > 90 ? 'stale' : days > 30 ? 'steady' : 'fresh',
    },
    canFix: duplicates.length > 0 || unavailable.length > 0,
    checkedAt: clock.iso(),
  };
}

function snapshotList(w: World, p: Playlist, userId: string): object {
  const current = new Set(p.entries.map((e) => e.trackId));
  return {
    snapshots: p.snapshots.map((s) => {
      const then = new Set(s.entries.map((e) => e.trackId));
      return {
        id: s.id,
        reason: s.reason,
        label: s.label,
        trackCount: s.entries.length,
        totalDurationMs: s.entries.reduce((n, e) => n + w.track(e.trackId).durationMs, 0),
        createdAt: s.createdAt,
        createdByName: w.findUser(s.createdBy)?.displayName ?? null,
        addedSince: [...current].filter((id) => !then.has(id)).length,
        removedSince: [...then].filter((id) => !current.has(id)).length,
      };
    }),
    canRestore: playlistAccess(w, p, userId).canReorder,
  };
}

/** Finds a catalogue track for a new playlist entry, or adds the described track to the catalogue. */
function trackForNewEntry(w: World, o: Record<string, unknown>): Track {
  const providerTrackId = v.str(o, 'providerTrackId', { min: 1, max: 200 });
  const title = v.str(o, 'title', { min: 1, max: 300 });
  const artistNames = v.str(o, 'artistNames', { max: 500 });
  const durationMs = v.int(o, 'durationMs', 0, 86_400_000);
  v.strOrNull(o, 'artworkUrl', { required: true });
  return w.findTrack(providerTrackId) ?? w.addExternalTrack(providerTrackId, title, artistNames, durationMs);
}

export function registerPlaylistRoutes(r: Router): void {
  r.get('/api/v1/playlists/:id', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const p = w.playlist(ctx.params.id!);
    const access = playlistAccess(w, p, userId);
    const owner = w.findUser(p.ownerId);
    const isSaved = w.library(userId).savedPlaylistIds.includes(p.id);
    if (!access.canView) return { access, isSaved, detail: null, blend: null };
    const suggestionsFrom = p.entries.slice(0, 3).map((e) => w.track(e.trackId));
    const inList = new Set(p.entries.map((e) => e.trackId));
    const suggestions = w.data.tracks.filter((t) => t.playable && !inList.has(t.id) && suggestionsFrom.some((s) => s.genre === t.genre)).slice(0, 8);
    return {
      access,
      isSaved,
      detail: {
        id: p.id,
        publicId: p.publicId,
        name: p.name,
        description: p.description,
        artworkUrl: playlistArtwork(w, p),
        visibility: p.visibility,
        isCollaborative: p.isCollaborative,
        version: p.version,
        trackCount: p.entries.length,
        totalDurationMs: playlistDuration(w, p),
        followerCount: p.followers.size,
        ownerHandle: owner?.handle ?? null,
        ownerDisplayName: owner?.displayName ?? null,
        entries: wireEntries(w, p),
        access,
      },
      blend: blendInfo(w, p, userId),
      suggestions: access.canEdit ? suggestions.map((t) => catalogItemOfTrack(w, t)) : [],
    };
  });

  r.post('/api/v1/playlists', (ctx) => {
    const userId = ctx.user();
    const name = v.str(ctx.body(), 'name', { trim: true, min: 1, max: 120 });
    const p: Playlist = {
      id: randomUUID(),
      publicId: randomBytes(16).toString('base64url').slice(0, 22),
      ownerId: userId,
      name,
      description: null,
      artworkUrl: null,
      visibility: 'public',
      isCollaborative: false,
      members: new Map(),
      version: 1,
      entries: [],
      followers: new Set(),
      blendId: null,
      snapshots: [],
      activity: [],
      createdAt: clock.iso(),
      genre: null,
    };
    ctx.world.addPlaylist(p);
    logPlaylistActivity(ctx.world, p, userId, 'created');
    return reply(201, { id: p.id });
  });

  r.patch('/api/v1/playlists/:id', (ctx) => {
    const { p, userId } = viewable(ctx);
    const b = ctx.body();
    v.atLeastOne(b, ['name', 'description', 'visibility', 'isPinned', 'excludeFromTaste', 'isCollaborative']);
    const name = v.optStr(b, 'name', { trim: true, min: 1, max: 120 });
    const description = b.description === undefined ? undefined : v.strOrNull(b, 'description', { trim: true, max: 500 });
    const visibility = v.optOneOf(b, 'visibility', VISIBILITIES);
    const isPinned = v.optBool(b, 'isPinned');
    const excludeFromTaste = v.optBool(b, 'excludeFromTaste');
    const isCollaborative = v.optBool(b, 'isCollaborative');
    const changesPlaylist = name !== undefined || description !== undefined || visibility !== undefined || isCollaborative !== undefined;
    if (changesPlaylist && p.ownerId !== userId) throw forbidden('Only the owner can change this playlist.');
    if (isPinned !== undefined || excludeFromTaste !== undefined) {
      const lib = ctx.world.library(userId);
      const flags = lib.playlistFlags.get(p.id) ?? { isPinned: false, excludeFromTaste: false };
      if (isPinned !== undefined) flags.isPinned = isPinned;
      if (excludeFromTaste !== undefined) flags.excludeFromTaste = excludeFromTaste;
      lib.playlistFlags.set(p.id, flags);
    }
    if (!changesPlaylist) return { version: null, visibility: null };
    const renamed = name !== undefined && name !== p.name;
    const described = description !== undefined && (description === '' ? null : description) !== p.description;
    const shown = visibility !== undefined && visibility !== p.visibility;
    if (name !== undefined) p.name = name;
    if (description !== undefined) p.description = description === '' ? null : description;
    if (visibility !== undefined) p.visibility = visibility;
    if (isCollaborative !== undefined) p.isCollaborative = isCollaborative;
    p.version++;
    if (renamed) logPlaylistActivity(ctx.world, p, userId, 'renamed', undefined, p.name);
    if (described) logPlaylistActivity(ctx.world, p, userId, 'description_changed');
    if (shown) logPlaylistActivity(ctx.world, p, userId, 'visibility_changed', undefined, p.visibility);
    return { version: p.version, visibility: p.visibility };
  });

  r.delete('/api/v1/playlists/:id', (ctx) => {
    const { p } = owned(ctx);
    ctx.world.removePlaylist(p);
    return { ok: true };
  });

  r.post('/api/v1/playlists/:id/tracks', (ctx) => {
    const { p, userId } = editable(ctx);
    const track = trackForNewEntry(ctx.world, v.object(ctx.body().track, 'track'));
    if (p.entries.length >= 10_000) throw new ApiError(409, 'playlist_full', 'This playlist is full.');
    p.entries.push({ playlistTrackId: `pt${randomBytes(6).toString('hex')}`, trackId: track.id, addedAt: clock.iso(), addedBy: userId });
    p.version++;
    logPlaylistActivity(ctx.world, p, userId, 'tracks_added', track);
    return { version: p.version, trackCount: p.entries.length };
  });

  r.delete('/api/v1/playlists/:id/tracks', (ctx) => {
    const { p, userId } = editable(ctx);
    const id = v.str(ctx.body(), 'playlistTrackId', { min: 1, max: 200 });
    const entry = p.entries.find((e) => e.playlistTrackId === id);
    if (!entry) throw notFound('That song in this playlist');
    const access = playlistAccess(ctx.world, p, userId);
    if (access.role === 'contributor' && entry.addedBy !== userId) throw forbidden('You can only remove songs you added.');
    p.entries = p.entries.filter((e) => e !== entry);
    p.version++;
    logPlaylistActivity(ctx.world, p, userId, 'tracks_removed', ctx.world.track(entry.trackId));
    return { version: p.version, trackCount: p.entries.length };
  });

  r.post('/api/v1/playlists/:id/save', (ctx) => {
    const { p, userId } = viewable(ctx);
    if (p.ownerId === userId) throw invalid('You cannot save your own playlist.');
    const lib = ctx.world.library(userId);
    if (lib.savedPlaylistIds.includes(p.id)) {
      lib.savedPlaylistIds = lib.savedPlaylistIds.filter((id) => id !== p.id);
      p.followers.delete(userId);
    } else {
      lib.savedPlaylistIds.push(p.id);
      p.followers.add(userId);
    }
    return { isSaved: p.followers.has(userId), followerCount: p.followers.size };
  });

  r.post('/api/v1/playlists/:id/copy', (ctx) => {
    const { p, userId } = viewable(ctx);
    const copy: Playlist = {
      ...p,
      id: randomUUID(),
      publicId: randomBytes(16).toString('base64url').slice(0, 22),
      ownerId: userId,
      name: `${p.name} (copy)`.slice(0, 120),
      visibility: 'private',
      isCollaborative: false,
      members: new Map(),
      version: 1,
      entries: p.entries.map((e) => ({ ...e, playlistTrackId: `pt${randomBytes(6).toString('hex')}`, addedAt: clock.iso(), addedBy: userId })),
      followers: new Set(),
      blendId: null,
      snapshots: [],
      activity: [],
      createdAt: clock.iso(),
    };
    ctx.world.addPlaylist(copy);
    return reply(201, { id: copy.id, trackCount: copy.entries.length });
  });

  r.get('/api/v1/playlists/:id/health', (ctx) => healthOf(ctx.world, viewable(ctx).p));

  r.post('/api/v1/playlists/:id/health', (ctx) => {
    const { p, userId } = editable(ctx);
    const b = ctx.body();
    const removeDuplicates = v.bool(b, 'removeDuplicates');
    const removeUnavailable = v.bool(b, 'removeUnavailable');
    snapshot(p, userId, 'before_fix', null);
    const before = p.entries.length;
    const seen = new Set<string>();
    p.entries = p.entries.filter((e) => {
      const t = ctx.world.track(e.trackId);
      if (removeUnavailable && !t.playable) return false;
      const key = `${t.title.toLowerCase()}|${ctx.world.artistNames(t)[0]!.toLowerCase()}`;
      if (removeDuplicates && seen.has(key)) return false;
      seen.add(key);
      return true;
    });
    const removed = before - p.entries.length;
    if (removed > 0) {
      p.version++;
      logPlaylistActivity(ctx.world, p, userId, 'tracks_removed', undefined, `${removed} removed`);
    }
    return { removed, trackCount: p.entries.length, version: p.version };
  });

  r.get('/api/v1/playlists/:id/snapshots', (ctx) => {
    const { p, userId } = viewable(ctx);
    return snapshotList(ctx.world, p, userId);
  });

  r.post('/api/v1/playlists/:id/snapshots', (ctx) => {
    const { p, userId } = editable(ctx);
    const label = v.strOrNull(ctx.body(), 'label', { trim: true, max: 60 });
    snapshot(p, userId, 'manual', label === '' ? null : label);
    return reply(201, snapshotList(ctx.world, p, userId));
  });

  r.post('/api/v1/playlists/:id/snapshots/:snapshotId/restore', (ctx) => {
    const { p, userId } = editable(ctx);
    if (!playlistAccess(ctx.world, p, userId).canReorder) throw forbidden('You cannot restore this playlist.');
    const s = p.snapshots.find((x) => x.id === ctx.params.snapshotId);
    if (!s) throw notFound('That snapshot');
    snapshot(p, userId, 'before_restore', null);
    p.entries = s.entries.slice();
    p.version++;
    logPlaylistActivity(ctx.world, p, userId, 'restored');
    return { trackCount: p.entries.length, version: p.version };
  });

  r.get('/api/v1/playlists/:id/activity', (ctx) => {
    const { p } = viewable(ctx);
    const raw = ctx.query.get('cursor');
    const start = raw === null ? 0 : Number(raw);
    if (!Number.isInteger(start) || start < 0) throw invalid('"cursor" is not valid.', 'cursor');
    const page = p.activity.slice(start, start + 20);
    return {
      entries: page.map((a) => {
        const actor = ctx.world.findUser(a.actorId);
        return {
          id: a.id,
          operation: a.operation,
          actorName: actor?.displayName ?? null,
          actorHandle: actor?.handle ?? null,
          actorAvatarUrl: actor?.avatarUrl ?? null,
          trackTitle: a.trackTitle,
          trackArtistNames: a.trackArtistNames,
          detail: a.detail,
          trackCountAfter: a.trackCountAfter,
          createdAt: a.createdAt,
        };
      }),
      nextCursor: start + 20 < p.activity.length ? String(start + 20) : null,
    };
  });

  r.get('/api/v1/playlist-dna/:id', (ctx) => {
    const { p } = viewable(ctx);
    const w = ctx.world;
    const tracks = p.entries.map((e) => w.track(e.trackId));
    const n = tracks.length || 1;
    const share = (count: number): number => Math.round((count / n) * 1000) / 1000;
    const genreCounts = new Map<string, number>();
    const artistCounts = new Map<string, number>();
    const moodCounts = new Map<string, number>();
    for (const t of tracks) {
      genreCounts.set(t.genre, (genreCounts.get(t.genre) ?? 0) + 1);
      artistCounts.set(t.artistIds[0]!, (artistCounts.get(t.artistIds[0]!) ?? 0) + 1);
      moodCounts.set(t.mood, (moodCounts.get(t.mood) ?? 0) + 1);
    }
    const avg = (f: (t: Track) => number): number => (tracks.length ? Math.round((tracks.reduce((s, t) => s + f(t), 0) / tracks.length) * 100) / 100 : 0);
    return {
      playlist: { id: p.id, title: p.name, trackCount: tracks.length, artworkUrl: playlistArtwork(w, p) },
      tracks: tracks.map((t, i) => ({
        id: t.id,
        title: t.title,
        artistNames: w.artistNames(t),
        artworkUrl: w.artworkOf(t),
        durationMs: t.durationMs,
        genres: [t.genre],
        primaryGenre: t.genre,
        mood: t.mood,
        energy: t.energy,
        valence: t.valence,
        popularity: t.popularity,
        listeners: t.listeners,
        // How often this user played the song: a handful, as in a real library.
        plays: (t.listeners + i * 7) % 13,
        language: t.language,
        releaseYear: t.releaseYear,
        isExplicit: t.isExplicit,
        estimated: t.provider === 'jiosaavn',
        similar: tracks.map((o, j) => ({ j, d: Math.abs(o.energy - t.energy) + Math.abs(o.valence - t.valence) })).filter((x) => x.j !== i).sort((a, b) => a.d - b.d).slice(0, 5).map((x) => x.j),
      })),
      genres: [...genreCounts.entries()].map(([slug, count]) => ({ slug, name: w.data.genres.find((g) => g.slug === slug)?.name ?? slug, share: share(count), count })),
      artists: [...artistCounts.entries()].map(([id, count]) => {
        const a = w.findArtist(id);
        return { name: a?.name ?? 'Unknown', count, share: share(count), imageUrl: a?.imageUrl ?? null };
      }),
      moods: [...moodCounts.entries()].map(([mood, count]) => ({ mood, share: share(count) })),
      averages: { energy: avg((t) => t.energy), valence: avg((t) => t.valence), popularity: avg((t) => t.popularity) },
      diversity: Math.min(1, share(artistCounts.size)),
      cohesion: Math.round((1 - Math.min(1, genreCounts.size / 6)) * 100) / 100,
      insights: tracks.length ? [`Mostly ${[...genreCounts.entries()].sort((a, b) => b[1] - a[1])[0]![0]}.`, `${artistCounts.size} artists across ${tracks.length} songs.`] : [],
    };
  });
}
