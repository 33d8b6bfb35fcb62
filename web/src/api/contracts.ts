// Answer contracts of the service API: catalogue, library, playlists, radio
// and playback. Each record is a validator; the request core rejects an answer
// that does not fit ("contract_mismatch"). A single bad element rejects the
// whole answer.

import {
  boolean,
  chars,
  count,
  integer,
  intRange,
  list,
  literalTrue,
  map,
  nonEmptyText,
  nullable,
  number,
  oneOf,
  openRecord,
  optional,
  optionalNullable,
  positiveInt,
  record,
  text,
  unit,
  uuid,
  z,
} from "./notation";

// ---------------------------------------------------------------------------
// Shared records

export const ArtistRef = record({ id: text(), name: text() });
export type ArtistRef = z.infer<typeof ArtistRef>;

export const Track = record({
  id: nonEmptyText(),
  title: text(),
  artists: list(ArtistRef),
  albumId: nullable(text()),
  albumTitle: nullable(text()),
  artworkUrl: nullable(text()),
  durationMs: count(),
  isExplicit: boolean(),
  encodedTrack: optionalNullable(text()),
  isrc: optionalNullable(text()),
});
export type Track = z.infer<typeof Track>;

/** Any record that carries at least the fields of a track. */
export interface TrackLike {
  id: string;
  title: string;
  artists: readonly { id: string; name: string }[];
  albumId: string | null;
  albumTitle: string | null;
  artworkUrl: string | null;
  durationMs: number;
  isExplicit: boolean;
  encodedTrack?: string | null;
  isrc?: string | null;
}

/** The one track normaliser: copies the track fields and drops everything else. */
export function toTrack(source: TrackLike): Track {
  const track: Track = {
    id: source.id,
    title: source.title,
    artists: source.artists.map((artist) => ({ id: artist.id, name: artist.name })),
    albumId: source.albumId,
    albumTitle: source.albumTitle,
    artworkUrl: source.artworkUrl,
    durationMs: source.durationMs,
    isExplicit: source.isExplicit,
  };
  if (source.encodedTrack !== undefined) track.encodedTrack = source.encodedTrack;
  if (source.isrc !== undefined) track.isrc = source.isrc;
  return track;
}

export function toTracks(sources: readonly TrackLike[]): Track[] {
  return sources.map(toTrack);
}

export const OkAck = record({ ok: literalTrue() });
export type OkAck = z.infer<typeof OkAck>;

// ---------------------------------------------------------------------------
// Songs and sources

export const SongSource = record({ quality: text(), url: text() });
export type SongSource = z.infer<typeof SongSource>;

export const SongEntry = openRecord({ id: text(), downloadUrl: optional(list(SongSource)) });
export type SongEntry = z.infer<typeof SongEntry>;

export const SongsResponse = record({ success: boolean(), data: list(SongEntry) });
export type SongsResponse = z.infer<typeof SongsResponse>;

function qualityNumber(quality: string): number {
  const digits = quality.replace(/\D/g, "");
  return digits === "" ? Number.NaN : Number(digits);
}

/**
 * The stream URL of an entry: the source whose quality holds the largest
 * number; the earlier source wins a tie and whenever the numbers cannot be
 * compared. Empty text when the entry has no sources.
 */
export function bestSourceUrl(entry: { downloadUrl?: readonly SongSource[] | null }): string {
  const sources = entry.downloadUrl ?? [];
  let best: SongSource | undefined;
  let bestNumber = Number.NaN;
  for (const source of sources) {
    if (best === undefined) {
      best = source;
      bestNumber = qualityNumber(source.quality);
      continue;
    }
    const candidate = qualityNumber(source.quality);
    if (candidate > bestNumber) {
      best = source;
      bestNumber = candidate;
    }
  }
  return best?.url ?? "";
}

// ---------------------------------------------------------------------------
// Search

const SearchEntityType = oneOf(["track", "artist", "album", "playlist"]);

export const SearchResult = record({
  entityType: SearchEntityType,
  id: nonEmptyText(),
  providerId: nonEmptyText(),
  provider: nonEmptyText(),
  title: nonEmptyText(),
  subtitle: text(),
  artworkUrl: nullable(text()),
  durationMs: nullable(count()),
  isExplicit: boolean(),
  isPlayable: boolean(),
  href: text(),
  dedupeKey: nonEmptyText(),
  score: number(),
  artists: list(ArtistRef),
  albumId: nullable(text()),
  albumTitle: nullable(text()),
  encodedTrack: optionalNullable(text()),
  isrc: optionalNullable(text()),
});
export type SearchResult = z.infer<typeof SearchResult>;

