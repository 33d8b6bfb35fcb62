// One entry of the library sidebar: artwork, name and subtitle, drag handle,
// context menu and the dialogs the menu opens.

import { useId, useState, type CSSProperties, type MouseEvent, type Ref } from "react";
import { useSortable } from "@dnd-kit/sortable";
import { useLocation, useNavigate } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { Disc3, Folder, Pin, User } from "lucide-react";
import type { LibraryPlaylist } from "../../api/contracts";
import { entityPath, shortId } from "../../api/ids";
import { resolveArtworkUrl } from "../../api/images";
import { ContextMenu } from "../../components/ContextMenu";
import { useContextMenu, type MenuItem } from "../../components/context-menu";
import { addToPlaylistItem, CollectionArtwork, copyServiceLink } from "../collection";
import { useUIStore } from "../../components/ui-store";
import { playlistQuery } from "../../query/queries";
import {
  flipPlaylistVisibility,
  getAlbumTracksAction,
  getLikedTracksAction,
  getPlaylistTracksForQueueAction,
  movePlaylistToFolder,
  removePlaylistFromFolder,
  setFolderPinned,
  setPlaylistPinned,
  setPlaylistTasteExcluded,
  removeSavedPlaylist,
  toggleAlbumSaved,
  useLibraryStore,
  CreateFolderDialog,
  DeletePlaylistDialog,
  EditPlaylistDialog,
} from "../library";
import type { LibraryViewMode } from "../library";
import { playerStore } from "../player";
import { ArtistContextMenu } from "../collection";
import { DeleteFolderDialog, RenameFolderDialog } from "./dialogs";
import { displayName, isDraggable, isLikedSongs, isPinned, routeOf, subtitleOf, type SidebarItem } from "./items";

// The click that ends a pointer drag is no press on the entry it lands on:
// a click far from where the pointer went down opens nothing.
let pressedAt = { x: 0, y: 0 };
const DRAG_DISTANCE_PX = 5;

type OpenDialog = "edit" | "delete" | "folder" | "renameFolder" | "deleteFolder" | null;

const toast = (message: string) => useUIStore.getState().showToast(message);

function Artwork({ item, large }: { item: SidebarItem; large: boolean }) {
  const size = large ? "w-full aspect-square" : "size-12";
  if (isLikedSongs(item)) {
    return <img src="/liked-songs.png" alt="" className={`shrink-0 rounded object-cover ${size}`} />;
  }
  if (item.type === "playlist") {
    return <CollectionArtwork artworkUrl={item.artworkUrl} first4Artworks={item.first4Artworks} size={large ? 300 : 96} className={`shrink-0 ${size}`} />;
  }
  const image = item.type === "album" ? item.artworkUrl : item.type === "artist" ? item.imageUrl : null;
  const round = item.type === "artist" ? "rounded-full" : "rounded";
  if (image) return <img src={resolveArtworkUrl(image, large ? 300 : 96)} alt="" className={`shrink-0 object-cover ${round} ${size}`} />;
  const Icon = item.type === "folder" ? Folder : item.type === "album" ? Disc3 : User;
  return (
    <span className={`flex shrink-0 items-center justify-center bg-highlight ${round} ${size}`}>
      <Icon aria-hidden className="size-5 text-fg-muted" />
    </span>
  );
}

export interface LibrarySidebarItemProps {
  item: SidebarItem;
  isCollapsed: boolean;
  viewMode: LibraryViewMode;
  /** Grid cards (the grid view, or the expanded column). */
  asCard: boolean;
  /** Where the entry stands in a windowed list. */
  placement?: CSSProperties;
  itemRef?: Ref<HTMLLIElement>;
  /** 0 for the list's one Tab stop, -1 for the other entries (the arrow keys reach them). */
  tabIndex?: 0 | -1;
}

