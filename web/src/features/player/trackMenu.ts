// Menu entries that the player's views offer for a track: play it now, add it
// to a playlist (the library's entry, through the frame) or the queue, go to
// its artist or album, copy its link.

import { useCallback, useEffect } from "react";
import { useNavigate } from "react-router";
import { shortId } from "../../api/endpoints";
import type { Track } from "../../api/contracts";
import { serviceUrl } from "../../api/images";
import type { MenuItem } from "../../components/context-menu";
import { useUIStore } from "../../components/ui-store";
import { copyToClipboard } from "../../lib/format";
import { playerStore } from "./playerStore";
import { usePlayerSlots } from "./slots";

/** The service's link to a track. */
export function trackLink(track: Track): string {
  return serviceUrl(`/track/${shortId(track.id)}`);
}

/** The frame's "Add to playlist" entry for a track, or null where the frame gives none. */
export function useAddToPlaylistItem(): (track: Track) => MenuItem | null {
  const { addToPlaylistItem } = usePlayerSlots();
  return useCallback((track: Track) => addToPlaylistItem?.(track) ?? null, [addToPlaylistItem]);
}

/** "Go to artist": the artist's page, a sub-menu when there are several, disabled without artists. */
export function goToArtistItem(track: Track, navigate: (path: string) => void): MenuItem {
  const artistPath = (id: string) => `/artist/${encodeURIComponent(shortId(id))}`;
  if (track.artists.length > 1) {
    return {
      id: "go-to-artist",
      label: "Go to artist",
      subItems: track.artists.map((artist) => ({
        id: `artist-${artist.id}`,
        label: artist.name,
        onSelect: () => navigate(artistPath(artist.id)),
      })),
    };
  }
  const first = track.artists[0];
  return {
    id: "go-to-artist",
    label: "Go to artist",
    disabled: first === undefined,
    onSelect: first ? () => navigate(artistPath(first.id)) : undefined,
  };
}

/** "Go to album", disabled without an album. */
export function goToAlbumItem(track: Track, navigate: (path: string) => void): MenuItem {
  const albumId = track.albumId;
  return {
    id: "go-to-album",
    label: "Go to album",
    disabled: !albumId,
    onSelect: albumId ? () => navigate(`/album/${encodeURIComponent(shortId(albumId))}`) : undefined,
  };
}

/** Copies the track's service link (the page's copy command when the clipboard refuses); answers whether it was copied. */
export function copyTrackLink(track: Track): Promise<boolean> {
  return copyToClipboard(trackLink(track));
}

/** A pointer position at the lower left corner of `element`, to open a menu below a button. */
export function belowElement(element: Element): MouseEvent {
  const box = element.getBoundingClientRect();
  return new MouseEvent("contextmenu", { clientX: box.left, clientY: box.bottom });
}

export const LINK_COPIED = "Link copied to clipboard";

/**
 * Closes a menu of the playing track once another track plays: its entries were built for the
 * track it was opened on, which the view no longer shows.
 */
export function useCloseWithTrack(trackId: string | null | undefined, close: () => void): void {
  useEffect(() => close(), [trackId, close]);
}

export interface TrackMenuOptions {
  /** Offer "Add to queue" (the Now Playing View does). */
  addToQueue?: boolean;
}

/**
 * The "More options" menu of a track in the queue panel and the Now Playing
 * View: "Play now", "Add to playlist", ("Add to queue"), "Go to artist",
 * "Go to album", "Copy link to song".
 */
export function useTrackMenu(): (track: Track, options?: TrackMenuOptions) => MenuItem[] {
  const navigate = useNavigate();
  const addToPlaylistItem = useAddToPlaylistItem();
  return useCallback(
    (track: Track, options: TrackMenuOptions = {}) => [
      { id: "play-now", label: "Play now", onSelect: () => playerStore.getState().playNow(track) },
      ...optional(addToPlaylistItem(track)),
      ...(options.addToQueue
        ? [{ id: "add-to-queue", label: "Add to queue", onSelect: () => playerStore.getState().addToQueue(track) }]
        : []),
      goToArtistItem(track, navigate),
      goToAlbumItem(track, navigate),
      {
        id: "copy-link",
        label: "Copy link to song",
        onSelect: () =>
          void copyTrackLink(track).then((copied) => {
            if (copied) useUIStore.getState().showToast(LINK_COPIED);
          }),
      },
    ],
    [navigate, addToPlaylistItem],
  );
}

function optional(item: MenuItem | null): MenuItem[] {
  return item === null ? [] : [item];
}
