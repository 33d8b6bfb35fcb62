// Answer contracts of the account, social, Jam, Blend, import and insights
// parts of the service API. Same notation as the catalogue contracts.

import { Track } from "./contracts";
import {
  boolean,
  chars,
  count,
  integer,
  intRange,
  isoDateTime,
  json,
  list,
  literalTrue,
  lowerTrimmedChars,
  nonEmptyText,
  nullable,
  number,
  numberRange,
  oneOf,
  optional,
  optionalNullable,
  positiveInt,
  record,
  text,
  trimmedChars,
  unit,
  url,
  z,
} from "./notation";

// ---------------------------------------------------------------------------
// Signed-in user and account

export const MeUser = record({
  id: text(),
  email: text(),
  displayName: nullable(text()),
  handle: nullable(text()),
  avatarUrl: nullable(text()),
  bannerUrl: optionalNullable(text()),
  role: text(),
  tier: text(),
});
export type MeUser = z.infer<typeof MeUser>;

export const UserPreferences = record({
  autoplay: boolean(),
  crossfadeSeconds: count(),
  gaplessPlayback: boolean(),
  volumeNormalization: boolean(),
  defaultVolume: intRange(0, 100),
  autoResume: boolean(),
  rememberQueue: boolean(),
  theme: text(),
  locale: text(),
  timeZone: text(),
  profileVisibility: text(),
  listeningActivityVisibility: text(),
  recentlyPlayedVisibility: text(),
  topArtistsVisibility: text(),
  allowJamInvites: boolean(),
  allowBlendInvites: boolean(),
  analyticsOptIn: boolean(),
});
export type UserPreferences = z.infer<typeof UserPreferences>;

export const MeResponse = record({
  user: MeUser,
  preferences: nullable(UserPreferences),
  onboardedAt: nullable(text()),
});
export type MeResponse = z.infer<typeof MeResponse>;

export const ResetTokenStatus = record({ status: oneOf(["valid", "invalid", "expired", "used"]) });
export type ResetTokenStatus = z.infer<typeof ResetTokenStatus>;

export const OAuthProvider = oneOf(["google", "github", "discord"]);
export const OAuthProviders = record({ providers: list(OAuthProvider) });
export type OAuthProviders = z.infer<typeof OAuthProviders>;

export const LoginRecord = record({
  id: nonEmptyText(),
  ipAddress: nullable(text()),
  userAgent: nullable(text()),
  client: optionalNullable(text()),
  approximateLocation: optionalNullable(text()),
  lastSeenAtMs: count(),
});
export type LoginRecord = z.infer<typeof LoginRecord>;

export const AccountSecurity = record({
  email: nullable(text()),
  hasPassword: boolean(),
  logins: list(LoginRecord),
});
export type AccountSecurity = z.infer<typeof AccountSecurity>;

export const PasswordChanged = record({ ok: literalTrue(), sessionsRevoked: boolean() });
export type PasswordChanged = z.infer<typeof PasswordChanged>;

export const AccountProfile = record({ displayName: text(), handle: text(), bio: nullable(text()) });
export type AccountProfile = z.infer<typeof AccountProfile>;

export const HandleCheck = record({
  status: oneOf(["available", "yours", "invalid", "reserved", "taken"]),
  handle: nullable(text()),
  message: nullable(text()),
});
export type HandleCheck = z.infer<typeof HandleCheck>;

export const AccountTaste = record({
  genres: list(text()),
  artists: list(text()),
  availableGenres: list(text()),
});
export type AccountTaste = z.infer<typeof AccountTaste>;

export const NOTIFICATION_TYPES = [
  "playlist_collaboration_invite",
  "jam_invite",
  "blend_ready",
  "sound_capsule_ready",
  "import_done",
] as const;
export type NotificationType = (typeof NOTIFICATION_TYPES)[number];

export const NotificationPreferences = record({
  preferences: list(record({ type: text(), enabled: boolean() })),
});
export type NotificationPreferences = z.infer<typeof NotificationPreferences>;

const Audience = oneOf(["public", "followers", "friends", "private"]);

export const ListeningPrivacy = record({ listeningActivity: Audience, recentlyPlayed: Audience });
export type ListeningPrivacy = z.infer<typeof ListeningPrivacy>;