export const SearchResponse = record({
  query: text(),
  topResult: nullable(SearchResult),
  tracks: list(SearchResult),
  artists: list(SearchResult),
  albums: list(SearchResult),
  playlists: list(SearchResult),
  degradedProviders: list(text()),
  cached: boolean(),
});
export type SearchResponse = z.infer<typeof SearchResponse>;

// ---------------------------------------------------------------------------
// Home, discovery and genres

const CatalogProvider = oneOf(["quorvane", "jiosaavn"]);

export const MixCard = record({
  id: text(),
  title: text(),
  subtitle: text(),
  artworkUrl: nullable(text()),
  href: text(),
  first4Artworks: optional(list(text())),
});
export type MixCard = z.infer<typeof MixCard>;

export const CatalogItem = record({
  provider: CatalogProvider,
  providerTrackId: text(),
  entityType: oneOf(["track", "album", "playlist"]),
  title: text(),
  subtitle: text(),
  artistNames: list(text()),
  albumTitle: nullable(text()),
  artworkUrl: nullable(text()),
  durationMs: nullable(count()),
  releaseYear: nullable(integer()),
  language: nullable(text()),
  permaUrl: nullable(text()),
  downloadUrl: optionalNullable(text()),
});
export type CatalogItem = z.infer<typeof CatalogItem>;

export const CatalogArtist = record({
  provider: CatalogProvider,
  providerArtistId: text(),
  name: text(),
  imageUrl: nullable(text()),
  subtitle: text(),
});
export type CatalogArtist = z.infer<typeof CatalogArtist>;

export const Shelf = record({ title: text(), items: list(CatalogItem), genreSlug: optional(text()) });
export type Shelf = z.infer<typeof Shelf>;

export const HomeResponse = record({
  recentlyPlayed: list(Track),
  madeForYou: list(MixCard),
  shelves: list(Shelf),
  suggested: list(Track),
});
export type HomeResponse = z.infer<typeof HomeResponse>;

export const DiscoverResponse = record({
  topArtists: list(CatalogArtist),
  trending: list(CatalogItem),
  charts: list(CatalogItem),
  newReleases: list(CatalogItem),
  featuredPlaylists: list(CatalogItem),
});
export type DiscoverResponse = z.infer<typeof DiscoverResponse>;

export const Genre = record({ slug: text(), name: text(), artworkUrl: nullable(text()) });
export type Genre = z.infer<typeof Genre>;

export const GenreCard = record({ id: text(), title: text(), subtitle: text(), artworkUrl: nullable(text()) });
export type GenreCard = z.infer<typeof GenreCard>;

export const ArtistSummary = record({ id: text(), name: text(), imageUrl: nullable(text()) });
export type ArtistSummary = z.infer<typeof ArtistSummary>;

export const GenreFeed = record({
  genre: Genre,
  playlists: list(GenreCard),
  albums: list(GenreCard),
  artists: list(ArtistSummary),
  tracks: list(Track),
  page: positiveInt(),
  nextPage: nullable(positiveInt()),
});
export type GenreFeed = z.infer<typeof GenreFeed>;

export const GenresResponse = record({ genres: list(Genre) });

export const RecommendationsResponse = record({
  seeds: list(text()),
  limit: positiveInt(),
  tracks: list(Track),
});
export type RecommendationsResponse = z.infer<typeof RecommendationsResponse>;

export const RecentlyPlayedResponse = record({ recentlyPlayed: list(Track) });

// ---------------------------------------------------------------------------
// Track, album and artist pages

export const AlbumSummary = record({
  id: text(),
  title: text(),
  artworkUrl: nullable(text()),
  releaseYear: nullable(integer()),
  type: text(),
});
export type AlbumSummary = z.infer<typeof AlbumSummary>;

export const TrackDetail = record({
  track: Track,
  artists: list(ArtistSummary),
  album: nullable(
    record({ id: text(), title: text(), artworkUrl: nullable(text()), releaseYear: nullable(integer()) }),
  ),
  siblings: list(Track),
  downloadUrl: nullable(text()),
});
export type TrackDetail = z.infer<typeof TrackDetail>;

export const AlbumDetail = record({
  id: text(),
  title: text(),
  type: text(),
  artworkUrl: nullable(text()),
  releaseYear: nullable(integer()),
  isExplicit: boolean(),
  label: nullable(text()),
  artists: list(ArtistSummary),
  tracks: list(Track),
  totalDurationMs: count(),
  similarAlbums: list(AlbumSummary),
});
export type AlbumDetail = z.infer<typeof AlbumDetail>;

