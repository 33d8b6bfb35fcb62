// Friends, profiles, follow and block; Jam sessions and Connect devices; Blends.
import { randomBytes, randomUUID } from 'node:crypto';
import { clock } from '../clock.ts';
import { reply, type Ctx } from '../context.ts';
import type { Blend, JamSession, Playlist, User } from '../data/types.ts';
import { ApiError, conflict, forbidden, invalid, notFound } from '../errors.ts';
import type { Router } from '../router.ts';
import { realtimeNotices } from '../realtime.ts';
import { playlistArtwork } from '../shapes.ts';
import * as v from '../validate.ts';
import type { World } from '../world.ts';

const JAM_CODE_CHARS = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const JAM_MAX_PARTICIPANTS = 16;
const BLEND_MEMBER_LIMIT = 10;
const TICKET_TTL_MS = 60_000;

function visibleListening(w: World, viewer: string, u: User): boolean {
  const level = u.privacy.listeningActivity;
  if (u.blocked.has(viewer)) return false;
  if (level === 'public') return true;
  if (level === 'followers') return u.following.has(viewer) || w.user(viewer).following.has(u.id);
  if (level === 'friends') return w.areFriends(viewer, u.id);
  return false;
}

/** Who sees a user's listening activity among their friends: followers allowed to see it and not blocked. */
export function nowPlayingAudience(w: World, userId: string): string[] {
  const u = w.user(userId);
  return w.data.users.filter((x) => x.id !== userId && x.following.has(userId) && !x.blocked.has(userId) && visibleListening(w, x.id, u)).map((x) => x.id);
}

function friendsOf(w: World, userId: string): User[] {
  const me = w.user(userId);
  return [...me.following].map((id) => w.user(id)).filter((u) => !me.blocked.has(u.id) && visibleListening(w, userId, u));
}

function jamOf(w: World, userId: string): JamSession | undefined {
  for (const j of w.jams.values()) if ((j.status === 'lobby' || j.status === 'active' || j.status === 'paused') && j.members.some((m) => m.userId === userId)) return j;
  return undefined;
}

function jamSeed(j: JamSession, userId: string): object {
  const m = j.members.find((x) => x.userId === userId)!;
  const host = m.role !== 'guest';
  return { sessionId: j.sessionId, role: m.role, playbackMode: m.playbackMode, canControlPlayback: host || j.guestsCanControlPlayback, canAddToQueue: host || j.guestsCanAddToQueue };
}

function requireJam(ctx: Ctx): { j: JamSession; userId: string; role: string } {
  const userId = ctx.user();
  const j = jamOf(ctx.world, userId);
  if (!j) throw notFound('An active Jam');
  return { j, userId, role: j.members.find((m) => m.userId === userId)!.role };
}

function blendSummary(w: World, b: Blend): object {
  return {
    publicId: b.publicId,
    name: b.name,
    status: b.status,
    memberCount: b.memberIds.length,
    memberNames: b.memberIds.map((id) => w.user(id).displayName),
    compatibilityScore: b.memberIds.length > 1 ? 72 : null,
    lastRefreshedAtMs: b.lastRefreshedAtMs,
    playlistId: b.playlistId,
    inviteCode: b.inviteCode,
    inviteUrl: `${w.origin}/blend/${b.inviteCode}`,
  };
}

function blendPlaylist(w: World, b: Blend): Playlist {
  const members = b.memberIds.map((id) => w.user(id));
  const p: Playlist = {
    id: randomUUID(),
    publicId: randomBytes(16).toString('base64url').slice(0, 22),
    ownerId: b.creatorId,
    name: members.map((u) => u.displayName.split(' ')[0]).join(' + '),
    description: `A Blend of ${members.map((u) => u.displayName).join(' and ')}.`,
    artworkUrl: null,
    visibility: 'unlisted',
    isCollaborative: false,
    members: new Map(b.memberIds.filter((id) => id !== b.creatorId).map((id) => [id, 'viewer' as const])),
    version: 1,
    entries: [],
    followers: new Set(),
    blendId: b.id,
    snapshots: [],
    activity: [],
    createdAt: clock.iso(),
    genre: null,
  };
  members.forEach((u, i) => {
    const liked = [...w.library(u.id).likes.keys()].slice(0, 15);
    liked.forEach((trackId, k) => p.entries.splice(k * members.length + i, 0, { playlistTrackId: `pt${randomBytes(6).toString('hex')}`, trackId, addedAt: clock.iso(), addedBy: u.id }));
  });
  w.addPlaylist(p);
  return p;
}