export const RecommendationPrefs = record({
  discovery: oneOf(["familiar", "blend", "discover"]),
  artistVariety: oneOf(["low", "medium", "high"]),
  repetition: oneOf(["low", "medium", "high"]),
  languages: list(lowerTrimmedChars(1, 40), 12),
  genres: list(trimmedChars(1, 40), 20),
  artists: list(trimmedChars(1, 120), 30),
  blockedArtists: list(trimmedChars(1, 120), 50),
  allowExplicit: boolean(),
  updatedAt: nullable(isoDateTime()),
});
export type RecommendationPrefs = z.infer<typeof RecommendationPrefs>;

export const Personalization = record({
  audioEffects: json(),
  appearance: optional(json()),
});
export type Personalization = z.infer<typeof Personalization>;

export const PersonalizationSaved = record({ updatedAt: number() });

export const DiscordSettings = record({
  configured: boolean(),
  connected: boolean(),
  enabled: boolean(),
  needsReconnect: boolean(),
  sharingLive: boolean(),
  username: nullable(text()),
  avatarUrl: nullable(url()),
});
export type DiscordSettings = z.infer<typeof DiscordSettings>;

export const DiscordConnectStart = record({ authorizeUrl: url(), state: nonEmptyText() });
export const SpotifyConnectStart = record({ authorizeUrl: text(), state: text() });
export const ConnectionCompleted = record({ connected: literalTrue() });
export const DiscordSharing = record({ enabled: boolean() });
export const MediaUrl = record({ url: nullable(url()) });

// ---------------------------------------------------------------------------
// Onboarding

export const OnboardingArtist = record({
  id: chars(1, 128),
  name: chars(1, 80),
  imageUrl: nullable(url()),
  subtitle: chars(0, 120),
});
export type OnboardingArtist = z.infer<typeof OnboardingArtist>;

export const OnboardingOptions = record({
  genres: list(text()),
  languages: list(text()),
  artists: list(OnboardingArtist),
  minGenres: positiveInt(),
  minLanguages: positiveInt(),
  minArtists: positiveInt(),
  maxPerKind: positiveInt(),
});
export type OnboardingOptions = z.infer<typeof OnboardingOptions>;

export const OnboardingArtistSearch = record({ query: text(), artists: list(OnboardingArtist) });
export const TasteSaved = record({ onboardedAt: nonEmptyText() });

// ---------------------------------------------------------------------------
// Social

export const UserRef = record({
  userId: nonEmptyText(),
  handle: text(),
  displayName: text(),
  avatarUrl: nullable(text()),
});
export type UserRef = z.infer<typeof UserRef>;

export const FriendActivity = record({
  actorId: nonEmptyText(),
  actorName: text(),
  actorHandle: nullable(text()),
  trackId: nonEmptyText(),
  trackTitle: text(),
  artistNames: list(text()),
  artworkUrl: nullable(text()),
  positionMs: count(),
  durationMs: count(),
  isPlaying: boolean(),
  occurredAtMs: count(),
});
export type FriendActivity = z.infer<typeof FriendActivity>;

export const FriendsActivity = record({ entries: list(FriendActivity), serverTimeMs: positiveInt() });
export type FriendsActivity = z.infer<typeof FriendsActivity>;

export const FriendTrack = record({
  providerTrackId: text(),
  title: text(),
  artistNames: list(text()),
  artworkUrl: nullable(text()),
  durationMs: count(),
});
export type FriendTrack = z.infer<typeof FriendTrack>;

export const FriendListening = record({
  userId: text(),
  handle: text(),
  displayName: text(),
  avatarUrl: nullable(text()),
  status: oneOf(["playing", "paused", "recent"]),
  track: nullable(FriendTrack),
  positionMs: count(),
  anchorServerTimeMs: count(),
  platform: nullable(text()),
  lastPlayedAt: nullable(text()),
  jam: nullable(record({ joinCode: text(), name: nullable(text()), participantCount: count() })),
});
export type FriendListening = z.infer<typeof FriendListening>;

export const FriendsListening = record({ friends: list(FriendListening), serverTimeMs: positiveInt() });
export type FriendsListening = z.infer<typeof FriendsListening>;

const ProfileArtist = record({ id: nonEmptyText(), name: text(), imageUrl: nullable(text()) });

