// The artist menu: follow, pin, radio and link; a right click (or, with the
// trigger "click", a click) on the wrapped children opens it.

import { useRef, useState, type MouseEvent, type ReactNode } from "react";
import { entityPath, shortId } from "../../api/ids";
import { ContextMenu } from "../../components/ContextMenu";
import { useContextMenu, type MenuItem } from "../../components/context-menu";
import { copyServiceLink } from "./track-menu";
import { collectionLinks } from "./links";
import { useUIStore } from "../../components/ui-store";
import { ARTIST_PREFIX, togglePinArtistAction, toggleFollowArtistAction, useLibraryStore } from "../library";

export const FOLLOW_FAILED = "Failed to update follow status.";
export const PIN_FAILED = "Failed to update pin status.";

export interface ArtistContextMenuProps {
  artistId: string;
  artistName: string;
  imageUrl: string | null;
  isPinned?: boolean;
  trigger?: "contextmenu" | "click";
  children: ReactNode;
}

/** The store artist that stands for the given one: same id without prefix, or same trimmed name (any case). */
export function findStoreArtist(artistId: string, artistName: string) {
  const id = shortId(artistId);
  const name = artistName.trim().toLowerCase();
  return useLibraryStore.getState().artists.find((a) => shortId(a.id) === id || a.name.trim().toLowerCase() === name);
}

function withOrder(transform: (order: string[]) => string[]): void {
  const { sidebarOrder, setSidebarOrder } = useLibraryStore.getState();
  if (sidebarOrder) setSidebarOrder(transform(sidebarOrder));
}

export function ArtistContextMenu({ artistId, artistName, imageUrl, isPinned = false, trigger = "contextmenu", children }: ArtistContextMenuProps) {
  const menu = useContextMenu();
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const id = shortId(artistId);
  const orderId = ARTIST_PREFIX + id;

  const run = async (work: () => Promise<void>) => {
    running.current = true;
    setBusy(true);
    try {
      await work();
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  const toggleFollow = () =>
    run(async () => {
      const store = useLibraryStore.getState();
      const existing = findStoreArtist(artistId, artistName);
      const following = existing !== undefined;
      if (existing) {
        store.removeArtist(existing.id);
        withOrder((order) => order.filter((entry) => entry !== ARTIST_PREFIX + existing.id && entry !== orderId));
      } else {
        store.addArtist({ id, name: artistName, imageUrl: imageUrl ?? "", isPinned: false });
        withOrder((order) => [orderId, ...order.filter((entry) => entry !== orderId)]);
      }
      const result = await toggleFollowArtistAction({ artistId: id, artistName, imageUrl: imageUrl ?? "", isFollowing: following });
      if (result.ok) return;
      useUIStore.getState().showError(FOLLOW_FAILED);
      const now = useLibraryStore.getState();
      if (existing) {
        now.addArtist(existing);
        withOrder((order) => [ARTIST_PREFIX + existing.id, ...order]);
      } else {
        now.removeArtist(id);
        withOrder((order) => order.filter((entry) => entry !== orderId));
      }
    });

  const togglePin = (pinned: boolean) =>
    run(async () => {
      const existing = findStoreArtist(artistId, artistName);
      if (existing) useLibraryStore.getState().updateArtist(existing.id, { isPinned: !pinned });
      const result = await togglePinArtistAction({ artistId: existing?.id ?? id, isPinned: !pinned });
      if (result.ok) return;
      useUIStore.getState().showError(PIN_FAILED);
      if (existing) useLibraryStore.getState().updateArtist(existing.id, { isPinned: pinned });
    });

  const items = (): MenuItem[] => {
    const existing = findStoreArtist(artistId, artistName);
    const pinned = existing ? existing.isPinned : isPinned;
    const disabled = running.current || busy;
    return [
      { id: "follow", label: existing ? "Unfollow" : "Follow", disabled, onSelect: () => void toggleFollow() },
      { id: "pin", label: pinned ? "Unpin artist" : "Pin artist", disabled, onSelect: () => void togglePin(pinned) },
      { id: "radio", label: "Go to artist radio", onSelect: () => void collectionLinks.startRadio("artist", id) },
      { id: "copy", label: "Copy link to artist", onSelect: () => void copyServiceLink(entityPath("artist", id)) },
    ];
  };

  const open = (event: MouseEvent) => menu.open(event, items());
  return (
    <>
      {/* eslint-disable-next-line jsx-a11y/click-events-have-key-events -- a box without layout around interactive children: it catches their clicks and context menus, their own keys open the menu */}
      <div
        className="contents"
        onContextMenu={open}
        onClick={trigger === "click" ? open : undefined}
      >
        {children}
      </div>
      <ContextMenu state={menu.state} onClose={menu.close} />
    </>
  );
}
