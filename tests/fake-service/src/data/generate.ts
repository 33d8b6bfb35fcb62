// Deterministic data set: catalogue, fixture accounts, friends, playlists, library, listening history.
import { hashPassword } from '../auth.ts';
import { Rng } from '../rng.ts';
import type {
  Album, Artist, Blend, Genre, ImportJob, InboxItem, Library, PlayEvent, Playlist, PlaylistEntry, Provider, RecommendationPrefs,
  Track, User, UserPreferences,
} from './types.ts';
import { ALBUM_WORDS, ARTIST_FIRST, ARTIST_SECOND, CITIES, GENRES, LABELS, LANGUAGES, PERSON_FIRST, PERSON_LAST, TITLE_A, TITLE_B } from './words.ts';

export const SEED = 0x51a7e;
export const FIXTURE_PASSWORD = 'correct horse battery';
export const DEMO_EMAIL = 'demo@quorvane.test';
export const FRIEND_EMAIL = 'alex@quorvane.test';
export const NEW_USER_EMAIL = 'new@quorvane.test';
const DAY = 24 * 60 * 60 * 1000;

export interface Data {
  genres: Genre[];
  artists: Artist[];
  albums: Album[];
  tracks: Track[];
  users: User[];
  playlists: Playlist[];
  libraries: Map<string, Library>;
  blends: Blend[];
  importJobs: ImportJob[];
  demoUserId: string;
  /** Editorial playlists behind the home page's mixes, in order: daily mixes, Discover Weekly, Release Radar, charts. */
  editorialIds: string[];
}

const ARTWORK_HOSTS = ['https://i.scdn.co/image/ab67616d0000b273', 'https://is1-ssl.mzstatic.com/image/thumb/Music/'];

export function artworkFor(rng: Rng, n: number): string {
  return n % 2 === 0 ? `${ARTWORK_HOSTS[0]}${rng.hex(24)}` : `${ARTWORK_HOSTS[1]}${rng.hex(16)}/500x500bb.jpg`;
}

export function defaultPreferences(): UserPreferences {
  return {
    autoplay: true,
    crossfadeSeconds: 0,
    gaplessPlayback: true,
    volumeNormalization: false,
    defaultVolume: 80,
    autoResume: false,
    rememberQueue: true,
    theme: 'dark',
    locale: 'en',
    timeZone: 'UTC',
    profileVisibility: 'public',
    listeningActivityVisibility: 'friends',
    recentlyPlayedVisibility: 'followers',
    topArtistsVisibility: 'public',
    allowJamInvites: true,
    allowBlendInvites: true,
    analyticsOptIn: true,
  };
}

export function defaultRecommendationPrefs(): RecommendationPrefs {
  return { discovery: 'blend', artistVariety: 'medium', repetition: 'medium', languages: [], genres: [], artists: [], blockedArtists: [], allowExplicit: true, updatedAt: null };
}

export function emptyLibrary(): Library {
  return {
    savedPlaylistIds: [],
    playlistFlags: new Map(),
    folders: [],
    albums: new Map(),
    artists: new Map(),
    likes: new Map(),
    sidebarOrder: null,
    plays: [],
    stations: [],
    inbox: [],
    nowPlaying: null,
    connectDevices: [],
  };
}

export function newUser(rng: Rng, fields: { email: string; displayName: string; handle: string; password?: string; createdAtMs: number }): User {
  return {
    id: rng.uuid(),
    email: fields.email,
    credentials: fields.password ? hashPassword(fields.password, rng.hex(32)) : null,
    displayName: fields.displayName,
    handle: fields.handle,
    avatarUrl: null,
    bannerUrl: null,
    bio: null,
    accentColor: null,
    isVerified: false,
    role: 'user',
    tier: 'free',
    onboardedAt: null,
    preferences: null,
    createdAtMs: fields.createdAtMs,
    privacy: { listeningActivity: 'friends', recentlyPlayed: 'followers' },
    profileRestriction: 'none',
    recommendationPrefs: defaultRecommendationPrefs(),
    personalization: { audioEffects: null, appearance: null, updatedAt: fields.createdAtMs },
    notificationPrefs: {
      playlist_collaboration_invite: true,
      jam_invite: true,
      blend_ready: true,
      sound_capsule_ready: true,
      import_done: true,
      marketing: false,
    },
    taste: { genres: [], languages: [], artists: [] },
    following: new Set(),
    blocked: new Set(),
    discord: { connected: false, enabled: false, username: null, avatarUrl: null, needsReconnect: false },
    spotify: { connected: false, label: null, kind: null },
    listening: null,
  };
}

function title(rng: Rng): string {
  return `${rng.pick(TITLE_A)} ${rng.pick(TITLE_B)}`;
}

const NOTES = [220, 246.94, 261.63, 293.66, 329.63, 349.23, 392, 440, 493.88, 523.25];

