// Records the fake keeps in memory. Catalogue records are fixed at start; the rest changes with requests.
import type { Credentials } from '../auth.ts';

export type Provider = 'quorvane' | 'jiosaavn';
export type Visibility = 'public' | 'private' | 'unlisted' | 'followers';
export type Mood = 'energetic' | 'happy' | 'calm' | 'melancholic';

export interface Genre {
  slug: string;
  name: string;
  artworkUrl: string | null;
}

export interface Artist {
  id: string;
  shortId: string;
  provider: Provider;
  name: string;
  imageUrl: string | null;
  headerImageUrl: string | null;
  bio: string | null;
  genre: string;
  monthlyListeners: number;
  followers: number;
  isVerified: boolean;
  worldRank: number | null;
  city: string;
  country: string;
}

export interface Album {
  id: string;
  shortId: string;
  provider: Provider;
  title: string;
  type: 'album' | 'single' | 'ep' | 'compilation';
  artworkUrl: string | null;
  releaseYear: number | null;
  label: string | null;
  artistIds: string[];
  trackIds: string[];
  genre: string;
  language: string;
}

export interface Track {
  id: string;
  shortId: string;
  provider: Provider;
  title: string;
  artistIds: string[];
  albumId: string | null;
  durationMs: number;
  isExplicit: boolean;
  isrc: string | null;
  genre: string;
  language: string;
  mood: Mood;
  energy: number;
  valence: number;
  popularity: number;
  listeners: number;
  releaseYear: number | null;
  /** Base frequency of the generated tone. */
  toneHz: number;
  /** False for the few tracks that cannot be streamed (for unavailable-track paths). */
  playable: boolean;
  lyrics: string | null;
  /** How the stream of a playback test track differs from the usual WAV tone (absent for the catalogue). */
  media?: TrackMedia;
}

/**
 * Playback test tracks: a pure sine at a level; a tone whose best source is compressed; bytes that are
 * no audio at all; a WAV streamed without a Content-Length (and without byte ranges).
 */
export type TrackMedia =
  | { kind: 'sine'; hz: number; dbfs: number }
  | { kind: 'compressed'; format: 'mp3' | 'opus' }
  | { kind: 'noise' }
  | { kind: 'unsized' };

export interface UserPreferences {
  autoplay: boolean;
  crossfadeSeconds: number;
  gaplessPlayback: boolean;
  volumeNormalization: boolean;
  defaultVolume: number;
  autoResume: boolean;
  rememberQueue: boolean;
  theme: string;
  locale: string;
  timeZone: string;
  profileVisibility: string;
  listeningActivityVisibility: string;
  recentlyPlayedVisibility: string;
  topArtistsVisibility: string;
  allowJamInvites: boolean;
  allowBlendInvites: boolean;
  analyticsOptIn: boolean;
}

export interface RecommendationPrefs {
  discovery: 'familiar' | 'blend' | 'discover';
  artistVariety: 'low' | 'medium' | 'high';
  repetition: 'low' | 'medium' | 'high';
  languages: string[];
  genres: string[];
  artists: string[];
  blockedArtists: string[];
  allowExplicit: boolean;
  updatedAt: string | null;
}

export type PrivacyLevel = 'public' | 'followers' | 'friends' | 'private';

export interface User {
  id: string;
  email: string;
  credentials: Credentials | null;
  displayName: string;
  handle: string;
  avatarUrl: string | null;
  bannerUrl: string | null;
  bio: string | null;
  accentColor: string | null;
  isVerified: boolean;
  role: string;
  tier: string;
  onboardedAt: string | null;
  preferences: UserPreferences | null;
  createdAtMs: number;
  privacy: { listeningActivity: PrivacyLevel; recentlyPlayed: PrivacyLevel };
  profileRestriction: 'none' | 'private' | 'followers' | 'friends';
  recommendationPrefs: RecommendationPrefs;
  personalization: { audioEffects: unknown; appearance: unknown; updatedAt: number };
  notificationPrefs: Record<string, boolean>;
  taste: { genres: string[]; languages: string[]; artists: { id?: string; name: string }[] };
  following: Set<string>;
  blocked: Set<string>;
  discord: { connected: boolean; enabled: boolean; username: string | null; avatarUrl: string | null; needsReconnect: boolean };
  spotify: { connected: boolean; label: string | null; kind: 'account' | 'profile' | null };
  /** What the user is playing now, as friends see it. */
  listening: { trackId: string; positionMs: number; isPlaying: boolean; anchorMs: number; platform: string | null } | null;
}