export function LibrarySidebarItem({ item, isCollapsed, viewMode, asCard, placement, itemRef, tabIndex = 0 }: LibrarySidebarItemProps) {
  const location = useLocation();
  const navigate = useNavigate();
  const menu = useContextMenu();
  const [dialog, setDialog] = useState<OpenDialog>(null);
  const draggable = isDraggable(item);
  const { setNodeRef, attributes, listeners, transform, transition, isDragging, isOver } = useSortable({
    id: item.id,
    disabled: { draggable: !draggable, droppable: false },
  });
  const route = routeOf(item);
  const current = location.pathname === route;
  const name = displayName(item);
  // With its subtitle on show, the entry is named by what it shows (title, subtitle, then the pin
  // mark); the label alone names it where no text is shown (the collapsed column).
  const textId = useId();
  const showsSubtitle = !isCollapsed && viewMode !== "compact";
  const showsPin = isPinned(item) && item.type !== "album";
  const labelledBy = showsSubtitle ? [`${textId}-title`, `${textId}-subtitle`, ...(showsPin ? [`${textId}-pin`] : [])].join(" ") : undefined;

  const style: CSSProperties = {
    transform: transform ? `translate3d(${transform.x}px, ${transform.y}px, 0)` : undefined,
    transition,
    opacity: isDragging ? 0.5 : 1,
  };

  const items = (): MenuItem[] => menuOf(item, setDialog);
  const open = () => void navigate(route);

  const body = (
    <div
      ref={setNodeRef}
      style={style}
      {...attributes}
      role="button"
      tabIndex={tabIndex}
      {...(draggable ? listeners : {})}
      data-testid="sidebar-item"
      data-route={route}
      data-item-id={item.id}
      data-over={isOver && !isDragging ? "true" : undefined}
      aria-roledescription={draggable ? "draggable entry" : "entry"}
      aria-label={name}
      aria-labelledby={labelledBy}
      // The pointer drag is ours: no native drag of the link or its picture.
      onDragStart={(event) => event.preventDefault()}
      onPointerDownCapture={(event) => {
        pressedAt = { x: event.clientX, y: event.clientY };
      }}
      onClick={(event) => {
        const moved = Math.hypot(event.clientX - pressedAt.x, event.clientY - pressedAt.y);
        if (event.detail > 0 && moved > DRAG_DISTANCE_PX) return;
        open();
      }}
      onKeyDown={(event) => {
        if (event.key === "Enter") open();
        else if (draggable) listeners?.onKeyDown?.(event);
      }}
      onContextMenu={item.type === "artist" ? undefined : (event: MouseEvent) => menu.open(event, items())}
      className={`select-none rounded-md focus-ring-inset [-webkit-user-drag:none] [&_a]:[-webkit-user-drag:none] [&_img]:[-webkit-user-drag:none] ${current ? "bg-ink/10" : "hover:bg-ink/5"} ${
        isOver && !isDragging ? "ring-2 ring-accent-bright" : ""
      }`}
    >
      <div
        title={isCollapsed ? name : undefined}
        className={`flex min-w-0 gap-3 p-2 ${asCard ? "flex-col" : "items-center"} ${isCollapsed ? "justify-center" : ""}`}
      >
        <Artwork item={item} large={asCard} />
        {!isCollapsed && (
          <span className="flex min-w-0 flex-col">
            <span id={`${textId}-title`} className={`truncate text-sm ${current ? "font-semibold text-accent-bright light:text-fg" : ""}`}>
              {name}
            </span>
            {/* Keeps the two lines apart in the entry's text as read out. */}
            {showsSubtitle && " "}
            {showsSubtitle && (
              <span className="flex items-center gap-1 truncate text-xs text-fg-muted">
                {showsPin && <Pin id={`${textId}-pin`} aria-label="Pinned" className="size-3 shrink-0 rotate-45 fill-accent-bright text-accent-bright" />}
                <span id={`${textId}-subtitle`} className="min-w-0 truncate">{subtitleOf(item)}</span>
              </span>
            )}
          </span>
        )}
      </div>
    </div>
  );

  return (
    <li ref={itemRef} style={placement}>
      {item.type === "artist" ? (
        <ArtistContextMenu artistId={item.artistId} artistName={item.name} imageUrl={item.imageUrl} isPinned={item.isPinned}>
          {body}
        </ArtistContextMenu>
      ) : (
        body
      )}
      <ContextMenu state={menu.state} onClose={menu.close} />
      {dialog === "folder" && <CreateFolderDialog isOpen onClose={() => setDialog(null)} />}
      {dialog === "renameFolder" && item.type === "folder" && (
        <RenameFolderDialog folderId={item.id} initialName={item.name} onClose={() => setDialog(null)} />
      )}
      {dialog === "deleteFolder" && item.type === "folder" && (
        <DeleteFolderDialog folderId={item.id} folderName={item.name} onClose={() => setDialog(null)} />
      )}
      {dialog === "delete" && item.type === "playlist" && (
        <DeletePlaylistDialog isOpen playlistId={item.id} playlistName={item.name} onClose={() => setDialog(null)} />
      )}
      {dialog === "edit" && item.type === "playlist" && !isLikedSongs(item) && (
        <EditDetailsDialog playlist={item} onClose={() => setDialog(null)} />
      )}
    </li>
  );
}

/**
 * "Edit details" starts from the playlist as the service has it now: the library's copy can be older
 * (a change made on another device refetches only the playlist's page), and saving it unchanged would
 * put the old name back. The dialog opens once that read is in; when it fails, the library's copy is used.
 */