export const Profile = record({
  userId: nonEmptyText(),
  handle: text(),
  displayName: text(),
  bio: nullable(text()),
  avatarUrl: nullable(text()),
  bannerUrl: optionalNullable(text()),
  accentColor: nullable(text()),
  isVerified: boolean(),
  followerCount: count(),
  followingCount: count(),
  playlistCount: count(),
  isOwner: boolean(),
  isFollowing: boolean(),
  followsViewer: boolean(),
  canFollow: boolean(),
  restriction: oneOf(["none", "private", "followers", "friends"]),
  tasteMatchPercent: nullable(number()),
  playlists: list(
    record({
      id: nonEmptyText(),
      name: text(),
      artworkUrl: nullable(text()),
      trackCount: count(),
      visibility: text(),
    }),
  ),
  topArtists: list(ProfileArtist),
  topTracks: list(Track),
  recentArtists: optional(list(ProfileArtist)),
  isBlockedByViewer: optional(boolean()),
});
export type Profile = z.infer<typeof Profile>;

export const FollowToggled = record({ isFollowing: boolean(), followerCount: count() });
export const BlockedUsers = record({ users: list(UserRef) });
export const BlockState = record({ isBlocked: boolean() });

// ---------------------------------------------------------------------------
// Jam

const JamRole = oneOf(["host", "cohost", "guest"]);
const PlaybackMode = oneOf(["local", "remote"]);

export const JamSeed = record({
  sessionId: text(),
  role: JamRole,
  playbackMode: PlaybackMode,
  canControlPlayback: boolean(),
  canAddToQueue: boolean(),
});
export type JamSeed = z.infer<typeof JamSeed>;

export const JamSnapshot = record({
  currentTrackId: nullable(text()),
  isPlaying: boolean(),
  positionMs: count(),
  serverTimeMs: positiveInt(),
  sequence: count(),
  queue: list(text()),
  queueIndex: integer(),
  shuffle: oneOf(["off", "normal", "smart"]),
  repeatMode: oneOf(["off", "context", "track"]),
  guestsCanControlPlayback: boolean(),
  guestsCanAddToQueue: boolean(),
});
export type JamSnapshot = z.infer<typeof JamSnapshot>;

export const ActiveJam = record({ jam: nullable(JamSeed), snapshot: nullable(JamSnapshot) });
export type ActiveJam = z.infer<typeof ActiveJam>;

export const JamCreated = record({ publicId: nonEmptyText(), joinCode: nonEmptyText(), seed: JamSeed });
export type JamCreated = z.infer<typeof JamCreated>;

export const JamJoined = record({ publicId: nonEmptyText(), seed: JamSeed });
export type JamJoined = z.infer<typeof JamJoined>;

export const JamInvite = record({
  publicId: nonEmptyText(),
  joinCode: nonEmptyText(),
  name: nullable(text()),
  hostDisplayName: text(),
  hostAvatarUrl: nullable(text()),
  participantCount: count(),
  viewerIsParticipant: boolean(),
  inviteUrl: nonEmptyText(),
});
export type JamInvite = z.infer<typeof JamInvite>;

export const JamMember = record({
  userId: nonEmptyText(),
  handle: text(),
  displayName: text(),
  avatarUrl: nullable(text()),
  role: JamRole,
  isConnected: boolean(),
  tracksContributed: count(),
  joinedAtMs: count(),
});
export type JamMember = z.infer<typeof JamMember>;

export const JamRoom = record({
  sessionId: nonEmptyText(),
  publicId: nonEmptyText(),
  joinCode: nonEmptyText(),
  name: nullable(text()),
  hostUserId: nonEmptyText(),
  status: oneOf(["lobby", "active", "paused", "ended", "abandoned"]),
  viewerRole: JamRole,
  guestsCanControlPlayback: boolean(),
  guestsCanAddToQueue: boolean(),
  skipVoteRatio: intRange(1, 100),
  maxParticipants: positiveInt(),
  inviteUrl: nonEmptyText(),
  members: list(JamMember),
});
export type JamRoom = z.infer<typeof JamRoom>;

export const JamTicket = record({
  ticket: nonEmptyText(),
  expiresAtMs: positiveInt(),
  url: nonEmptyText(),
  protocolVersion: positiveInt(),
});
export type JamTicket = z.infer<typeof JamTicket>;

export const JamPermissions = record({ guestsCanControlPlayback: boolean(), guestsCanAddToQueue: boolean() });
export const DeviceForgotten = record({ forgotten: boolean() });

// ---------------------------------------------------------------------------
// Blend

export const BlendSummary = record({
  publicId: nonEmptyText(),
  name: text(),
  status: text(),
  memberCount: count(),
  memberNames: list(text()),
  compatibilityScore: nullable(number()),
  lastRefreshedAtMs: nullable(count()),
  playlistId: nullable(text()),
  inviteCode: nonEmptyText(),
  inviteUrl: nonEmptyText(),
});
export type BlendSummary = z.infer<typeof BlendSummary>;