export const ArtistDetail = record({
  id: text(),
  name: text(),
  imageUrl: nullable(text()),
  bio: nullable(text()),
  monthlyListeners: count(),
  isVerified: boolean(),
  topTracks: list(Track),
  albums: list(AlbumSummary),
  similarArtists: list(ArtistSummary),
  hasMoreTracks: optional(boolean()),
  followers: optional(count()),
  worldRank: optionalNullable(positiveInt()),
  headerImageUrl: optionalNullable(text()),
  topCities: optional(
    list(record({ city: text(), country: nullable(text()), listeners: nullable(count()) })),
  ),
  appearsOn: optional(list(AlbumSummary)),
  links: optional(list(record({ name: text(), url: text() }))),
  concerts: optional(
    list(
      record({
        title: nullable(text()),
        city: nullable(text()),
        venue: nullable(text()),
        startsAt: text(),
        festival: boolean(),
      }),
    ),
  ),
});
export type ArtistDetail = z.infer<typeof ArtistDetail>;

export const ArtistTracksPage = record({ tracks: list(Track), nextCursor: nullable(count()) });
export type ArtistTracksPage = z.infer<typeof ArtistTracksPage>;

export const TrackLyrics = record({ lyrics: nullable(text()), snippet: nullable(text()) });
export type TrackLyrics = z.infer<typeof TrackLyrics>;

export const LyricLine = record({ timeMs: nullable(count()), text: text() });
export type LyricLine = z.infer<typeof LyricLine>;

/** The legacy lyrics road's answer after reshaping. */
export const LegacyLyrics = record({ synced: boolean(), lines: list(LyricLine) });

// ---------------------------------------------------------------------------
// Playlists

export const PlaylistVisibility = oneOf(["public", "private", "unlisted", "followers"]);
export type PlaylistVisibility = z.infer<typeof PlaylistVisibility>;

export const PlaylistAccess = record({
  canView: boolean(),
  canEdit: boolean(),
  canReorder: boolean(),
  canManageVisibility: boolean(),
  canSave: boolean(),
  isOwner: boolean(),
  role: oneOf(["owner", "editor", "contributor", "viewer", "none"]),
  visibility: PlaylistVisibility,
  denialReason: nullable(text()),
});
export type PlaylistAccess = z.infer<typeof PlaylistAccess>;

export const PlaylistEntry = record({
  playlistTrackId: text(),
  position: count(),
  addedAt: text(),
  track: Track,
  albumTitle: nullable(text()),
  albumId: nullable(text()),
});
export type PlaylistEntry = z.infer<typeof PlaylistEntry>;

export const PlaylistDetail = record({
  id: text(),
  publicId: text(),
  name: text(),
  description: nullable(text()),
  artworkUrl: nullable(text()),
  visibility: PlaylistVisibility,
  isCollaborative: boolean(),
  version: integer(),
  trackCount: count(),
  totalDurationMs: count(),
  followerCount: count(),
  ownerHandle: nullable(text()),
  ownerDisplayName: nullable(text()),
  entries: list(PlaylistEntry),
  access: PlaylistAccess,
});
export type PlaylistDetail = z.infer<typeof PlaylistDetail>;

const playlistDetailShape = {
  access: PlaylistAccess,
  isSaved: boolean(),
  detail: nullable(PlaylistDetail),
};

export const PlaylistDetailResponse = record(playlistDetailShape);
export type PlaylistDetailResponse = z.infer<typeof PlaylistDetailResponse>;

export const BlendPlaylistInfo = record({
  blendId: nonEmptyText(),
  participants: list(
    record({ userId: nonEmptyText(), displayName: text(), handle: text(), avatarUrl: nullable(text()) }),
  ),
  tasteMatchPercent: nullable(number()),
  description: text(),
  viewerIsParticipant: boolean(),
  isStale: boolean(),
  addedByLabels: map(text()),
});
export type BlendPlaylistInfo = z.infer<typeof BlendPlaylistInfo>;

export const PlaylistDetailWithBlend = record({
  ...playlistDetailShape,
  blend: optionalNullable(BlendPlaylistInfo),
  suggestions: optional(list(CatalogItem)),
});
export type PlaylistDetailWithBlend = z.infer<typeof PlaylistDetailWithBlend>;

/** Request body part of a track added to a playlist. */
export const NewPlaylistTrack = record({
  providerTrackId: chars(1, 200),
  title: chars(1, 300),
  artistNames: chars(0, 500),
  durationMs: intRange(0, 86_400_000),
  artworkUrl: nullable(text()),
});
export type NewPlaylistTrack = z.infer<typeof NewPlaylistTrack>;

