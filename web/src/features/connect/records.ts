// The records Connect carries, and the checks applied to the frames the
// service sends. A frame that fails its check is dropped whole.

import type { Track } from "../../api/contracts";
import { boolean, chars, count, list, nullable, oneOf, optionalNullable, positiveInt, record, text, unit, uuid, z } from "../../api/notation";

export const QUEUE_CAP = 25;

export const DEVICE_TYPES = ["web", "desktop", "mobile", "tablet", "speaker", "tv", "automobile", "unknown"] as const;
export type DeviceType = (typeof DEVICE_TYPES)[number];

export const ConnectTrack = record({
  id: chars(1, 200),
  title: chars(0, 300),
  artists: list(record({ id: chars(0, 300), name: chars(0, 200) }), 10),
  artworkUrl: nullable(chars(0, 2048)),
  durationMs: count(),
  albumTitle: optionalNullable(chars(0, 300)),
});
export type ConnectTrack = z.infer<typeof ConnectTrack>;

const Shuffle = oneOf(["off", "normal", "smart"]);
const Repeat = oneOf(["off", "context", "track"]);

export const ConnectState = record({
  track: nullable(ConnectTrack),
  isPlaying: boolean(),
  positionMs: count(),
  durationMs: count(),
  volume: unit(),
  shuffle: Shuffle,
  repeat: Repeat,
  queue: list(ConnectTrack, QUEUE_CAP),
  contextLabel: nullable(chars(0, 200)),
  reportedAtMs: positiveInt(),
});
export type ConnectState = z.infer<typeof ConnectState>;
/** A state as the local player gives it, before it is stamped. */
export type ConnectSnapshot = Omit<ConnectState, "reportedAtMs">;

export const ConnectDevice = record({
  id: uuid(),
  name: text(),
  type: oneOf(DEVICE_TYPES),
  platform: nullable(text()),
  isOnline: boolean(),
  isActive: boolean(),
  supportsVolume: boolean(),
  lastSeenAt: text(),
  state: nullable(ConnectState),
});
export type ConnectDevice = z.infer<typeof ConnectDevice>;

export const ConnectCommand = z.discriminatedUnion("kind", [
  record({ kind: z.literal("play") }),
  record({ kind: z.literal("pause") }),
  record({ kind: z.literal("next") }),
  record({ kind: z.literal("previous") }),
  record({ kind: z.literal("seek"), positionMs: count() }),
  record({ kind: z.literal("set_volume"), volume: unit() }),
  record({
    kind: z.literal("take_over"),
    track: ConnectTrack,
    queue: list(ConnectTrack, QUEUE_CAP),
    positionMs: count(),
    play: boolean(),
    contextLabel: nullable(chars(0, 200)),
  }),
  record({ kind: z.literal("queue_add"), tracks: list(ConnectTrack, QUEUE_CAP).min(1) }),
]);
export type ConnectCommand = z.infer<typeof ConnectCommand>;

export interface DeviceHello {
  installationId: string;
  name: string;
  type: DeviceType;
  platform: string | null;
  supportsVolume: boolean;
}

export const PlaylistChange = record({
  playlistId: uuid(),
  version: count(),
  actorId: nullable(uuid()),
  actorName: nullable(text()),
  operation: text(),
  trackTitle: nullable(text()),
});
export type PlaylistChange = z.infer<typeof PlaylistChange>;

export const Registered = record({ deviceId: uuid() });
export const Devices = record({ devices: list(ConnectDevice) });
export const RemoteCommand = record({ fromDeviceId: nullable(uuid()), command: ConnectCommand });
export const FriendNowPlaying = record({ userId: uuid(), trackId: nullable(text()), positionMs: count(), isPlaying: boolean() });

/** A Connect track as a player track. */
export function playerTrackOf(track: ConnectTrack): Track {
  return {
    id: track.id,
    title: track.title,
    artists: track.artists.map((a) => ({ id: a.id, name: a.name })),
    albumId: null,
    albumTitle: track.albumTitle ?? null,
    artworkUrl: track.artworkUrl,
    durationMs: track.durationMs,
    isExplicit: false,
  };
}