export const BlendInvite = record({
  inviteCode: nonEmptyText(),
  inviteUrl: nonEmptyText(),
  creatorDisplayName: text(),
  creatorAvatarUrl: nullable(text()),
  memberDisplayNames: list(text()),
  memberCount: count(),
  memberLimit: positiveInt(),
  viewerIsMember: boolean(),
  playlistId: nullable(text()),
});
export type BlendInvite = z.infer<typeof BlendInvite>;

export const BlendList = record({ blends: list(BlendSummary) });
export const BlendCreated = record({
  inviteCode: nonEmptyText(),
  inviteUrl: nonEmptyText(),
  playlistId: nullable(text()),
});
export const BlendJoined = record({ playlistId: nullable(text()) });
export const BlendPlaylistResolved = record({ playlistId: nonEmptyText() });

// ---------------------------------------------------------------------------
// Import from another service

export const ImportJob = record({
  id: text(),
  spotifyPlaylistId: text(),
  spotifyPlaylistName: text(),
  spotifyPlaylistImageUrl: nullable(text()),
  targetPlaylistId: nullable(text()),
  status: text(),
  totalTracks: count(),
  processedTracks: count(),
  matchedTracks: count(),
  unmatchedTracks: count(),
  failedTracks: count(),
  errorCode: nullable(text()),
  createdAtIso: text(),
  completedAtIso: nullable(text()),
});
export type ImportJob = z.infer<typeof ImportJob>;

export const ImportOverview = record({
  configured: boolean(),
  connected: boolean(),
  connectedAccountLabel: nullable(text()),
  connectionKind: optionalNullable(oneOf(["account", "profile"])),
  history: list(ImportJob),
});
export type ImportOverview = z.infer<typeof ImportOverview>;

export const SpotifyPlaylist = record({
  id: text(),
  name: text(),
  ownerName: nullable(text()),
  trackCount: count(),
  imageUrl: nullable(text()),
  isCollaborative: boolean(),
});
export type SpotifyPlaylist = z.infer<typeof SpotifyPlaylist>;

export const SpotifyPlaylistsPage = record({
  items: list(SpotifyPlaylist),
  total: count(),
  offset: count(),
  limit: count(),
});
export type SpotifyPlaylistsPage = z.infer<typeof SpotifyPlaylistsPage>;

export const ImportJobResponse = record({ job: ImportJob, reused: optional(boolean()) });
export type ImportJobResponse = z.infer<typeof ImportJobResponse>;

export const SpotifyProfileLinked = record({ connected: literalTrue(), connectedAccountLabel: text() });
export const SpotifyDisconnected = record({ disconnected: boolean() });

// ---------------------------------------------------------------------------
// Insights

export const STATS_PERIODS = ["7d", "30d", "90d", "1y", "all"] as const;
export type StatsPeriod = (typeof STATS_PERIODS)[number];
const Period = oneOf(STATS_PERIODS);

export const ARCHETYPES = [
  "explorer",
  "nostalgic",
  "loyalist",
  "trendsetter",
  "eclectic",
  "specialist",
  "night_owl",
  "early_bird",
  "replayer",
  "completionist",
] as const;
/**
 * An archetype key: the known ones are ARCHETYPES; a newer key from the service
 * is kept as it stands (the stats screen shows it as "eclectic").
 */
const Archetype = nonEmptyText();

export const StatsTrack = record({
  providerTrackId: text(),
  title: text(),
  artistNames: list(text()),
  albumTitle: nullable(text()),
  artworkUrl: nullable(text()),
  durationMs: nullable(count()),
  playCount: count(),
  replayCount: nullable(count()),
});
export type StatsTrack = z.infer<typeof StatsTrack>;

export const StatsArtist = record({
  providerArtistId: nullable(text()),
  name: text(),
  imageUrl: nullable(text()),
  msPlayed: nullable(count()),
  shiftPercent: nullable(number()),
  isNew: boolean(),
});
export type StatsArtist = z.infer<typeof StatsArtist>;

