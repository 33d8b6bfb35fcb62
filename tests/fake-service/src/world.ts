// The fake's whole state: the generated data set, lookups, and the wire forms of its records.
import { createHmac, randomBytes } from 'node:crypto';
import { AuthStore } from './auth.ts';
import { clock } from './clock.ts';
import { generate, type Data } from './data/generate.ts';
import { signalTracks } from './data/signals.ts';
import type { Album, Artist, ImportJob, JamSession, Library, Playlist, Track, User } from './data/types.ts';
import { notFound } from './errors.ts';
import { Rng } from './rng.ts';

export const STREAM_URL_TTL_MS = 6 * 60 * 60 * 1000;

export interface WireTrack {
  id: string;
  title: string;
  artists: { id: string; name: string }[];
  albumId: string | null;
  albumTitle: string | null;
  artworkUrl: string | null;
  durationMs: number;
  isExplicit: boolean;
  isrc?: string | null;
}

const shortOf = (id: string): string => id.slice(id.lastIndexOf(':') + 1);

const HOUR_MS = 3_600_000;

/** [user agent, address, last seen this long before the start] of demo's sign-ins on other devices. */
export const DEMO_DEVICE_SIGN_INS: readonly (readonly [string, string, number])[] = [
  ['Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/131.0.0.0 Mobile Safari/537.36', '203.0.113.24', 1.5 * HOUR_MS],
  ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_5 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Mobile/15E148 Safari/604.1', '198.51.100.7', 26 * HOUR_MS],
  ['Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:133.0) Gecko/20100101 Firefox/133.0', '192.0.2.140', 8 * 24 * HOUR_MS],
  ['Mozilla/5.0 (Macintosh; Intel Mac OS X 14_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.5 Safari/605.1.15', '192.0.2.77', 3 * 24 * HOUR_MS],
];

export class World {
  readonly origin: string;
  readonly large: boolean;
  readonly data: Data;
  readonly auth = new AuthStore();
  readonly rng: Rng;
  readonly jams = new Map<string, JamSession>();
  readonly media = new Map<string, { type: string; body: Buffer }>();
  readonly resetTokens = new Map<string, { userId: string; expiresAtMs: number; used: boolean }>();
  readonly tickets = new Map<string, { userId: string; expiresAtMs: number }>();
  private readonly streamKey = randomBytes(32);
  private tracksByShort = new Map<string, Track>();
  private artistsByShort = new Map<string, Artist>();
  private albumsByShort = new Map<string, Album>();
  private playlistsById = new Map<string, Playlist>();
  private usersById = new Map<string, User>();
  /** The last inbox position handed out: positions only grow, also when the clock is moved back. */
  private inboxSeq = 0;
  /** Months whose Sound Capsule the control server has made ready ("userId|YYYY-MM"). */
  private readyCapsules = new Set<string>();
  /** Months of Music DNA still being computed, per user: counts down 2, 1, 0 over successive requests. */
  readonly dnaPending = new Map<string, number>();

  constructor(opts: { origin: string; large: boolean }) {
    this.origin = opts.origin;
    this.large = opts.large;
    this.data = generate({ large: opts.large, nowMs: clock.now() });
    this.rng = new Rng(0xfeed);
    for (const t of this.data.tracks) this.tracksByShort.set(t.shortId, t);
    // Playback test tracks: found by id only, never listed.
    for (const t of signalTracks()) if (!this.tracksByShort.has(t.shortId)) this.tracksByShort.set(t.shortId, t);
    for (const a of this.data.artists) this.artistsByShort.set(a.shortId, a);
    for (const a of this.data.albums) this.albumsByShort.set(a.shortId, a);
    for (const p of this.data.playlists) this.playlistsById.set(p.id, p);
    for (const u of this.data.users) this.usersById.set(u.id, u);
    // Fixture reset-password tokens.
    const demo = this.data.demoUserId;
    this.resetTokens.set('reset-valid-token', { userId: demo, expiresAtMs: clock.now() + 3_600_000 * 24 * 365, used: false });
    this.resetTokens.set('reset-expired-token', { userId: demo, expiresAtMs: clock.now() - 1000, used: false });
    this.resetTokens.set('reset-used-token', { userId: demo, expiresAtMs: clock.now() + 3_600_000, used: true });
    // Demo's sign-ins on other devices, for the security settings.
    for (const [userAgent, ipAddress] of DEMO_DEVICE_SIGN_INS) {
      this.auth.openSession(demo, { userAgent, ipAddress, client: 'web' });
    }
    const opened = this.auth.activeSessions(demo);
    DEMO_DEVICE_SIGN_INS.forEach(([, , agoMs], i) => (opened[i]!.lastSeenAtMs = clock.now() - agoMs));
  }

