// What the player's views show of other parts of the client: the liked state
// of a track, the "Add to playlist" menu, the Connect device picker and chip,
// the library's track rows and the follow button. The frame provides them;
// without a provider the like buttons stay disabled and the slots are empty.

import { createContext, useContext, useMemo, type ComponentType, type ReactNode } from "react";
import type { Track } from "../../api/contracts";
import type { MenuItem } from "../../components/context-menu";

export interface TrackLikeState {
  /** Undefined while not known. */
  liked: boolean | undefined;
  /** A toggle or a look-up runs. */
  busy: boolean;
  toggle: () => void;
}

/** A row of the "/queue" screen. */
export interface QueueTrackRowProps {
  track: Track;
  /** Position among the rows shown (0-based). */
  index: number;
  onPlay: () => void;
}

export interface PlayerLinks {
  /** A hook: the liked state of one track, looked up when unknown. */
  useTrackLike: (trackId: string | null) => TrackLikeState;
  /** The "Add to playlist" item (with its sub-menu) for a track. */
  addToPlaylistItem: ((track: Track) => MenuItem) | null;
  /** The Connect device picker of the bar. */
  DevicePicker: ComponentType | null;
  /** The strip shown while another Connect device plays. */
  RemotePlaybackStrip: ComponentType | null;
  /** The Connect device chip of the Now Playing View. */
  DeviceChip: ComponentType | null;
  /** The library's action row of a track (play, like, more options). */
  TrackActionRow: ComponentType<{ track: Track }> | null;
  /** The library's track row. */
  TrackRow: ComponentType<QueueTrackRowProps> | null;
  FollowArtistButton: ComponentType<{ artistId: string; artistName: string }> | null;
}

function useUnknownLike(): TrackLikeState {
  return { liked: undefined, busy: true, toggle: () => {} };
}

export const NO_PLAYER_LINKS: PlayerLinks = {
  useTrackLike: useUnknownLike,
  addToPlaylistItem: null,
  DevicePicker: null,
  RemotePlaybackStrip: null,
  DeviceChip: null,
  TrackActionRow: null,
  TrackRow: null,
  FollowArtistButton: null,
};

const PlayerLinksContext = createContext<PlayerLinks>(NO_PLAYER_LINKS);

export function PlayerLinksProvider({ links, children }: { links: Partial<PlayerLinks>; children?: ReactNode }) {
  const value = useMemo(() => ({ ...NO_PLAYER_LINKS, ...links }), [links]);
  return <PlayerLinksContext.Provider value={value}>{children}</PlayerLinksContext.Provider>;
}

export function usePlayerLinks(): PlayerLinks {
  return useContext(PlayerLinksContext);
}
