// The entries of the library sidebar: which items show, in which order, and
// how each is named, linked and described.

import type { LibraryAlbum, LibraryArtist, LibraryFolder, LibraryPlaylist } from "../../api/contracts";
import { pathSegment, shortId } from "../../api/ids";
import type { DragWords } from "../../components/drag-announcements";
import { ARTIST_PREFIX, type LibraryData, type LibraryFilter, type LibrarySortMode } from "../library";

export { ARTIST_PREFIX };
export const LIKED_SONGS_ID = "liked-songs";

export type SidebarItem =
  | ({ type: "folder" } & LibraryFolder)
  | ({ type: "playlist"; isLikedSongs?: false } & LibraryPlaylist)
  | ({ type: "album"; isPinned?: false } & LibraryAlbum)
  | ({ type: "artist"; artistId: string } & LibraryArtist)
  | {
      type: "playlist";
      isLikedSongs: true;
      id: typeof LIKED_SONGS_ID;
      name: "Liked Songs";
      isOwned: true;
      artworkUrl: string;
      isPinned: true;
      trackCount: number;
    };

export interface SidebarView {
  kind: LibraryFilter;
  query: string;
  sort: LibrarySortMode;
}

/** The view settings of the library store, as the sidebar's entries read them. */
export function sidebarViewOf(state: { filter: LibraryFilter; searchQuery: string; sortMode: LibrarySortMode }): SidebarView {
  return { kind: state.filter, query: state.searchQuery, sort: state.sortMode };
}

export type SidebarSource = Pick<LibraryData, "playlists" | "folders" | "albums" | "artists" | "likedTracksCount" | "sidebarOrder">;

export function likedSongsItem(count: number): SidebarItem {
  return {
    type: "playlist",
    isLikedSongs: true,
    id: LIKED_SONGS_ID,
    name: "Liked Songs",
    isOwned: true,
    artworkUrl: "/liked-songs.png",
    isPinned: true,
    trackCount: count,
  };
}

export function isLikedSongs(item: SidebarItem): item is Extract<SidebarItem, { isLikedSongs: true }> {
  return item.type === "playlist" && item.isLikedSongs === true;
}

export function displayName(item: SidebarItem): string {
  return item.type === "album" ? item.title : item.name;
}

/** The route an entry opens. */
export function routeOf(item: SidebarItem): string {
  if (isLikedSongs(item)) return "/liked";
  if (item.type === "artist") return `/artist/${pathSegment(shortId(item.artistId))}`;
  return `/${item.type}/${pathSegment(item.id)}`;
}

/** The second line of an entry (without the pin mark). */
export function subtitleOf(item: SidebarItem): string {
  if (item.type === "playlist") {
    if (item.isLikedSongs) return `Playlist • ${item.trackCount} songs`;
    return typeof item.trackCount === "number"
      ? `Playlist • ${item.trackCount} ${item.trackCount === 1 ? "song" : "songs"}`
      : "Playlist";
  }
  return item.type === "folder" ? "Folder" : item.type === "album" ? "Album" : "Artist";
}

export function isPinned(item: SidebarItem): boolean {
  return item.isPinned === true;
}

const collator = new Intl.Collator(undefined, { sensitivity: "base" });

function artistItem(artist: LibraryArtist): SidebarItem {
  return { ...artist, type: "artist", id: ARTIST_PREFIX + artist.id, artistId: artist.id };
}