export function registerSocialRoutes(r: Router): void {
  r.get('/api/v1/friends/activity', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const limit = v.queryInt(ctx.query, 'limit', 40, 1, 100);
    const entries = friendsOf(w, userId)
      .flatMap((u) =>
        w.library(u.id).plays.slice(-5).map((p) => {
          const t = w.track(p.trackId);
          return { actorId: u.id, actorName: u.displayName, actorHandle: u.handle, trackId: t.id, trackTitle: t.title, artistNames: w.artistNames(t), artworkUrl: w.artworkOf(t), positionMs: p.msPlayed, durationMs: t.durationMs, isPlaying: false, occurredAtMs: p.startedAtMs };
        }),
      )
      .sort((a, b) => b.occurredAtMs - a.occurredAtMs)
      .slice(0, limit);
    return { entries, serverTimeMs: clock.now() };
  });

  r.get('/api/v1/friends/listening', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const friends = friendsOf(w, userId).map((u) => {
      const l = u.listening;
      const t = l ? w.track(l.trackId) : w.findTrack(w.library(u.id).plays.at(-1)?.trackId ?? '');
      const jam = jamOf(w, u.id);
      return {
        userId: u.id,
        handle: u.handle,
        displayName: u.displayName,
        avatarUrl: u.avatarUrl,
        status: l ? (l.isPlaying ? 'playing' : 'paused') : 'recent',
        track: t ? { providerTrackId: t.shortId, title: t.title, artistNames: w.artistNames(t), artworkUrl: w.artworkOf(t), durationMs: t.durationMs } : null,
        positionMs: l?.positionMs ?? 0,
        anchorServerTimeMs: l?.anchorMs ?? 0,
        platform: l?.platform ?? null,
        lastPlayedAt: w.library(u.id).plays.length ? new Date(w.library(u.id).plays.at(-1)!.startedAtMs).toISOString() : null,
        jam: jam ? { joinCode: jam.joinCode, name: jam.name, participantCount: jam.members.length } : null,
      };
    });
    return { friends, serverTimeMs: clock.now() };
  });

  r.get('/api/v1/profiles/:handle', (ctx) => {
    const w = ctx.world;
    const viewerId = ctx.user();
    const viewer = w.user(viewerId);
    const u = w.userByHandle(ctx.params.handle!);
    if (!u || u.email.endsWith('@deleted.invalid')) throw notFound('That profile');
    if (u.blocked.has(viewerId)) throw notFound('That profile');
    const isOwner = u.id === viewerId;
    const isFollowing = viewer.following.has(u.id);
    const restricted =
      !isOwner &&
      (u.profileRestriction === 'private' || (u.profileRestriction === 'followers' && !isFollowing) || (u.profileRestriction === 'friends' && !w.areFriends(viewerId, u.id)));
    const lib = w.library(u.id);
    const playsByArtist = new Map<string, number>();
    for (const p of lib.plays) {
      const a = w.track(p.trackId).artistIds[0]!;
      playsByArtist.set(a, (playsByArtist.get(a) ?? 0) + 1);
    }
    const topArtists = [...playsByArtist.entries()].sort((a, b) => b[1] - a[1]).slice(0, 6).map(([id]) => w.artist(id));
    const playsByTrack = new Map<string, number>();
    for (const p of lib.plays) playsByTrack.set(p.trackId, (playsByTrack.get(p.trackId) ?? 0) + 1);
    const topTracks = [...playsByTrack.entries()].sort((a, b) => b[1] - a[1]).slice(0, 10).map(([id]) => w.track(id));
    const playlists = w.data.playlists.filter((p) => p.ownerId === u.id && (isOwner || p.visibility === 'public') && !p.blendId);
    const mine = new Set(viewer.taste.genres);
    return {
      userId: u.id,
      handle: u.handle,
      displayName: u.displayName,
      bio: u.bio,
      avatarUrl: u.avatarUrl,
      bannerUrl: u.bannerUrl,
      accentColor: u.accentColor,
      isVerified: u.isVerified,
      followerCount: w.followerCount(u.id),
      followingCount: u.following.size,
      playlistCount: playlists.length,
      isOwner,
      isFollowing,
      followsViewer: u.following.has(viewerId),
      canFollow: !isOwner && !viewer.blocked.has(u.id),
      restriction: restricted ? u.profileRestriction : 'none',
      tasteMatchPercent: isOwner ? null : Math.min(99, 40 + u.taste.genres.filter((g) => mine.has(g)).length * 15 + (u.handle.length % 20)),
      playlists: restricted ? [] : playlists.slice(0, 20).map((p) => ({ id: p.id, name: p.name, artworkUrl: playlistArtwork(w, p), trackCount: p.entries.length, visibility: p.visibility })),
      topArtists: restricted ? [] : topArtists.map((a) => ({ id: a.id, name: a.name, imageUrl: a.imageUrl })),
      topTracks: restricted ? [] : topTracks.map((t) => w.wireTrack(t)),
      recentArtists: restricted ? [] : topArtists.slice(0, 3).map((a) => ({ id: a.id, name: a.name, imageUrl: a.imageUrl })),
      isBlockedByViewer: viewer.blocked.has(u.id),
    };
  });

  r.post('/api/v1/social/follow', (ctx) => {
    const w = ctx.world;
    const me = w.user(ctx.user());
    const targetId = v.uuid(ctx.body(), 'targetUserId');
    const target = w.user(targetId);
    if (target.id === me.id) throw new ApiError(400, 'self_follow', 'You cannot follow yourself.');
    if (me.following.has(target.id)) me.following.delete(target.id);
    else {
      if (target.blocked.has(me.id) || me.blocked.has(target.id)) throw new ApiError(403, 'blocked', 'You cannot follow this user.');
      me.following.add(target.id);
    }
    return { isFollowing: me.following.has(target.id), followerCount: w.followerCount(target.id) };
  });

  r.get('/api/v1/social/block', (ctx) => {
    const me = ctx.world.user(ctx.user());
    return { users: [...me.blocked].map((id) => ctx.world.userRef(ctx.world.user(id))) };
  });
  const block = (ctx: Ctx, on: boolean): object => {
    const me = ctx.world.user(ctx.user());
    const target = ctx.world.user(v.uuid(ctx.body(), 'targetUserId'));
    if (target.id === me.id) throw invalid('You cannot block yourself.', 'targetUserId');
    if (on) {
      me.blocked.add(target.id);
      me.following.delete(target.id);
      target.following.delete(me.id);
    } else me.blocked.delete(target.id);
    return { isBlocked: me.blocked.has(target.id) };
  };
  r.post('/api/v1/social/block', (ctx) => block(ctx, true));
  r.delete('/api/v1/social/block', (ctx) => block(ctx, false));

  // ---- Jam ----

  r.post('/api/v1/jam', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const b = ctx.body();
    const name = b.name === undefined ? null : v.str(b, 'name', { trim: true, min: 1, max: 60 });
    if (jamOf(w, userId)) throw conflict('You are already in a Jam. Leave it first.', 'already_in_jam');
    let joinCode = '';
    do joinCode = Array.from(randomBytes(8), (x) => JAM_CODE_CHARS[x % JAM_CODE_CHARS.length]).join('');
    while ([...w.jams.values()].some((j) => j.joinCode === joinCode));
    const j: JamSession = {
      sessionId: randomUUID(),
      publicId: randomBytes(9).toString('base64url'),
      joinCode,
      name,
      hostUserId: userId,
      status: 'lobby',
      guestsCanControlPlayback: false,
      guestsCanAddToQueue: true,
      members: [{ userId, role: 'host', playbackMode: 'local', joinedAtMs: clock.now(), tracksContributed: 0 }],
      queue: [],
      queueIndex: 0,
      isPlaying: false,
      positionMs: 0,
      sequence: 0,
    };
    w.jams.set(j.sessionId, j);
    return reply(201, { publicId: j.publicId, joinCode: j.joinCode, seed: jamSeed(j, userId) });
  });

  r.post('/api/v1/jam/join', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const b = ctx.body();
    const code = v.str(b, 'joinCode', { trim: true }).toUpperCase();
    if (!/^[A-Z0-9]{6,12}$/.test(code)) throw invalid('Enter a valid Jam code.', 'joinCode');
    const playbackMode = v.oneOf(b, 'playbackMode', ['local', 'remote'] as const);
    const j = [...w.jams.values()].find((x) => x.joinCode === code && x.status !== 'ended' && x.status !== 'abandoned');
    if (!j) throw notFound('That Jam');
    const current = jamOf(w, userId);
    if (current && current !== j) throw conflict('You are already in another Jam.', 'already_in_jam');
    if (!j.members.some((m) => m.userId === userId)) {
      if (j.members.length >= JAM_MAX_PARTICIPANTS) throw conflict('This Jam is full.', 'jam_full');
      j.members.push({ userId, role: 'guest', playbackMode, joinedAtMs: clock.now(), tracksContributed: 0 });
    }
    return { publicId: j.publicId, seed: jamSeed(j, userId) };
  });

  r.get('/api/v1/jam/invite', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const code = (ctx.query.get('code') ?? '').trim().toUpperCase();
    const j = [...w.jams.values()].find((x) => x.joinCode === code && x.status !== 'ended' && x.status !== 'abandoned');
    if (!j) throw notFound('That Jam');
    const host = w.user(j.hostUserId);
    return {
      publicId: j.publicId,
      joinCode: j.joinCode,
      name: j.name,
      hostDisplayName: host.displayName,
      hostAvatarUrl: host.avatarUrl,
      participantCount: j.members.length,
      viewerIsParticipant: j.members.some((m) => m.userId === userId),
      inviteUrl: `${w.origin}/jam/${j.joinCode}`,
    };
  });

  r.get('/api/v1/jam/active', (ctx) => {
    const userId = ctx.user();
    const j = jamOf(ctx.world, userId);
    if (!j) return { jam: null, snapshot: null };
    return {
      jam: jamSeed(j, userId),
      snapshot: {
        currentTrackId: j.queue[j.queueIndex] ?? null,
        isPlaying: j.isPlaying,
        positionMs: j.positionMs,
        serverTimeMs: clock.now(),
        sequence: j.sequence,
        queue: [...j.queue],
        queueIndex: j.queueIndex,
        shuffle: 'off',
        repeatMode: 'off',
        guestsCanControlPlayback: j.guestsCanControlPlayback,
        guestsCanAddToQueue: j.guestsCanAddToQueue,
      },
    };
  });

  r.get('/api/v1/jam/room', (ctx) => {
    const { j, userId } = requireJam(ctx);
    const w = ctx.world;
    return {
      sessionId: j.sessionId,
      publicId: j.publicId,
      joinCode: j.joinCode,
      name: j.name,
      hostUserId: j.hostUserId,
      status: j.status,
      viewerRole: j.members.find((m) => m.userId === userId)!.role,
      guestsCanControlPlayback: j.guestsCanControlPlayback,
      guestsCanAddToQueue: j.guestsCanAddToQueue,
      skipVoteRatio: 50,
      maxParticipants: JAM_MAX_PARTICIPANTS,
      inviteUrl: `${w.origin}/jam/${j.joinCode}`,
      members: j.members.map((m) => {
        const u = w.user(m.userId);
        return { userId: u.id, handle: u.handle, displayName: u.displayName, avatarUrl: u.avatarUrl, role: m.role, isConnected: realtimeNotices.jamIsConnected(w, j.sessionId, u.id), tracksContributed: m.tracksContributed, joinedAtMs: m.joinedAtMs };
      }),
    };
  });

  r.patch('/api/v1/jam/permissions', (ctx) => {
    const { j, role } = requireJam(ctx);
    const b = ctx.body();
    v.atLeastOne(b, ['guestsCanControlPlayback', 'guestsCanAddToQueue'], 'at least one permission is required');
    const control = v.optBool(b, 'guestsCanControlPlayback');
    const add = v.optBool(b, 'guestsCanAddToQueue');
    if (role === 'guest') throw forbidden('Only the host can change permissions.');
    if (control !== undefined) j.guestsCanControlPlayback = control;
    if (add !== undefined) j.guestsCanAddToQueue = add;
    realtimeNotices.jamSettingsChanged(ctx.world, j);
    return { guestsCanControlPlayback: j.guestsCanControlPlayback, guestsCanAddToQueue: j.guestsCanAddToQueue };
  });

  r.post('/api/v1/jam/kick', (ctx) => {
    const { j, role, userId } = requireJam(ctx);
    const target = v.uuid(ctx.body(), 'userId');
    if (role === 'guest') throw forbidden('Only the host can remove people.');
    if (target === userId || target === j.hostUserId) throw invalid('You cannot remove the host.', 'userId');
    if (!j.members.some((m) => m.userId === target)) throw notFound('That participant');
    j.members = j.members.filter((m) => m.userId !== target);
    realtimeNotices.jamMemberGone(ctx.world, j, target, true);
    return { ok: true };
  });

  r.post('/api/v1/jam/leave', (ctx) => {
    const { j, userId } = requireJam(ctx);
    j.members = j.members.filter((m) => m.userId !== userId);
    if (userId === j.hostUserId) {
      const next = j.members.find((m) => m.role === 'cohost') ?? j.members[0];
      if (next) {
        next.role = 'host';
        j.hostUserId = next.userId;
      } else j.status = 'abandoned';
    }
    realtimeNotices.jamMemberGone(ctx.world, j, userId, false);
    return { ok: true };
  });

  r.post('/api/v1/jam/end', (ctx) => {
    const { j, role } = requireJam(ctx);
    if (role !== 'host') throw forbidden('Only the host can end the Jam.');
    j.status = 'ended';
    realtimeNotices.jamEnded(ctx.world, j);
    return { ok: true };
  });

  r.post('/api/v1/jam/ticket', (ctx) => {
    const userId = ctx.user();
    const ticket = randomBytes(24).toString('base64url');
    const expiresAtMs = clock.now() + TICKET_TTL_MS;
    ctx.world.tickets.set(ticket, { userId, expiresAtMs });
    const wsOrigin = ctx.origin.replace(/^http/, 'ws');
    return { ticket, expiresAtMs, url: `${wsOrigin}/api/v1/realtime`, protocolVersion: 1 };
  });

  r.delete('/api/v1/connect/devices/:id', (ctx) => {
    const lib = ctx.world.library(ctx.user());
    const before = lib.connectDevices.length;
    lib.connectDevices = lib.connectDevices.filter((d) => d.id !== ctx.params.id);
    if (lib.connectDevices.length < before) realtimeNotices.devicesChanged(ctx.world, ctx.user());
    return { forgotten: lib.connectDevices.length < before };
  });

  // ---- Blend ----

  r.get('/api/v1/blend', (ctx) => {
    const userId = ctx.user();
    return { blends: ctx.world.data.blends.filter((b) => b.memberIds.includes(userId)).map((b) => blendSummary(ctx.world, b)) };
  });

  r.post('/api/v1/blend', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const b: Blend = {
      id: randomUUID(),
      publicId: randomBytes(9).toString('base64url'),
      name: `${w.user(userId).displayName.split(' ')[0]} + …`,
      creatorId: userId,
      memberIds: [userId],
      inviteCode: randomBytes(18).toString('base64url'),
      playlistId: null,
      lastRefreshedAtMs: null,
      status: 'forming',
    };
    w.data.blends.push(b);
    return reply(201, { inviteCode: b.inviteCode, inviteUrl: `${w.origin}/blend/${b.inviteCode}`, playlistId: null });
  });

  r.post('/api/v1/blend/join', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const code = v.str(ctx.body(), 'inviteCode', { trim: true, pattern: /^[A-Za-z0-9_-]{16,48}$/, message: 'That invite code is not valid.' });
    const b = w.data.blends.find((x) => x.inviteCode === code);
    if (!b) throw notFound('That Blend invite');
    if (!b.memberIds.includes(userId)) {
      if (b.memberIds.length >= BLEND_MEMBER_LIMIT) throw conflict('This Blend is full.', 'blend_full');
      b.memberIds.push(userId);
      b.name = b.memberIds.map((id) => w.user(id).displayName.split(' ')[0]).join(' + ');
      if (b.playlistId) w.removePlaylist(w.playlist(b.playlistId));
      b.playlistId = blendPlaylist(w, b).id;
      b.status = 'active';
      b.lastRefreshedAtMs = clock.now();
      for (const id of b.memberIds) if (id !== userId) w.pushInbox(id, { id: `ntf-blend-${b.publicId}-${b.memberIds.length}`, title: 'Your Blend is ready', body: `${w.user(userId).displayName} joined your Blend.`, path: `/playlist/${b.playlistId}` });
    }
    return { playlistId: b.playlistId };
  });

  r.get('/api/v1/blend/invite', (ctx) => {
    const w = ctx.world;
    const userId = ctx.user();
    const b = w.data.blends.find((x) => x.inviteCode === (ctx.query.get('code') ?? '').trim());
    if (!b) throw notFound('That Blend invite');
    const creator = w.user(b.creatorId);
    return {
      inviteCode: b.inviteCode,
      inviteUrl: `${w.origin}/blend/${b.inviteCode}`,
      creatorDisplayName: creator.displayName,
      creatorAvatarUrl: creator.avatarUrl,
      memberDisplayNames: b.memberIds.map((id) => w.user(id).displayName),
      memberCount: b.memberIds.length,
      memberLimit: BLEND_MEMBER_LIMIT,
      viewerIsMember: b.memberIds.includes(userId),
      playlistId: b.playlistId,
    };
  });

  const blendById = (ctx: Ctx): { b: Blend; userId: string } => {
    const userId = ctx.user();
    const b = ctx.world.data.blends.find((x) => x.publicId === ctx.params.id || x.id === ctx.params.id);
    if (!b || !b.memberIds.includes(userId)) throw notFound('That Blend');
    return { b, userId };
  };

  r.post('/api/v1/blend/:id/playlist', (ctx) => {
    const { b } = blendById(ctx);
    if (b.memberIds.length < 2) throw new ApiError(409, 'blend_waiting', 'Invite someone to your Blend first.', { reason: 'waiting_for_members' });
    if (!b.playlistId || !ctx.world.findPlaylist(b.playlistId)) b.playlistId = blendPlaylist(ctx.world, b).id;
    return { playlistId: b.playlistId };
  });

  r.delete('/api/v1/blend/:id', (ctx) => {
    const { b, userId } = blendById(ctx);
    b.memberIds = b.memberIds.filter((id) => id !== userId);
    if (b.memberIds.length === 0) {
      if (b.playlistId && ctx.world.findPlaylist(b.playlistId)) ctx.world.removePlaylist(ctx.world.playlist(b.playlistId));
      ctx.world.data.blends = ctx.world.data.blends.filter((x) => x !== b);
    }
    return { ok: true };
  });
}