/** The 5,000-song playlist of the large account (owned by demo). */
export const LARGE_PLAYLIST = { id: '7a1d5e00-5000-4000-8000-000000005000', name: 'Everything, Ever', size: 5000 } as const;

export function generate(opts: { large: boolean; nowMs: number }): Data {
  const rng = new Rng(SEED);
  const now = opts.nowMs;
  const genres: Genre[] = GENRES.map(([slug, name], i) => ({ slug, name, artworkUrl: artworkFor(rng, i) }));

  // Artists, albums, tracks.
  const artistCount = opts.large ? 420 : 36;
  const artists: Artist[] = [];
  const albums: Album[] = [];
  const tracks: Track[] = [];
  const usedNames = new Set<string>();
  for (let i = 0; i < artistCount; i++) {
    const provider: Provider = i % 7 === 3 || i % 7 === 5 ? 'jiosaavn' : 'quorvane';
    let name = `${rng.pick(ARTIST_FIRST)} ${rng.pick(ARTIST_SECOND)}`;
    if (usedNames.has(name)) name = `${name} ${i}`;
    usedNames.add(name);
    const shortId = provider === 'quorvane' ? `qa${rng.hex(10)}` : String(rng.int(100000, 9999999)) + String(i);
    const [city, country] = rng.pick(CITIES);
    const genre = provider === 'jiosaavn' ? rng.pick(['bollywood', 'pop', 'folk', 'hip-hop']) : genres[i % genres.length]!.slug;
    const listeners = rng.int(2_000, 9_000_000);
    artists.push({
      id: `${provider}:artist:${shortId}`,
      shortId,
      provider,
      name,
      imageUrl: artworkFor(rng, i),
      headerImageUrl: rng.chance(0.5) ? artworkFor(rng, i + 1) : null,
      bio: rng.chance(0.7) ? `${name} make ${genres.find((g) => g.slug === genre)!.name.toLowerCase()} music from ${city}.` : null,
      genre,
      monthlyListeners: listeners,
      followers: Math.floor(listeners * 0.4),
      isVerified: listeners > 500_000,
      worldRank: listeners > 5_000_000 ? rng.int(1, 500) : null,
      city,
      country,
    });
  }

  let trackNo = 0;
  const addAlbum = (artist: Artist, albumTitle: string, type: Album['type'], count: number, shortTracks = false): void => {
    const albumShort = artist.provider === 'quorvane' ? `ql${rng.hex(10)}` : String(rng.int(10_000_000, 99_999_999));
    const language = artist.provider === 'jiosaavn' ? rng.pick(['hindi', 'punjabi', 'tamil']) : rng.chance(0.8) ? 'english' : rng.pick(LANGUAGES);
    const album: Album = {
      id: `${artist.provider}:album:${albumShort}`,
      shortId: albumShort,
      provider: artist.provider,
      title: albumTitle,
      type,
      artworkUrl: artworkFor(rng, albums.length),
      releaseYear: rng.int(1998, 2025),
      label: rng.pick(LABELS),
      artistIds: [artist.id],
      trackIds: [],
      genre: artist.genre,
      language,
    };
    albums.push(album);
    for (let t = 0; t < count; t++) {
      const shortId = artist.provider === 'quorvane' ? `qt${rng.hex(10)}` : rng.alnum(8);
      const featuring = rng.chance(0.15) ? rng.pick(artists) : null;
      const moods = ['energetic', 'happy', 'calm', 'melancholic'] as const;
      const track: Track = {
        id: `${artist.provider}:track:${shortId}`,
        shortId,
        provider: artist.provider,
        title: shortTracks ? `Tone ${t + 1} (${NOTES[t % NOTES.length]} Hz)` : title(rng),
        artistIds: featuring && featuring.id !== artist.id ? [artist.id, featuring.id] : [artist.id],
        albumId: album.id,
        durationMs: shortTracks ? 8_000 : rng.int(120, 320) * 1000 + rng.int(0, 999),
        isExplicit: rng.chance(0.12),
        isrc: artist.provider === 'quorvane' ? `QZ${rng.alnum(3).toUpperCase()}${rng.int(10, 99)}${String(rng.int(0, 99999)).padStart(5, '0')}` : null,
        genre: album.genre,
        language,
        mood: rng.pick(moods),
        energy: Math.round(rng.next() * 100) / 100,
        valence: Math.round(rng.next() * 100) / 100,
        popularity: Math.round(rng.next() * 100) / 100,
        listeners: rng.int(100, 4_000_000),
        releaseYear: album.releaseYear,
        toneHz: NOTES[trackNo % NOTES.length]!,
        playable: shortTracks || trackNo % 97 !== 50,
        lyrics: rng.chance(0.6) ? null : 'x',
      };
      trackNo++;
      if (track.lyrics) track.lyrics = lyricsFor(rng, track.title);
      album.trackIds.push(track.id);
      tracks.push(track);
    }
  };

  // A fixed artist whose album holds 8-second tones, for fast playback tests.
  const toneArtist: Artist = {
    id: 'quorvane:artist:qatestsignals',
    shortId: 'qatestsignals',
    provider: 'quorvane',
    name: 'Test Signals',
    imageUrl: artworkFor(rng, 0),
    headerImageUrl: null,
    bio: 'Short tones for checking playback.',
    genre: 'ambient',
    monthlyListeners: 1200,
    followers: 300,
    isVerified: false,
    worldRank: null,
    city: 'Berlin',
    country: 'DE',
  };
  artists.push(toneArtist);
  addAlbum(toneArtist, 'Short Tones', 'ep', 6, true);

  for (const artist of artists) {
    if (artist === toneArtist) continue;
    const n = opts.large ? rng.int(1, 2) : rng.int(1, 2);
    for (let a = 0; a < n; a++) {
      const kind = rng.next();
      if (kind < 0.2) addAlbum(artist, title(rng), 'single', 1);
      else if (kind < 0.4) addAlbum(artist, `${rng.pick(TITLE_A)} ${rng.pick(ALBUM_WORDS)}`, 'ep', rng.int(3, 5));
      else addAlbum(artist, `${rng.pick(TITLE_A)} ${rng.pick(ALBUM_WORDS)}`, 'album', rng.int(7, opts.large ? 14 : 11));
    }
  }

  // Accounts.
  const users: User[] = [];
  const libraries = new Map<string, Library>();
  const demo = newUser(rng, { email: DEMO_EMAIL, displayName: 'Demo Listener', handle: 'demo', password: FIXTURE_PASSWORD, createdAtMs: now - 400 * DAY });
  demo.avatarUrl = artworkFor(rng, 0);
  demo.bannerUrl = artworkFor(rng, 1);
  demo.bio = 'Listening to everything, mostly at night.';
  demo.accentColor = '#8b5cf6';
  demo.tier = 'premium';
  demo.onboardedAt = new Date(now - 399 * DAY).toISOString();
  demo.preferences = defaultPreferences();
  demo.taste = { genres: ['indie', 'electronic', 'lo-fi'], languages: ['english', 'hindi'], artists: artists.slice(0, 3).map((a) => ({ id: a.shortId, name: a.name })) };
  demo.discord = { connected: true, enabled: true, username: 'demo_listener', avatarUrl: 'https://cdn.discordapp.com/embed/avatars/1.png', needsReconnect: false };
  // The look chosen on another device two days ago, as the client stores it.
  demo.personalization.appearance = {
    value: {
      mode: 'dark',
      accent: 'violet',
      background: 'gradient',
      gradientId: 'midnight',
      backgroundImageUrl: null,
      backgroundBlur: 32,
      backgroundDim: 0.5,
      glassIntensity: 0.7,
      cardStyle: 'glass',
      playerStyle: 'floating',
    },
    updatedAt: now - 2 * DAY,
  };
  users.push(demo);

  const alex = newUser(rng, { email: FRIEND_EMAIL, displayName: 'Alex Rivera', handle: 'alex', password: FIXTURE_PASSWORD, createdAtMs: now - 300 * DAY });
  alex.avatarUrl = artworkFor(rng, 1);
  alex.onboardedAt = new Date(now - 299 * DAY).toISOString();
  alex.preferences = defaultPreferences();
  users.push(alex);

  const fresh = newUser(rng, { email: NEW_USER_EMAIL, displayName: 'New Listener', handle: 'newlistener', password: FIXTURE_PASSWORD, createdAtMs: now - DAY });
  users.push(fresh);

  const admin = newUser(rng, { email: 'admin@quorvane.test', displayName: 'Quorvane Staff', handle: 'staff', password: FIXTURE_PASSWORD, createdAtMs: now - 800 * DAY });
  admin.role = 'admin';
  admin.tier = 'premium';
  admin.isVerified = true;
  admin.onboardedAt = new Date(now - 800 * DAY).toISOString();
  admin.preferences = defaultPreferences();
  users.push(admin);

  const friendCount = opts.large ? 60 : 12;
  const friends: User[] = [alex];
  for (let i = 0; i < friendCount; i++) {
    const first = PERSON_FIRST[i % PERSON_FIRST.length]!;
    const last = PERSON_LAST[(i * 5) % PERSON_LAST.length]!;
    const handle = `${first}${last}`.toLowerCase() + (i >= PERSON_FIRST.length ? String(i) : '');
    const u = newUser(rng, { email: `${handle}@example.test`, displayName: `${first} ${last}`, handle, createdAtMs: now - rng.int(30, 700) * DAY });
    u.avatarUrl = rng.chance(0.8) ? artworkFor(rng, i) : null;
    u.bio = rng.chance(0.5) ? `${rng.pick(TITLE_A)} ${rng.pick(TITLE_B).toLowerCase()} enthusiast.` : null;
    u.onboardedAt = new Date(u.createdAtMs + DAY).toISOString();
    u.preferences = defaultPreferences();
    u.isVerified = i === 0;
    if (i === 3) u.profileRestriction = 'private';
    if (i === 4) u.profileRestriction = 'followers';
    friends.push(u);
    users.push(u);
  }
  for (const u of users) libraries.set(u.id, emptyLibrary());

  // Follow graph: demo follows most friends, most follow back.
  friends.forEach((f, i) => {
    if (i < friends.length - 2) demo.following.add(f.id);
    if (i % 4 !== 3) f.following.add(demo.id);
    for (let j = 0; j < 3; j++) f.following.add(friends[(i + j + 1) % friends.length]!.id);
    f.following.delete(f.id);
  });
  // Demo has blocked the last generated friend (neither follows the other).
  demo.blocked.add(friends[friends.length - 1]!.id);

  // Some friends are playing right now.
  friends.forEach((f, i) => {
    if (i % 3 === 2) return;
    const t = tracks[(i * 17) % tracks.length]!;
    f.listening = { trackId: t.id, positionMs: rng.int(0, t.durationMs - 1), isPlaying: i % 3 === 0, anchorMs: now - rng.int(0, 3_600_000), platform: rng.pick(['android', 'ios', 'desktop', null]) };
  });

  // Playlists.
  const playlists: Playlist[] = [];
  const playable = tracks.filter((t) => t.albumId !== albums[0]!.id);
  const makePlaylist = (owner: User, name: string, count: number, extra: Partial<Playlist> = {}): Playlist => {
    const created = now - rng.int(5, 300) * DAY;
    const entries: PlaylistEntry[] = [];
    const picks = rng.sample(playable, count);
    picks.forEach((t, idx) => {
      entries.push({ playlistTrackId: `pt${rng.hex(12)}`, trackId: t.id, addedAt: new Date(created + idx * 3_600_000).toISOString(), addedBy: owner.id });
    });
    const p: Playlist = {
      id: rng.uuid(),
      publicId: rng.alnum(22),
      ownerId: owner.id,
      name,
      description: rng.chance(0.5) ? `${rng.pick(TITLE_A)} songs for ${rng.pick(TITLE_B).toLowerCase()}.` : null,
      artworkUrl: rng.chance(0.4) ? artworkFor(rng, playlists.length) : null,
      visibility: 'public',
      isCollaborative: false,
      members: new Map(),
      version: 1 + rng.int(0, 20),
      entries,
      followers: new Set(),
      blendId: null,
      snapshots: [],
      activity: [],
      createdAt: new Date(created).toISOString(),
      genre: rng.pick(genres).slug,
      ...extra,
    };
    p.activity = entries.slice(0, 15).map((e, idx) => ({
      id: `act${rng.hex(10)}`,
      operation: 'tracks_added',
      actorId: e.addedBy,
      trackTitle: tracks.find((t) => t.id === e.trackId)!.title,
      trackArtistNames: null,
      detail: null,
      trackCountAfter: idx + 1,
      createdAt: e.addedAt,
    })).reverse();
    p.activity.push({
      id: `act-created-${p.id}`,
      operation: 'created',
      actorId: owner.id,
      trackTitle: null,
      trackArtistNames: null,
      detail: null,
      trackCountAfter: 0,
      createdAt: new Date(created - 60_000).toISOString(),
    });
    playlists.push(p);
    return p;
  };

  const demoLib = libraries.get(demo.id)!;
  const ownCount = opts.large ? 1500 : 12;
  const own: Playlist[] = [];
  for (let i = 0; i < ownCount; i++) {
    const name = i === 0 ? 'Road Trip' : i === 1 ? 'Late Night Coding' : `${rng.pick(TITLE_A)} ${rng.pick(TITLE_B)}${opts.large ? ` ${i}` : ''}`;
    own.push(makePlaylist(demo, name, opts.large ? rng.int(5, 60) : rng.int(8, 30)));
  }
  own[2]!.visibility = 'private';
  own[3]!.visibility = 'unlisted';
  own[4]!.visibility = 'followers';
  own[5]!.entries = [];
  own[5]!.name = 'Empty For Now';
  // A collaborative playlist of the demo user with Alex as editor.
  const collab = makePlaylist(demo, 'Friday Collab', 20, { isCollaborative: true });
  collab.members.set(alex.id, 'editor');
  collab.members.set(friends[1]!.id, 'contributor');
  collab.entries.forEach((e, i) => (e.addedBy = [demo.id, alex.id, friends[1]!.id][i % 3]!));
  own.push(collab);
  // Playlists of friends, some saved by the demo user; one collaborative where demo contributes.
  const friendPlaylists: Playlist[] = [];
  friends.forEach((f, i) => {
    for (let k = 0; k < (opts.large ? 3 : 2); k++) friendPlaylists.push(makePlaylist(f, `${f.displayName.split(' ')[0]}'s ${rng.pick(TITLE_B)}`, rng.int(6, 25)));
    if (i === 2) friendPlaylists[friendPlaylists.length - 1]!.visibility = 'private';
  });
  const alexCollab = makePlaylist(alex, 'Shared Discoveries', 15, { isCollaborative: true });
  alexCollab.members.set(demo.id, 'contributor');
  const saved = [friendPlaylists[0]!, friendPlaylists[3]!, friendPlaylists[6]!, alexCollab];
  for (const p of saved) p.followers.add(demo.id);
  demoLib.savedPlaylistIds = saved.map((p) => p.id);
  for (const p of playlists) for (const f of rng.sample(friends, rng.int(0, 5))) if (f.id !== p.ownerId) p.followers.add(f.id);

  // A Blend between demo and Alex, with its playlist.
  const blendPlaylist = makePlaylist(demo, 'Demo + Alex', 30, { blendId: null, description: 'A Blend of Demo Listener and Alex Rivera.' });
  const blend: Blend = {
    id: rng.uuid(),
    publicId: rng.alnum(12),
    name: 'Demo + Alex',
    creatorId: demo.id,
    memberIds: [demo.id, alex.id],
    inviteCode: rng.alnum(24),
    playlistId: blendPlaylist.id,
    lastRefreshedAtMs: now - 2 * DAY,
    status: 'active',
  };
  blendPlaylist.blendId = blend.id;
  blendPlaylist.entries.forEach((e, i) => (e.addedBy = i % 2 ? alex.id : demo.id));
  const pendingBlend: Blend = {
    id: rng.uuid(),
    publicId: rng.alnum(12),
    name: 'Demo + …',
    creatorId: demo.id,
    memberIds: [demo.id],
    inviteCode: rng.alnum(24),
    playlistId: null,
    lastRefreshedAtMs: null,
    status: 'forming',
  };
  // An old Blend with a friend who left: archived, its playlist gone.
  // Fixed values, not drawn from the generator: everything generated after it keeps its values.
  const archivedBlend: Blend = {
    id: '5b1e4d0a-9c3f-4e2b-8a71-0d6c2f9e3a48',
    publicId: 'archivedBlnd',
    name: 'Demo + Sam',
    creatorId: demo.id,
    memberIds: [demo.id],
    inviteCode: 'archivedBlendInviteCode0',
    playlistId: null,
    lastRefreshedAtMs: now - 90 * DAY,
    status: 'archived',
  };
  const blends = [blend, pendingBlend, archivedBlend];

  // Editorial playlists (owned by the staff account) behind the home mixes and discovery.
  const editorial = ['Daily Mix 1', 'Daily Mix 2', 'Daily Mix 3', 'Discover Weekly', 'Release Radar', 'Top 50', 'Fresh Finds', 'Focus Flow'].map((n) => {
    const p = makePlaylist(admin, n, 25);
    p.description = `${n}, made by Quorvane.`;
    p.artworkUrl = artworkFor(rng, playlists.length);
    return p;
  });

  // Demo library: folders, pins, likes, albums, artists.
  const folderA = { id: rng.uuid(), name: 'Workout', isPinned: true, playlistIds: [own[6]!.id, own[7]!.id] };
  const folderB = { id: rng.uuid(), name: 'Chill', isPinned: false, playlistIds: [own[8]!.id, friendPlaylists[0]!.id] };
  demoLib.folders = [folderA, folderB];
  demoLib.playlistFlags.set(own[0]!.id, { isPinned: true, excludeFromTaste: false });
  demoLib.playlistFlags.set(own[1]!.id, { isPinned: true, excludeFromTaste: false });
  demoLib.playlistFlags.set(own[9]!.id, { isPinned: false, excludeFromTaste: true });
  const likeCount = opts.large ? 3000 : 60;
  rng.sample(playable, likeCount).forEach((t, i) => demoLib.likes.set(t.id, new Date(now - (likeCount - i) * 3_600_000).toISOString()));
  rng.sample(albums.slice(1), opts.large ? 200 : 8).forEach((a, i) => demoLib.albums.set(a.id, new Date(now - (i + 1) * 5 * DAY).toISOString()));
  rng.sample(artists, opts.large ? 150 : 10).forEach((a, i) =>
    demoLib.artists.set(a.id, { name: a.name, imageUrl: a.imageUrl, isPinned: i === 0, followedAt: new Date(now - (i + 1) * 9 * DAY).toISOString() }),
  );
  demoLib.connectDevices = [
    { id: rng.uuid(), name: 'Living Room Speaker', type: 'speaker', platform: null, supportsVolume: true, lastSeenAt: new Date(now - 5 * 60_000).toISOString() },
    { id: rng.uuid(), name: 'Work Laptop', type: 'desktop', platform: 'windows', supportsVolume: true, lastSeenAt: new Date(now - 2 * 3_600_000).toISOString() },
  ];

  // Listening history: about 120 days, denser in the evenings.
  const days = opts.large ? 365 : 120;
  const plays: PlayEvent[] = [];
  const favourites = rng.sample(playable, 40);
  for (let d = days; d >= 0; d--) {
    if (rng.chance(0.12)) continue;
    const n = rng.int(4, opts.large ? 60 : 30);
    let t = now - d * DAY - DAY + rng.int(6, 12) * 3_600_000;
    for (let k = 0; k < n; k++) {
      const track = rng.chance(0.45) ? rng.pick(favourites) : rng.pick(playable);
      const skipped = rng.chance(0.15);
      const ms = skipped ? rng.int(5_000, 30_000) : track.durationMs;
      if (t + ms > now) break;
      plays.push({ eventId: `ev${rng.hex(14)}`, trackId: track.id, startedAtMs: t, msPlayed: ms, contextType: rng.pick(['playlist', 'album', 'liked_songs', 'radio', 'search']), contextId: null, skipped });
      t += ms + rng.int(0, 600_000);
    }
  }
  demoLib.plays = [...sparseHistory(playable, now, now - (days + 1) * DAY), ...plays, ...edgeOfToday(playable, now)].sort(
    (a, b) => a.startedAtMs - b.startedAtMs,
  );
  // Friends' plays (small) for their profiles.
  for (const f of friends) {
    const lib = libraries.get(f.id)!;
    for (let k = 0; k < 30; k++) {
      const track = rng.pick(playable);
      lib.plays.push({ eventId: `ev${rng.hex(14)}`, trackId: track.id, startedAtMs: now - (30 - k) * 3_600_000, msPlayed: track.durationMs, contextType: 'album', contextId: null, skipped: false });
      if (k % 3 === 0) lib.likes.set(track.id, new Date(now - k * DAY).toISOString());
    }
  }

  // Notification inbox of the demo user: positions are arrival times in ms, as the service's cursors are.
  const inbox: InboxItem[] = [
    { seq: now - 3 * DAY, id: 'ntf-blend-ready-1', title: 'Your Blend is ready', body: 'Demo + Alex has fresh songs.', path: `/playlist/${blendPlaylist.id}` },
    { seq: now - 2 * DAY, id: 'ntf-collab-1', title: 'Alex Rivera invited you', body: 'Edit "Shared Discoveries" together.', path: `/playlist/${alexCollab.id}` },
    { seq: now - DAY, id: 'ntf-capsule-1', title: 'Your Sound Capsule is ready', body: 'See what you played last month.', path: '/capsule' },
  ];
  demoLib.inbox = inbox;

  addAwkwardFixtures({ genres, artists, albums, tracks, users, playlists, libraries, now });

  // One unknown activity operation, as a newer service may send.
  own[0]!.activity.unshift({
    id: 'act-unknown-operation',
    operation: 'tracks_shuffled',
    actorId: demo.id,
    trackTitle: null,
    trackArtistNames: null,
    detail: null,
    trackCountAfter: own[0]!.entries.length,
    createdAt: new Date(now - DAY).toISOString(),
  });

  // The large account's long playlist: fixed id and name, songs cycled through the catalogue.
  // Fixed values, not drawn from the generator: everything generated before it keeps its values.
  if (opts.large) {
    const created = now - 400 * DAY;
    const entries: PlaylistEntry[] = Array.from({ length: LARGE_PLAYLIST.size }, (_, i) => ({
      playlistTrackId: `ptlarge${String(i).padStart(5, '0')}`,
      trackId: playable[i % playable.length]!.id,
      addedAt: new Date(created + i * 3_600_000).toISOString(),
      addedBy: demo.id,
    }));
    playlists.push({
      id: LARGE_PLAYLIST.id,
      publicId: 'largePlaylist5000songs',
      ownerId: demo.id,
      name: LARGE_PLAYLIST.name,
      description: 'Five thousand songs, for measuring long lists.',
      artworkUrl: null,
      visibility: 'public',
      isCollaborative: false,
      members: new Map(),
      version: 1,
      entries,
      followers: new Set(),
      blendId: null,
      snapshots: [],
      activity: [],
      createdAt: new Date(created).toISOString(),
      genre: genres[0]!.slug,
    });
  }

  const importJobs: ImportJob[] = [];
  return { genres, artists, albums, tracks, users, playlists, libraries, blends, importJobs, demoUserId: demo.id, editorialIds: editorial.map((p) => p.id) };
}

