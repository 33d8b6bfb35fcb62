// What fills the player's places in the frame: the Connect picker, chip and
// strip, the library's track row on the queue screen and the follow button of
// the Now Playing View, and the library's "Add to playlist" entry.

import { ContextMenu } from "../../components/ContextMenu";
import { useContextMenu } from "../../components/context-menu";
import { addToPlaylistItem, FollowArtistButton, TrackRow, useTrackMenu } from "../../features/collection";
import { useLibraryStore } from "../../features/library";
import { DeviceChip, DevicePicker, RemotePlaybackBanner } from "../../features/connect";
import type { PlayerSlots, QueueTrackRowProps } from "../../features/player";

/** A row of the queue screen as the library's track row, with the track menu of rows. */
function QueueTrackRow({ track, index, onPlay, isCurrent, playbackContext }: QueueTrackRowProps) {
  const menu = useContextMenu();
  const buildMenu = useTrackMenu();
  return (
    <div role="grid" aria-label={track.title} className="@container">
      <TrackRow
        track={track}
        index={index}
        variant="track"
        showArtwork
        onPlay={onPlay}
        isCurrent={isCurrent}
        playbackContext={playbackContext}
        onRequestMenu={(event, row, info) => menu.open(event, buildMenu(row, { placement: "row", ...info }))}
      />
      <ContextMenu state={menu.state} onClose={menu.close} />
    </div>
  );
}

export const PLAYER_SLOTS: Partial<PlayerSlots> = {
  DevicePicker,
  DeviceChip,
  RemotePlaybackStrip: RemotePlaybackBanner,
  TrackRow: QueueTrackRow,
  FollowArtistButton,
  addToPlaylistItem: (track) => addToPlaylistItem(() => [track], useLibraryStore.getState().playlists),
};