/** The sidebar's entries for a snapshot and the view settings. */
export function buildSidebarItems(source: SidebarSource, view: SidebarView): SidebarItem[] {
  const q = view.query.trim().toLowerCase();
  const searching = q !== "";
  const includes = (kind: "playlists" | "albums" | "artists") => view.kind === "all" || view.kind === kind;
  const inFolder = new Set(source.folders.flatMap((folder) => folder.playlistIds));

  let candidates: SidebarItem[] = [];
  if (includes("playlists") && !searching) {
    candidates.push(...source.folders.map((folder): SidebarItem => ({ ...folder, type: "folder" })));
  }
  if (includes("playlists")) {
    for (const playlist of source.playlists) {
      if (!searching && inFolder.has(playlist.id)) continue;
      candidates.push({ ...playlist, type: "playlist" });
    }
  }
  if (includes("albums")) candidates.push(...source.albums.map((album): SidebarItem => ({ ...album, type: "album" })));
  if (includes("artists")) candidates.push(...source.artists.map(artistItem));

  if (searching) candidates = candidates.filter((item) => displayName(item).toLowerCase().includes(q));

  if (view.sort === "alpha") {
    candidates = [...candidates].sort((a, b) => collator.compare(displayName(a), displayName(b)));
  } else if (view.sort === "custom" && source.sidebarOrder && source.sidebarOrder.length > 0) {
    const position = new Map(source.sidebarOrder.map((id, index) => [id, index] as const));
    const rank = (item: SidebarItem) => position.get(item.id) ?? Number.POSITIVE_INFINITY;
    candidates = candidates
      .map((item, index) => ({ item, index }))
      .sort((a, b) => rank(a.item) - rank(b.item) || a.index - b.index)
      .map(({ item }) => item);
  }

  const pinned = candidates.filter(isPinned);
  const rest = candidates.filter((item) => !isPinned(item));
  const items = [...pinned, ...rest];
  if ((view.kind === "all" || view.kind === "playlists") && (!searching || "liked songs".includes(q))) {
    items.unshift(likedSongsItem(source.likedTracksCount));
  }
  return items;
}

/** Whether entries can be reordered by dragging: custom order, no search text. */
export function isReorderable(view: Pick<SidebarView, "sort" | "query">): boolean {
  return view.sort === "custom" && view.query.trim() === "";
}

/** Whether an entry can be picked up. */
export function isDraggable(item: SidebarItem): boolean {
  return !isPinned(item) && !isLikedSongs(item);
}

export type DropOutcome =
  | { kind: "move"; playlistId: string; folderId: string }
  | { kind: "reorder"; order: string[] }
  | null;

/** What dropping entry `activeId` onto entry `overId` does. */
export function decideDrop(items: readonly SidebarItem[], activeId: string, overId: string | null, reorderable: boolean): DropOutcome {
  if (overId === null || overId === activeId) return null;
  const active = items.find((item) => item.id === activeId);
  const over = items.find((item) => item.id === overId);
  if (!active || !over) return null;
  if (active.type === "playlist" && !isLikedSongs(active) && over.type === "folder") {
    return { kind: "move", playlistId: active.id, folderId: over.id };
  }
  if (!reorderable) return null;
  const sortable = items.filter(isDraggable);
  const from = sortable.findIndex((item) => item.id === activeId);
  const to = sortable.findIndex((item) => item.id === overId);
  if (from < 0 || to < 0) return null;
  const moved = [...sortable];
  const [entry] = moved.splice(from, 1);
  moved.splice(to, 0, entry!);
  return { kind: "reorder", order: moved.map((item) => item.id) };
}

/**
 * How a drag in the list is told: entries by their names; in a reorderable
 * list, positions among the entries that can be moved; a playlist dropped on a
 * folder goes into that folder.
 */
export function sidebarDragWords(items: readonly SidebarItem[], reorderable: boolean): DragWords {
  const find = (id: string) => items.find((item) => item.id === id);
  const sortable = reorderable ? items.filter(isDraggable) : [];
  return {
    nameOf: (id) => {
      const item = find(id);
      return item ? displayName(item) : "this entry";
    },
    placeOf: (id) => {
      const index = sortable.findIndex((item) => item.id === id);
      return index < 0 ? null : { position: index + 1, of: sortable.length };
    },
    dropPlace: (activeId, overId) => {
      const outcome = decideDrop(items, activeId, overId, reorderable);
      if (outcome === null) return null;
      if (outcome.kind === "move") return { into: `the folder ${displayName(find(outcome.folderId)!)}` };
      return { position: outcome.order.indexOf(activeId) + 1, of: outcome.order.length };
    },
  };
}