export const EDGE_EMAIL = 'edge@quorvane.test';
/** Ids of the awkward fixtures, for tests that look them up. */
export const AWKWARD = {
  markupArtistId: 'quorvane:artist:qamarkuptags',
  longArtistId: 'quorvane:artist:qalongnamed',
  markupAlbumId: 'quorvane:album:qlmarkuplive',
  longAlbumId: 'quorvane:album:qllongtitled',
  /** Short id with characters that must be percent-encoded in a path or query. */
  encodedTrackId: 'jiosaavn:track:Zq a/b?c#d%e&f+g',
  markupTrackId: 'quorvane:track:qtmarkupheads',
  longTrackId: 'quorvane:track:qtlongtitled',
  /** Playlist id with characters that must be percent-encoded in a path. */
  playlistId: 'zq-odd playlist/id?#%&+',
  /** Plain http artwork on an allowed host (not sent through the image proxy). */
  httpArtworkUrl: 'http://i.scdn.co/image/ab67616d0000b273zqplainhttp000000000001',
  /** Artwork on a host that is not an allowed artwork host. */
  foreignArtworkUrl: 'https://images.zq-elsewhere.example/covers/odd-cover.jpg',
} as const;

/**
 * Awkward data that screens must cope with: markup-like texts (to be shown as text), ids that need
 * percent-encoding, plain-http and non-allowed artwork hosts, very long names. Kept apart from the main
 * data (their own random stream, found by search "Zq" and on the account edge@quorvane.test) so the rest
 * of the fixtures stays as it was.
 */