export const PlaylistTrackChange = record({ version: integer(), trackCount: count() });
export const PlaylistSaved = record({ isSaved: boolean(), followerCount: count() });
export const PlaylistCopied = record({ id: text(), trackCount: count() });
export const PlaylistUpdated = record({ version: nullable(integer()), visibility: nullable(PlaylistVisibility) });
export const Created = record({ id: text() });

export const HealthTrack = record({
  playlistTrackId: text(),
  providerTrackId: text(),
  title: text(),
  artistNames: text(),
  artworkUrl: nullable(text()),
  addedAt: text(),
});
export type HealthTrack = z.infer<typeof HealthTrack>;

export const Freshness = record({
  lastAddedAt: nullable(text()),
  daysSinceLastAdd: nullable(count()),
  addedLast30Days: count(),
  playedRecentlyRatio: unit(),
  label: oneOf(["fresh", "steady", "stale"]),
});
export type Freshness = z.infer<typeof Freshness>;

export const PlaylistHealth = record({
  playlistId: text(),
  trackCount: count(),
  score: intRange(0, 100),
  duplicates: list(record({ key: text(), tracks: list(HealthTrack) })),
  unavailable: list(HealthTrack),
  freshness: Freshness,
  canFix: boolean(),
  checkedAt: text(),
});
export type PlaylistHealth = z.infer<typeof PlaylistHealth>;

export const HealthFixed = record({ removed: count(), trackCount: count(), version: count() });

export const PlaylistSnapshot = record({
  id: text(),
  reason: oneOf(["manual", "auto", "before_restore", "before_fix"]),
  label: nullable(text()),
  trackCount: count(),
  totalDurationMs: count(),
  createdAt: text(),
  createdByName: nullable(text()),
  addedSince: count(),
  removedSince: count(),
});
export type PlaylistSnapshot = z.infer<typeof PlaylistSnapshot>;

export const SnapshotList = record({ snapshots: list(PlaylistSnapshot), canRestore: boolean() });
export type SnapshotList = z.infer<typeof SnapshotList>;

export const SnapshotRestored = record({ trackCount: count(), version: count() });

export const PlaylistActivityEntry = record({
  id: text(),
  operation: text(),
  actorName: nullable(text()),
  actorHandle: nullable(text()),
  actorAvatarUrl: nullable(text()),
  trackTitle: nullable(text()),
  trackArtistNames: nullable(text()),
  detail: nullable(text()),
  trackCountAfter: count(),
  createdAt: text(),
});
export type PlaylistActivityEntry = z.infer<typeof PlaylistActivityEntry>;

export const PlaylistActivityPage = record({ entries: list(PlaylistActivityEntry), nextCursor: nullable(text()) });
export type PlaylistActivityPage = z.infer<typeof PlaylistActivityPage>;

// ---------------------------------------------------------------------------
// Library

export const LibraryPlaylist = record({
  id: text(),
  name: text(),
  description: nullable(text()),
  artworkUrl: nullable(text()),
  first4Artworks: optional(list(text())),
  trackCount: count(),
  isCollaborative: boolean(),
  isOwned: boolean(),
  canEdit: optional(boolean()),
  isPinned: boolean(),
  excludeFromTaste: boolean(),
  visibility: PlaylistVisibility,
});
export type LibraryPlaylist = z.infer<typeof LibraryPlaylist>;

export const LibraryFolder = record({ id: text(), name: text(), isPinned: boolean(), playlistIds: list(text()) });
export type LibraryFolder = z.infer<typeof LibraryFolder>;

export const LibraryAlbum = record({ id: text(), title: text(), artworkUrl: nullable(text()), savedAt: text() });
export type LibraryAlbum = z.infer<typeof LibraryAlbum>;

export const LibraryArtist = record({ id: text(), name: text(), imageUrl: nullable(text()), isPinned: boolean() });
export type LibraryArtist = z.infer<typeof LibraryArtist>;

export const LibrarySnapshot = record({
  playlists: list(LibraryPlaylist),
  folders: list(LibraryFolder),
  albums: list(LibraryAlbum),
  artists: list(LibraryArtist),
  likedTracksCount: count(),
  sidebarOrder: nullable(list(text())),
});
export type LibrarySnapshot = z.infer<typeof LibrarySnapshot>;

export const LikedTracksResponse = record({
  entries: list(record({ track: Track, likedAt: text() })),
  totalDurationMs: count(),
});
export type LikedTracksResponse = z.infer<typeof LikedTracksResponse>;