function EditDetailsDialog({ playlist, onClose }: { playlist: LibraryPlaylist; onClose: () => void }) {
  const read = useQuery({ ...playlistQuery(playlist.id), refetchOnMount: "always" });
  if (!read.isFetchedAfterMount) return null;
  const current = (read.isSuccess ? read.data.detail : null) ?? playlist;
  return (
    <EditPlaylistDialog
      isOpen
      onClose={onClose}
      playlistId={playlist.id}
      initialName={current.name}
      initialDescription={current.description}
      artworkUrl={current.artworkUrl}
      first4Artworks={playlist.first4Artworks}
    />
  );
}

function menuOf(item: SidebarItem, setDialog: (dialog: OpenDialog) => void): MenuItem[] {
  if (item.type === "folder") {
    return [
      { id: "rename", label: "Rename folder", onSelect: () => setDialog("renameFolder") },
      {
        id: "pin",
        label: item.isPinned ? "Unpin folder" : "Pin folder",
        onSelect: () => void setFolderPinned(item.id, !item.isPinned),
      },
      { id: "delete", label: "Delete", destructive: true, onSelect: () => setDialog("deleteFolder") },
    ];
  }
  if (item.type === "album") {
    const albumId = shortId(item.id);
    const tracks = () => getAlbumTracksAction(albumId);
    return [
      {
        id: "remove",
        label: "Remove from library",
        onSelect: () => void toggleAlbumSaved({ id: item.id, title: item.title, artworkUrl: item.artworkUrl }),
      },
      {
        id: "queue",
        label: "Add to queue",
        onSelect: () =>
          void tracks().then((list) => {
            if (list.length === 0) return;
            playerStore.getState().enqueueTracks(list);
            toast(`Added ${list.length} tracks to queue`);
          }),
      },
      addToPlaylistItem(tracks, useLibraryStore.getState().playlists, {
        onAdded: (count, created) => toast(`Added ${count} tracks to ${created ? "new playlist" : "playlist"}`),
      }),
      { id: "copy", label: "Copy link to album", onSelect: () => void copyServiceLink(entityPath("album", item.id)) },
    ];
  }
  if (item.type !== "playlist") return [];
  if (item.isLikedSongs) {
    return [
      {
        id: "queue",
        label: "Add to queue",
        onSelect: () => void getLikedTracksAction().then((list) => list.length > 0 && playerStore.getState().enqueueTracks(list)),
      },
    ];
  }
  const folders = useLibraryStore.getState().folders;
  const folder = folders.find((f) => f.playlistIds.includes(item.id));
  const entries: MenuItem[] = [
    {
      id: "queue",
      label: "Add to queue",
      onSelect: () =>
        void getPlaylistTracksForQueueAction(item.id).then((list) => list.length > 0 && playerStore.getState().enqueueTracks(list)),
    },
    // A saved playlist of someone else leaves the library; only its owner edits or deletes a playlist
    // (the service refuses anyone else).
    ...(item.isOwned
      ? [
          { id: "edit", label: "Edit details", onSelect: () => setDialog("edit") },
          { id: "delete", label: "Delete", destructive: true, onSelect: () => setDialog("delete") },
        ]
      : [{ id: "remove", label: "Remove from library", onSelect: () => void removeSavedPlaylist(item.id) }]),
    {
      id: "taste",
      label: item.excludeFromTaste ? "Include in taste profile" : "Exclude from taste profile",
      onSelect: () => void setPlaylistTasteExcluded(item.id, !item.excludeFromTaste),
    },
  ];
  if (item.isOwned) {
    entries.push({
      id: "visibility",
      label: item.visibility === "public" ? "Make private" : "Make public",
      onSelect: () => void flipPlaylistVisibility(item.id, item.visibility),
    });
  }
  entries.push({
    id: "pin",
    label: item.isPinned ? "Unpin playlist" : "Pin playlist",
    onSelect: () => void setPlaylistPinned(item.id, !item.isPinned),
  });
  if (folder) {
    entries.push({ id: "unfolder", label: "Remove from folder", onSelect: () => void removePlaylistFromFolder(item.id, folder) });
  }
  entries.push({
    id: "move",
    label: "Move to folder",
    subItems: [
      ...folders.map((f) => ({ id: `folder-${f.id}`, label: f.name, onSelect: () => void movePlaylistToFolder(item.id, f) })),
      { id: "new-folder", label: "+ Create folder", onSelect: () => setDialog("folder") },
    ],
  });
  entries.push({ id: "sep", label: "", separator: true });
  entries.push({ id: "copy", label: "Copy link to playlist", onSelect: () => void copyServiceLink(entityPath("playlist", item.id)) });
  return entries;
}