/** Answer of the stats query; it accepts answers without the four ratio scores. */
export const StatsResponse = record({
  selectedPeriod: Period,
  comparisonPeriod: nullable(Period),
  generatedAt: text(),
  dataThrough: text(),
  overview: record({
    totalMsPlayed: count(),
    plays: count(),
    uniqueTracks: count(),
    uniqueArtists: count(),
  }),
  heatmap: list(record({ date: text(), msPlayed: count(), plays: count() })),
  topMusic: record({ tracks: list(StatsTrack), artists: list(StatsArtist) }),
  timeAnalysis: record({ mostActiveHour: integer(), mostActiveWeekday: integer(), hours: list(count()) }),
  sessions: record({ count: count(), averageMs: numberRange(0, Infinity), longestMs: numberRange(0, Infinity) }),
  listeningStyle: record({
    newArtists: count(),
    genresExplored: count(),
    discoveryRate: number(),
    repeatRate: number(),
  }),
  newDiscoveries: list(StatsArtist),
  onRepeat: list(StatsTrack),
  comparisons: record({ msPlayedDelta: number(), playsDelta: number() }),
  tasteEvolution: record({ risingArtists: list(StatsArtist), decliningArtists: list(StatsArtist) }),
  musicDNA: record({
    primaryArchetype: Archetype,
    secondaryArchetype: nullable(Archetype),
    scores: record({
      uniqueArtistRatio: optional(number()),
      uniqueGenreRatio: optional(number()),
      repeatRatio: optional(number()),
      completionRatio: optional(number()),
      explorationScore: number(),
      nostalgiaScore: number(),
      loyaltyScore: number(),
      diversityIndex: number(),
    }),
    evidence: record({ completionRate: number(), skipRate: number() }),
  }),
  streak: record({
    currentStreakDays: count(),
    longestStreakDays: count(),
    currentStreakStartedOn: nullable(text()),
    lastActiveLocalDate: nullable(text()),
    totalActiveDays: count(),
    lifetimeMsPlayed: count(),
  }),
});
export type StatsResponse = z.infer<typeof StatsResponse>;

export const CapsuleTrack = record({
  providerTrackId: text(),
  title: text(),
  artistNames: list(text()),
  artworkUrl: nullable(text()),
  playCount: count(),
  msPlayed: count(),
});
export type CapsuleTrack = z.infer<typeof CapsuleTrack>;

export const CapsuleArtist = record({
  providerArtistId: nullable(text()),
  name: text(),
  imageUrl: nullable(text()),
  msPlayed: count(),
});
export type CapsuleArtist = z.infer<typeof CapsuleArtist>;

export const CapsulePayload = record({
  minutes: count(),
  playCount: count(),
  skipCount: count(),
  topTrack: nullable(CapsuleTrack),
  topArtist: nullable(CapsuleArtist),
  topTracks: list(CapsuleTrack),
  topArtists: list(CapsuleArtist),
  rankDelta: nullable(record({ trend: oneOf(["new", "up", "down"]), positions: count() })),
  insights: list(text()),
  totalUniqueArtists: count(),
  totalUniqueTracks: count(),
  dailyData: list(record({ date: text(), day: count(), minutes: count() })),
  dailyAverage: count(),
  baselineMinutes: count(),
  percentMore: integer(),
  percentLess: integer(),
});
export type CapsulePayload = z.infer<typeof CapsulePayload>;

export const CapsuleResponse = record({
  status: oneOf(["generating", "ready"]),
  periodKey: text(),
  totalMsPlayed: nullable(count()),
  uniqueTrackCount: nullable(count()),
  uniqueArtistCount: nullable(count()),
  payload: nullable(CapsulePayload),
});
export type CapsuleResponse = z.infer<typeof CapsuleResponse>;

export const CapsuleMonths = record({
  currentPeriodKey: text(),
  months: list(
    record({
      periodKey: text(),
      minutes: count(),
      status: oneOf(["ready", "pending"]),
      topArtistName: nullable(text()),
      topArtistImageUrl: nullable(text()),
      topTrackTitle: nullable(text()),
      topTrackArtworkUrl: nullable(text()),
    }),
  ),
});
export type CapsuleMonths = z.infer<typeof CapsuleMonths>;

export const ArchiveMonth = record({
  periodKey: text(),
  firstPeriodKey: nullable(text()),
  days: list(
    record({
      date: text(),
      minutes: count(),
      plays: count(),
      artworkUrls: list(text()),
      topTrackTitle: nullable(text()),
    }),
  ),
  events: list(
    record({
      type: oneOf(["liked", "playlist_created", "playlist_updated"]),
      at: text(),
      title: text(),
      subtitle: nullable(text()),
      artworkUrl: nullable(text()),
      href: nullable(text()),
    }),
  ),
  totals: record({ minutes: count(), plays: count(), activeDays: count(), likedCount: count() }),
});
export type ArchiveMonth = z.infer<typeof ArchiveMonth>;