  /** Makes the user's capsule of a month ready (the current month is otherwise still being prepared). */
  markCapsuleReady(userId: string, periodKey: string): void {
    this.readyCapsules.add(`${userId}|${periodKey}`);
  }
  capsuleReady(userId: string, periodKey: string): boolean {
    return this.readyCapsules.has(`${userId}|${periodKey}`);
  }

  // ---- lookups (ids may be full "provider:kind:id" or the short id after the last ":") ----

  findTrack(id: string): Track | undefined {
    return this.tracksByShort.get(shortOf(id));
  }
  track(id: string): Track {
    const t = this.findTrack(id);
    if (!t) throw notFound('That song');
    return t;
  }
  /** Adds a track that arrives from outside the catalogue (a playlist entry of another source). */
  addExternalTrack(providerTrackId: string, title: string, artistNames: string, durationMs: number): Track {
    const provider = providerTrackId.startsWith('jiosaavn:') ? 'jiosaavn' : 'quorvane';
    const shortId = shortOf(providerTrackId);
    const name = artistNames.split(',')[0]?.trim() || 'Unknown artist';
    let artist = this.data.artists.find((a) => a.name === name);
    if (!artist) {
      const artistShort = `qx${createHmac('sha256', 'artist').update(name).digest('hex').slice(0, 10)}`;
      artist = {
        id: `${provider}:artist:${artistShort}`, shortId: artistShort, provider, name, imageUrl: null, headerImageUrl: null, bio: null,
        genre: 'pop', monthlyListeners: 0, followers: 0, isVerified: false, worldRank: null, city: 'Unknown', country: 'US',
      };
      this.data.artists.push(artist);
      this.artistsByShort.set(artistShort, artist);
    }
    const t: Track = {
      id: `${provider}:track:${shortId}`, shortId, provider, title, artistIds: [artist.id], albumId: null, durationMs, isExplicit: false,
      isrc: null, genre: 'pop', language: 'english', mood: 'happy', energy: 0.5, valence: 0.5, popularity: 0.1, listeners: 0,
      releaseYear: null, toneHz: 440, playable: true, lyrics: null,
    };
    this.data.tracks.push(t);
    this.tracksByShort.set(shortId, t);
    return t;
  }
  /** By id (full or short), else by an exact name ignoring case (links made from a name alone). */
  findArtist(id: string): Artist | undefined {
    const byId = this.artistsByShort.get(shortOf(id));
    if (byId) return byId;
    const names = [id, shortOf(id)].map((name) => name.toLowerCase());
    return this.data.artists.find((a) => names.includes(a.name.toLowerCase()));
  }
  artist(id: string): Artist {
    const a = this.findArtist(id);
    if (!a) throw notFound('That artist');
    return a;
  }
  findAlbum(id: string): Album | undefined {
    return this.albumsByShort.get(shortOf(id));
  }
  album(id: string): Album {
    const a = this.findAlbum(id);
    if (!a) throw notFound('That album');
    return a;
  }
  findPlaylist(id: string): Playlist | undefined {
    return this.playlistsById.get(id) ?? this.data.playlists.find((p) => p.publicId === id);
  }
  playlist(id: string): Playlist {
    const p = this.findPlaylist(id);
    if (!p) throw notFound('That playlist');
    return p;
  }
  addPlaylist(p: Playlist): void {
    this.data.playlists.push(p);
    this.playlistsById.set(p.id, p);
  }
  removePlaylist(p: Playlist): void {
    this.data.playlists = this.data.playlists.filter((x) => x !== p);
    this.playlistsById.delete(p.id);
    for (const lib of this.data.libraries.values()) {
      lib.savedPlaylistIds = lib.savedPlaylistIds.filter((id) => id !== p.id);
      for (const f of lib.folders) f.playlistIds = f.playlistIds.filter((id) => id !== p.id);
      lib.playlistFlags.delete(p.id);
    }
  }
  findUser(id: string): User | undefined {
    return this.usersById.get(id);
  }
  user(id: string): User {
    const u = this.usersById.get(id);
    if (!u) throw notFound('That user');
    return u;
  }
  userByEmail(email: string): User | undefined {
    const e = email.trim().toLowerCase();
    return this.data.users.find((u) => u.email.toLowerCase() === e);
  }
  userByHandle(handle: string): User | undefined {
    const h = handle.replace(/^@/, '').toLowerCase();
    return this.data.users.find((u) => u.handle.toLowerCase() === h) ?? this.usersById.get(handle);
  }
  addUser(u: User, lib: Library): void {
    this.data.users.push(u);
    this.usersById.set(u.id, u);
    this.data.libraries.set(u.id, lib);
  }
  library(userId: string): Library {
    return this.data.libraries.get(userId)!;
  }