export interface PlaylistEntry {
  playlistTrackId: string;
  trackId: string;
  addedAt: string;
  addedBy: string;
}

export interface Snapshot {
  id: string;
  reason: 'manual' | 'auto' | 'before_restore' | 'before_fix';
  label: string | null;
  createdAt: string;
  createdBy: string;
  entries: PlaylistEntry[];
}

export interface ActivityEntry {
  id: string;
  operation: string;
  actorId: string;
  trackTitle: string | null;
  trackArtistNames: string | null;
  detail: string | null;
  trackCountAfter: number;
  createdAt: string;
}

export interface Playlist {
  id: string;
  publicId: string;
  ownerId: string;
  name: string;
  description: string | null;
  artworkUrl: string | null;
  visibility: Visibility;
  isCollaborative: boolean;
  /** userId -> role for collaborators (owner not listed). */
  members: Map<string, 'editor' | 'contributor' | 'viewer'>;
  version: number;
  entries: PlaylistEntry[];
  followers: Set<string>;
  blendId: string | null;
  snapshots: Snapshot[];
  activity: ActivityEntry[];
  createdAt: string;
  genre: string | null;
}

export interface Folder {
  id: string;
  name: string;
  isPinned: boolean;
  playlistIds: string[];
}

export interface PlayEvent {
  eventId: string;
  trackId: string;
  startedAtMs: number;
  msPlayed: number;
  contextType: string;
  contextId: string | null;
  skipped: boolean;
}

export interface RadioStation {
  id: string;
  seedType: 'track' | 'artist' | 'album' | 'playlist';
  seedId: string;
  title: string;
  subtitle: string;
  artworkUrls: string[];
  tune: { variety: 'low' | 'medium' | 'high'; selection: 'familiar' | 'blend' | 'discover'; filters: string[] };
  lastPlayedAt: string | null;
  served: string[];
}

export interface InboxItem {
  /** The item's position: its arrival time in ms of the service's clock (the unit of the inbox cursor). */
  seq: number;
  id: string;
  title: string;
  body: string;
  path: string;
}

export interface Library {
  /** Saved (followed) playlists of other users; owned playlists are always in the library. */
  savedPlaylistIds: string[];
  playlistFlags: Map<string, { isPinned: boolean; excludeFromTaste: boolean }>;
  folders: Folder[];
  albums: Map<string, string>;
  artists: Map<string, { name: string; imageUrl: string | null; isPinned: boolean; followedAt: string }>;
  /** trackId -> likedAt, in the order liked. */
  likes: Map<string, string>;
  sidebarOrder: string[] | null;
  plays: PlayEvent[];
  stations: RadioStation[];
  inbox: InboxItem[];
  nowPlaying: { trackId: string | null; positionMs: number; durationMs: number; isPlaying: boolean; at: number } | null;
  connectDevices: ConnectDeviceRecord[];
}

/** One entry of an account's Connect device registry (seeded, or registered by a socket's CONNECT_HELLO). */
export interface ConnectDeviceRecord {
  id: string;
  name: string;
  installationId?: string;
  type?: string;
  platform?: string | null;
  supportsVolume?: boolean;
  lastSeenAt?: string;
  state?: unknown;
}

export interface Blend {
  id: string;
  publicId: string;
  name: string;
  creatorId: string;
  memberIds: string[];
  inviteCode: string;
  playlistId: string | null;
  lastRefreshedAtMs: number | null;
  status: string;
}

export interface JamSession {
  sessionId: string;
  publicId: string;
  joinCode: string;
  name: string | null;
  hostUserId: string;
  status: 'lobby' | 'active' | 'paused' | 'ended' | 'abandoned';
  guestsCanControlPlayback: boolean;
  guestsCanAddToQueue: boolean;
  members: { userId: string; role: 'host' | 'cohost' | 'guest'; playbackMode: 'local' | 'remote'; joinedAtMs: number; tracksContributed: number }[];
  queue: string[];
  queueIndex: number;
  isPlaying: boolean;
  positionMs: number;
  sequence: number;
}

export interface ImportJob {
  id: string;
  userId: string;
  spotifyPlaylistId: string;
  spotifyPlaylistName: string;
  spotifyPlaylistImageUrl: string | null;
  targetPlaylistId: string | null;
  totalTracks: number;
  createdAtMs: number;
  failed: boolean;
  /** How a job that is not failed ends: "partial" with songs the catalogue lacks, "failed_tracks" with songs that failed. */
  ending?: 'partial' | 'failed_tracks';
  /** The error code of a failed job (default "playlist_unavailable"). */
  errorCode?: string;
}