export const ArchiveDay = record({
  date: text(),
  tracks: list(
    record({
      providerTrackId: text(),
      title: text(),
      artistNames: text(),
      artworkUrl: nullable(text()),
      playedAt: text(),
      msPlayed: count(),
    }),
  ),
});
export type ArchiveDay = z.infer<typeof ArchiveDay>;

const Mood = oneOf(["energetic", "happy", "calm", "melancholic"]);

export const DnaMonth = record({
  periodKey: text(),
  minutes: count(),
  plays: count(),
  uniqueTracks: count(),
  uniqueArtists: count(),
  genres: list(record({ slug: text(), name: text(), share: unit() })),
  genreCoverage: unit(),
  artists: list(
    record({ name: text(), share: unit(), plays: count(), imageUrl: optionalNullable(text()) }),
  ),
  newArtists: list(text()),
  traits: record({
    energy: nullable(unit()),
    valence: nullable(unit()),
    popularity: unit(),
    exploration: unit(),
    diversity: unit(),
    repeat: unit(),
    completion: unit(),
    skipRate: unit(),
  }),
  moods: list(record({ mood: Mood, share: unit() })),
  hours: list(count()),
  weekdays: list(count()),
  archetype: nullable(text()),
  computedAt: text(),
});
export type DnaMonth = z.infer<typeof DnaMonth>;

export const DnaEvolution = record({ months: list(DnaMonth), pendingMonths: count() });
export type DnaEvolution = z.infer<typeof DnaEvolution>;

export const TimeMachine = record({
  granularity: oneOf(["day", "week", "month", "year"]),
  start: text(),
  end: text(),
  previousDate: nullable(text()),
  nextDate: nullable(text()),
  firstDate: nullable(text()),
  totals: record({
    minutes: count(),
    plays: count(),
    uniqueTracks: count(),
    uniqueArtists: count(),
    activeDays: count(),
    skipRate: unit(),
  }),
  topTracks: list(
    record({
      providerTrackId: text(),
      title: text(),
      artistNames: list(text()),
      artworkUrl: nullable(text()),
      durationMs: count(),
      plays: count(),
      msPlayed: count(),
      lastPlayedAt: text(),
    }),
  ),
  topArtists: list(
    record({ name: text(), plays: count(), minutes: count(), imageUrl: optionalNullable(text()) }),
  ),
  topGenres: list(record({ slug: text(), name: text(), share: unit() })),
  timeline: list(record({ key: text(), label: text(), minutes: count() })),
  days: list(record({ date: text(), minutes: count() })),
  history: list(
    record({
      providerTrackId: text(),
      title: text(),
      artistNames: list(text()),
      artworkUrl: nullable(text()),
      durationMs: count(),
      playedAt: text(),
      msPlayed: count(),
      skipped: boolean(),
    }),
  ),
});
export type TimeMachine = z.infer<typeof TimeMachine>;

export const DnaTrack = record({
  id: text(),
  title: text(),
  artistNames: list(text()),
  artworkUrl: nullable(text()),
  durationMs: count(),
  genres: list(text()),
  primaryGenre: nullable(text()),
  mood: Mood,
  energy: unit(),
  valence: unit(),
  popularity: unit(),
  listeners: count(),
  plays: count(),
  language: nullable(text()),
  releaseYear: nullable(integer()),
  isExplicit: boolean(),
  estimated: boolean(),
  similar: list(count(), 5),
});
export type DnaTrack = z.infer<typeof DnaTrack>;

export const PlaylistDna = record({
  playlist: record({ id: text(), title: text(), trackCount: count(), artworkUrl: nullable(text()) }),
  tracks: list(DnaTrack),
  genres: list(record({ slug: text(), name: text(), share: unit(), count: integer() })),
  artists: list(record({ name: text(), count: integer(), share: unit(), imageUrl: nullable(text()) })),
  moods: list(record({ mood: Mood, share: unit() })),
  averages: record({ energy: unit(), valence: unit(), popularity: unit() }),
  diversity: unit(),
  cohesion: unit(),
  insights: list(text()),
});
export type PlaylistDna = z.infer<typeof PlaylistDna>;

// ---------------------------------------------------------------------------
// Native session status (the sign-in commands' answer)

/** The signed-in user as the native session reports it: the "me" user with its onboarding time. */
export const SessionUser = MeUser.omit({ bannerUrl: true }).extend({ onboardedAt: nullable(text()) });
export type SessionUser = z.infer<typeof SessionUser>;