function addAwkwardFixtures(
  d: Pick<Data, 'genres' | 'artists' | 'albums' | 'tracks' | 'users' | 'playlists' | 'libraries'> & { now: number },
): void {
  const rng = new Rng(SEED + 1);
  const genre = d.genres[1]!.slug;
  const longName = `Zq ${'The Extraordinarily Long-Named Philharmonic Society of Unpronounceable Places '.repeat(3).trim()}`;
  const artist = (id: string, name: string, imageUrl: string | null, extra: Partial<Artist> = {}): Artist => {
    const shortId = id.slice(id.lastIndexOf(':') + 1);
    const a: Artist = {
      id, shortId, provider: 'quorvane', name, imageUrl, headerImageUrl: null, bio: null, genre,
      monthlyListeners: 120, followers: 40, isVerified: false, worldRank: null, city: 'Lisbon', country: 'PT', ...extra,
    };
    d.artists.push(a);
    return a;
  };
  const markupArtist = artist(AWKWARD.markupArtistId, 'Zq <b>Bold</b> & "The <Tags>"', AWKWARD.httpArtworkUrl, {
    headerImageUrl: AWKWARD.foreignArtworkUrl,
    bio: '<script>alert("bio")</script> Zq writes songs about <angle brackets> & ampersands; this is plain text.',
  });
  const longArtist = artist(AWKWARD.longArtistId, longName, AWKWARD.foreignArtworkUrl, { bio: `${longName}. `.repeat(4).trim() });

  const album = (id: string, title: string, owner: Artist, artworkUrl: string | null): Album => {
    const shortId = id.slice(id.lastIndexOf(':') + 1);
    const a: Album = {
      id, shortId, provider: 'quorvane', title, type: 'album', artworkUrl, releaseYear: 2024, label: 'Zq <Records>',
      artistIds: [owner.id], trackIds: [], genre, language: 'english',
    };
    d.albums.push(a);
    return a;
  };
  const markupAlbum = album(AWKWARD.markupAlbumId, 'Zq <img src=x onerror=alert(1)> Live at the <Venue>', markupArtist, AWKWARD.foreignArtworkUrl);
  const longAlbum = album(AWKWARD.longAlbumId, `Zq ${'A Very Long Album Title That Keeps Going '.repeat(5).trim()}`, longArtist, AWKWARD.httpArtworkUrl);

  const track = (id: string, title: string, on: Album, by: Artist[]): Track => {
    const provider: Provider = id.startsWith('jiosaavn:') ? 'jiosaavn' : 'quorvane';
    const t: Track = {
      id, shortId: id.slice(id.lastIndexOf(':') + 1), provider, title, artistIds: by.map((a) => a.id), albumId: on.id,
      durationMs: rng.int(150, 240) * 1000, isExplicit: false, isrc: null, genre, language: 'english', mood: 'calm',
      energy: 0.3, valence: 0.4, popularity: 0.01, listeners: 50, releaseYear: 2024, toneHz: 392, playable: true,
      lyrics: '<i>Zq</i> line one\n& line two with "quotes"\n</p>line three',
    };
    on.trackIds.push(t.id);
    d.tracks.push(t);
    return t;
  };
  const markupTrack = track(AWKWARD.markupTrackId, 'Zq </div><h1>Not a heading</h1> & <u>friends</u>', markupAlbum, [markupArtist]);
  const encodedTrack = track(AWKWARD.encodedTrackId, 'Zq Percent 100% & Slash/Question?', markupAlbum, [markupArtist, longArtist]);
  const longTrack = track(AWKWARD.longTrackId, `Zq ${'An Exceedingly Long Song Title With Many Words '.repeat(6).trim()}`, longAlbum, [longArtist]);

  const edge = newUser(rng, { email: EDGE_EMAIL, displayName: 'Zq <i>Edge</i> & "Cases"', handle: 'zqedge', password: FIXTURE_PASSWORD, createdAtMs: d.now - 50 * DAY });
  edge.bio = '<a href="https://evil.example">not a link</a> & <b>not bold</b>';
  edge.avatarUrl = AWKWARD.foreignArtworkUrl;
  edge.bannerUrl = AWKWARD.httpArtworkUrl;
  edge.onboardedAt = new Date(d.now - 49 * DAY).toISOString();
  edge.preferences = defaultPreferences();
  d.users.push(edge);
  d.libraries.set(edge.id, emptyLibrary());
  // Demo (the first account) has blocked Edge too, so the blocked list holds a name with markup.
  d.users.find((u) => u.email === DEMO_EMAIL)?.blocked.add(edge.id);

  const created = d.now - 20 * DAY;
  const entries: PlaylistEntry[] = [markupTrack, encodedTrack, longTrack].map((t, i) => ({
    playlistTrackId: `pt${rng.hex(12)}`, trackId: t.id, addedAt: new Date(created + i * 3_600_000).toISOString(), addedBy: edge.id,
  }));
  d.playlists.push({
    id: AWKWARD.playlistId,
    publicId: rng.alnum(22),
    ownerId: edge.id,
    name: 'Zq <script>alert(1)</script> & "Quotes" — <b>not bold</b>',
    description: `Zq ${'A description that runs on and on, with <tags> & entities like &amp; that must stay as typed. '.repeat(4).trim()}`,
    artworkUrl: AWKWARD.httpArtworkUrl,
    visibility: 'public',
    isCollaborative: false,
    members: new Map(),
    version: 1,
    entries,
    followers: new Set(),
    blendId: null,
    snapshots: [],
    activity: [],
    createdAt: new Date(created).toISOString(),
    genre,
  });
  d.libraries.get(edge.id)!.likes.set(markupTrack.id, new Date(created).toISOString());
}