  // ---- wire forms ----

  wireTrack(t: Track): WireTrack {
    const album = t.albumId ? this.findAlbum(t.albumId) : undefined;
    const out: WireTrack = {
      id: t.id,
      title: t.title,
      artists: t.artistIds.map((id) => ({ id, name: this.findArtist(id)?.name ?? 'Unknown artist' })),
      albumId: album?.id ?? null,
      albumTitle: album?.title ?? null,
      artworkUrl: album?.artworkUrl ?? null,
      durationMs: t.durationMs,
      isExplicit: t.isExplicit,
    };
    if (t.isrc) out.isrc = t.isrc;
    return out;
  }
  artistNames(t: Track): string[] {
    return t.artistIds.map((id) => this.findArtist(id)?.name ?? 'Unknown artist');
  }
  artworkOf(t: Track): string | null {
    return (t.albumId ? this.findAlbum(t.albumId)?.artworkUrl : null) ?? null;
  }
  artistSummary(a: Artist): { id: string; name: string; imageUrl: string | null } {
    return { id: a.id, name: a.name, imageUrl: a.imageUrl };
  }
  albumSummary(a: Album): { id: string; title: string; artworkUrl: string | null; releaseYear: number | null; type: string } {
    return { id: a.id, title: a.title, artworkUrl: a.artworkUrl, releaseYear: a.releaseYear, type: a.type };
  }
  userRef(u: User): { userId: string; handle: string; displayName: string; avatarUrl: string | null } {
    return { userId: u.id, handle: u.handle, displayName: u.displayName, avatarUrl: u.avatarUrl };
  }

  // ---- signed stream URLs ----

  /** A signed stream link: the WAV, or its compressed variant ("mp3", "opus"). */
  streamUrl(t: Track, rate: number, format: 'wav' | 'mp3' | 'opus' = 'wav'): string {
    const exp = clock.now() + STREAM_URL_TTL_MS;
    return `${this.origin}/api/v1/stream/${encodeURIComponent(t.shortId)}.${format}?rate=${rate}&exp=${exp}&sig=${this.streamSig(t.shortId, rate, exp, format)}`;
  }
  streamSig(shortId: string, rate: number, exp: number, format: 'wav' | 'mp3' | 'opus' = 'wav'): string {
    const what = format === 'wav' ? `${shortId}|${rate}|${exp}` : `${shortId}|${rate}|${exp}|${format}`;
    return createHmac('sha256', this.streamKey).update(what).digest('base64url');
  }

  // ---- relations ----

  areFriends(a: string, b: string): boolean {
    return this.user(a).following.has(b) && this.user(b).following.has(a);
  }
  followerCount(userId: string): number {
    let n = 0;
    for (const u of this.data.users) if (u.following.has(userId)) n++;
    return n;
  }
  importJobsOf(userId: string): ImportJob[] {
    return this.data.importJobs.filter((j) => j.userId === userId);
  }
  /**
   * Adds an item at position `seq` (later automatic positions stay above it), else at the current time in
   * ms (after the latest when the clock has not moved on). Answers the position.
   */
  pushInbox(userId: string, item: { id: string; title: string; body: string; path: string }, seq?: number): number {
    const at = seq ?? Math.max(clock.now(), this.inboxSeq + 1);
    this.inboxSeq = Math.max(this.inboxSeq, at);
    const inbox = this.library(userId).inbox;
    inbox.push({ seq: at, ...item });
    inbox.sort((a, b) => a.seq - b.seq);
    return at;
  }

  /**
   * The inbox cursor of an answer: the service's position after it, the current time in ms, or the latest
   * item's position when that lies ahead.
   */
  inboxCursor(userId: string): number {
    return this.library(userId).inbox.reduce((m, i) => Math.max(m, i.seq), Math.max(clock.now(), this.inboxSeq));
  }
}
