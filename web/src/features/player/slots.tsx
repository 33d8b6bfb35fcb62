// Places in the player's views that other parts of the client fill: the
// Connect device picker, chip and remote-playback strip, the library's track
// and action rows, the follow button and the "Add to playlist" entry of track
// menus. The frame provides them; without a
// provider each place shows the player's own fallback or nothing.

import { createContext, useContext, useMemo, type ComponentType, type ReactNode } from "react";
import type { Track } from "../../api/contracts";
import type { MenuItem } from "../../components/context-menu";
import type { PlaybackContext } from "./store";

/** A row of the "/queue" screen. */
export interface QueueTrackRowProps {
  track: Track;
  /** Position among the rows shown (0-based). */
  index: number;
  /** What playing the row does; without it the row's own play starts it under `playbackContext`. */
  onPlay?: () => void;
  /** Whether the row is what plays; an upcoming copy of the playing song is not. */
  isCurrent?: boolean;
  playbackContext?: PlaybackContext;
}

export interface RemotePlaybackStripProps {
  /** What takes the focus when the strip goes away with the focus in it (playback came back here, or the device left). */
  focusAfterClose?: () => HTMLElement | null;
}

export interface PlayerSlots {
  /** The Connect device picker of the bar. */
  DevicePicker: ComponentType | null;
  /** The strip shown while another Connect device plays. */
  RemotePlaybackStrip: ComponentType<RemotePlaybackStripProps> | null;
  /** The Connect device chip of the Now Playing View. */
  DeviceChip: ComponentType | null;
  /** The library's action row of a track (play, like, more options). */
  TrackActionRow: ComponentType<{ track: Track }> | null;
  /** The library's track row. */
  TrackRow: ComponentType<QueueTrackRowProps> | null;
  FollowArtistButton: ComponentType<{ artistId: string; artistName: string }> | null;
  /** The library's "Add to playlist" entry for a track; without it the player's menus leave it out. */
  addToPlaylistItem: ((track: Track) => MenuItem) | null;
}

export const EMPTY_SLOTS: PlayerSlots = {
  DevicePicker: null,
  RemotePlaybackStrip: null,
  DeviceChip: null,
  TrackActionRow: null,
  TrackRow: null,
  FollowArtistButton: null,
  addToPlaylistItem: null,
};

const PlayerSlotsContext = createContext<PlayerSlots>(EMPTY_SLOTS);

export function PlayerSlotsProvider({ slots, children }: { slots: Partial<PlayerSlots>; children?: ReactNode }) {
  const value = useMemo(() => ({ ...EMPTY_SLOTS, ...slots }), [slots]);
  return <PlayerSlotsContext.Provider value={value}>{children}</PlayerSlotsContext.Provider>;
}

export function usePlayerSlots(): PlayerSlots {
  return useContext(PlayerSlotsContext);
}