function lyricsFor(rng: Rng, trackTitle: string): string {
  const lines: string[] = [];
  for (let i = 0; i < 16; i++) {
    lines.push(i % 4 === 3 ? `${trackTitle}, ${trackTitle.toLowerCase()}` : `${rng.pick(TITLE_A)} ${rng.pick(TITLE_B).toLowerCase()} ${rng.pick(['tonight', 'again', 'with you', 'in the dark', 'so far away', 'all along'])}`);
  }
  return lines.join('\n');
}

/**
 * A few plays just before now and a day before now, so that the first page of the demo account's
 * history always holds today and yesterday beside older days, whatever the hour (the dense history
 * above ends hours before now, and with it last month; the sparse one reaches last year and beyond).
 * Drawn from a random stream of their own, so the rest of the data set stays as it was.
 */
function edgeOfToday(playable: readonly Track[], now: number): PlayEvent[] {
  const rng = new Rng(SEED + 11);
  const plays: PlayEvent[] = [];
  for (const end of [now - 60_000, now - DAY]) {
    let t = end;
    for (let k = 0; k < 3; k++) {
      const track = rng.pick(playable);
      t -= track.durationMs + 30_000;
      plays.push({ eventId: `ev${rng.hex(14)}`, trackId: track.id, startedAtMs: t, msPlayed: track.durationMs, contextType: 'album', contextId: null, skipped: false });
    }
  }
  return plays;
}

