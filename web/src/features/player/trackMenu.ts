// The "More options" menu of a track in the player's views: play it now, add
// it to a playlist or the queue, go to its artist or album, copy its link.

import { useCallback } from "react";
import { useNavigate } from "react-router";
import type { Track } from "../../api/contracts";
import { serviceUrl } from "../../api/images";
import type { MenuItem } from "../../components/context-menu";
import { useUIStore } from "../../components/ui-store";
import { usePlayerLinks } from "./links";
import { playerStore } from "./playerStore";
import { shortTrackId } from "./trackIds";

export const LINK_COPIED = "Link copied to clipboard";

export interface TrackMenuOptions {
  /** Offer "Add to queue" (the Now Playing View and the full-screen player do). */
  addToQueue?: boolean;
}

/** A pointer event at the lower left corner of `element`, to open a menu below a button. */
export function belowElement(element: Element): MouseEvent {
  const box = element.getBoundingClientRect();
  return new MouseEvent("contextmenu", { clientX: box.left, clientY: box.bottom });
}

/** Copies the service's page of the track; the toast tells when it worked. */
export async function copyTrackLink(track: Track): Promise<void> {
  const id = shortTrackId(track.id);
  if (id === "") return;
  try {
    await navigator.clipboard.writeText(serviceUrl(`/track/${encodeURIComponent(id)}`));
    useUIStore.getState().showToast(LINK_COPIED);
  } catch {
    // The clipboard refused; nothing was copied, so nothing is announced.
  }
}

/** Builds a track's menu items. */
export function useTrackMenu(): (track: Track, options?: TrackMenuOptions) => MenuItem[] {
  const navigate = useNavigate();
  const { addToPlaylistItem } = usePlayerLinks();
  return useCallback(
    (track, options = {}) => {
      const artists = track.artists.filter((artist) => shortTrackId(artist.id) !== "");
      const goToArtist = (artistId: string) => navigate(`/artist/${encodeURIComponent(shortTrackId(artistId))}`);
      const albumId = track.albumId ? shortTrackId(track.albumId) : "";
      const items: MenuItem[] = [
        { id: "play-now", label: "Play now", onSelect: () => playerStore.getState().playNow(track) },
        addToPlaylistItem ? addToPlaylistItem(track) : { id: "add-to-playlist", label: "Add to playlist", disabled: true },
      ];
      if (options.addToQueue) {
        items.push({ id: "add-to-queue", label: "Add to queue", onSelect: () => playerStore.getState().addToQueue(track) });
      }
      items.push(
        artists.length > 1
          ? {
              id: "go-to-artist",
              label: "Go to artist",
              subItems: artists.map((artist) => ({
                id: `artist-${artist.id}`,
                label: artist.name,
                onSelect: () => goToArtist(artist.id),
              })),
            }
          : {
              id: "go-to-artist",
              label: "Go to artist",
              disabled: artists.length === 0,
              onSelect: () => artists[0] && goToArtist(artists[0].id),
            },
        {
          id: "go-to-album",
          label: "Go to album",
          disabled: albumId === "",
          onSelect: () => navigate(`/album/${encodeURIComponent(albumId)}`),
        },
        { id: "copy-link", label: "Copy link to song", onSelect: () => void copyTrackLink(track) },
      );
      return items;
    },
    [navigate, addToPlaylistItem],
  );
}
