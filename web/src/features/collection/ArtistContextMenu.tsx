// The artist menu: follow, pin, radio and link; a right click (or, with the
// trigger "click", a click) on the wrapped children opens it.

import { useRef, useState, type MouseEvent, type ReactNode } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { entityPath, shortId } from "../../api/ids";
import { ContextMenu } from "../../components/ContextMenu";
import { useContextMenu, type MenuItem } from "../../components/context-menu";
import { copyServiceLink } from "./track-menu";
import { collectionLinks } from "./links";
import { useUIStore } from "../../components/ui-store";
import { runChange } from "../../query/change";
import { artistPinChange, followArtistChange, useLibraryStore } from "../library";

export const FOLLOW_FAILED = "Failed to update follow status.";
export const PIN_FAILED = "Failed to update pin status.";

// The library (store and answer) changes at once; the artist's follow state is read anew after.
const followChange = followArtistChange(() => useUIStore.getState().showError(FOLLOW_FAILED));
const pinChange = artistPinChange(() => useUIStore.getState().showError(PIN_FAILED));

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

export function ArtistContextMenu({ artistId, artistName, imageUrl, isPinned = false, trigger = "contextmenu", children }: ArtistContextMenuProps) {
  const menu = useContextMenu();
  const client = useQueryClient();
  const running = useRef(false);
  const [busy, setBusy] = useState(false);
  const id = shortId(artistId);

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
      const isFollowing = findStoreArtist(artistId, artistName) !== undefined;
      await runChange(followChange, { artistId: id, artistName, imageUrl: imageUrl ?? "", isFollowing }, client);
    });

  const togglePin = (pinned: boolean) =>
    run(async () => {
      const existing = findStoreArtist(artistId, artistName);
      await runChange(pinChange, { artistId: existing?.id ?? id, isPinned: !pinned }, client);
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