/** The day of the sparse history that tests look for: a leap day, years back. */
export const LEAP_DAY = '2024-02-29';

/**
 * Sparse plays of the demo account before its dense history: two days a month
 * (the 3rd and the 17th, three plays each) for three years back, and four plays
 * on 29 February 2024. Drawn from a random stream of their own, so the rest of
 * the data set stays as it was. Every play lies before `before`, oldest first.
 */
function sparseHistory(playable: readonly Track[], now: number, before: number): PlayEvent[] {
  const rng = new Rng(SEED + 7);
  const plays: PlayEvent[] = [];
  const add = (day: number, count: number) => {
    let t = day + 19 * 3_600_000;
    for (let k = 0; k < count; k++) {
      const track = rng.pick(playable);
      if (t + track.durationMs >= before) return;
      plays.push({ eventId: `ev${rng.hex(14)}`, trackId: track.id, startedAtMs: t, msPlayed: track.durationMs, contextType: 'album', contextId: null, skipped: false });
      t += track.durationMs + 60_000;
    }
  };
  const today = new Date(now);
  for (let back = 38; back >= 1; back--) {
    for (const date of [3, 17]) add(Date.UTC(today.getUTCFullYear(), today.getUTCMonth() - back, date), 3);
  }
  add(Date.parse(`${LEAP_DAY}T00:00:00Z`), 4);
  return plays.sort((a, b) => a.startedAtMs - b.startedAtMs);
}