export const RecentPlay = record({
  eventId: text(),
  providerTrackId: text(),
  startedAt: text(),
  msPlayed: count(),
  contextType: text(),
  title: text(),
  artistNames: list(text()),
  artworkUrl: nullable(text()),
  durationMs: nullable(count()),
});
export type RecentPlay = z.infer<typeof RecentPlay>;

export const RecentsPage = record({ items: list(RecentPlay), nextOffset: nullable(count()) });
export type RecentsPage = z.infer<typeof RecentsPage>;

const SmartDimension = oneOf(["genre", "language", "mood", "artist"]);

export const SmartFolderGroup = record({
  key: text(),
  label: text(),
  dimension: SmartDimension,
  playlistIds: list(text()),
  artworkUrls: list(text()),
});
export type SmartFolderGroup = z.infer<typeof SmartFolderGroup>;

export const SmartFolders = record({
  genre: list(SmartFolderGroup),
  language: list(SmartFolderGroup),
  mood: list(SmartFolderGroup),
  artist: list(SmartFolderGroup),
  playlistCount: count(),
});
export type SmartFolders = z.infer<typeof SmartFolders>;

export const LikeToggled = record({ isLiked: boolean() });
export const LikedMap = record({ liked: map(boolean()) });
export const FollowState = record({ isFollowing: boolean() });
export const ArtistFollowState = record({ isFollowing: boolean(), isPinned: boolean() });
export const AlbumSaved = record({ isSaved: boolean() });
export const AutoOrganized = record({
  folders: list(record({ id: text(), name: text(), added: count() })),
});

// ---------------------------------------------------------------------------
// Radio

export const RADIO_FILTERS = [
  "popular",
  "deep_cuts",
  "new_releases",
  "pump_up",
  "chill",
  "upbeat",
  "downbeat",
] as const;

export const RADIO_FILTER_NAMES: Readonly<Record<(typeof RADIO_FILTERS)[number], string>> = {
  popular: "Popular",
  deep_cuts: "Deep cuts",
  new_releases: "New releases",
  pump_up: "Pump-up",
  chill: "Chill",
  upbeat: "Upbeat",
  downbeat: "Downbeat",
};

export const StationTune = record({
  variety: oneOf(["low", "medium", "high"]),
  selection: oneOf(["familiar", "blend", "discover"]),
  filters: list(oneOf(RADIO_FILTERS), 7),
});
export type StationTune = z.infer<typeof StationTune>;

export const RadioSeedType = oneOf(["track", "artist", "album", "playlist"]);
export type RadioSeedType = z.infer<typeof RadioSeedType>;

export const RadioStation = record({
  id: uuid(),
  seedType: RadioSeedType,
  seedId: text(),
  title: text(),
  subtitle: text(),
  artworkUrls: list(text(), 3),
  tune: StationTune,
  lastPlayedAt: nullable(text()),
});
export type RadioStation = z.infer<typeof RadioStation>;

export const RadioStationResponse = record({ station: RadioStation, tracks: list(Track) });
export type RadioStationResponse = z.infer<typeof RadioStationResponse>;

export const RadioRetuned = record({ station: RadioStation });
export const RadioStations = record({ stations: list(RadioStation) });
export const RadioDeleted = record({ deleted: boolean() });

// ---------------------------------------------------------------------------
// Playback reports (request bodies)

export const PLAY_CONTEXT_TYPES = [
  "album",
  "artist",
  "playlist",
  "liked_songs",
  "search",
  "radio",
  "daily_mix",
  "discover_weekly",
  "release_radar",
  "daylist",
  "jam",
  "blend",
  "queue",
  "unknown",
] as const;

export const PlayLog = record({
  trackId: text(),
  trackTitle: nullable(text()),
  artistNames: nullable(text()),
  startedAtMs: positiveInt(),
  msPlayed: intRange(0, 86_400_000),
  trackDurationMs: intRange(0, 86_400_000),
  wasSkipped: boolean(),
  contextType: oneOf(PLAY_CONTEXT_TYPES),
  contextId: nullable(text()),
  listenerTimeZone: chars(1, 64),
  repeatMode: oneOf(["off", "context", "track"]),
  shuffleEnabled: boolean(),
  isInitialLog: optional(boolean()),
});
export type PlayLog = z.infer<typeof PlayLog>;

export const NowPlayingReport = record({
  trackId: nullable(chars(0, 200)),
  positionMs: intRange(0, 86_400_000),
  durationMs: intRange(0, 86_400_000),
  isPlaying: boolean(),
  deviceId: nullable(uuid()),
  contextType: chars(0, 32),
  contextId: nullable(chars(0, 200)),
});
export type NowPlayingReport = z.infer<typeof NowPlayingReport>;
