// The library as code outside components reads it at once (a mirror of the
// ["library"] query entry, see read-cache) and the sidebar's view settings.
// In memory only: everything starts empty on each page load and nothing is
// persisted.

import { create } from "zustand";
import type {
  LibraryAlbum,
  LibraryArtist,
  LibraryFolder,
  LibraryPlaylist,
  LibrarySnapshot,
} from "../../api/contracts";

export type LibraryFilter = "all" | "playlists" | "artists" | "albums";
export type LibrarySortMode = "custom" | "recents" | "alpha";
export type LibraryViewMode = "list" | "compact" | "grid";

export interface LibraryData {
  playlists: LibraryPlaylist[];
  folders: LibraryFolder[];
  albums: LibraryAlbum[];
  artists: LibraryArtist[];
  likedTracksCount: number;
  sidebarOrder: string[] | null;
}

export interface LibraryState extends LibraryData {
  isCollapsed: boolean;
  isExpanded: boolean;
  filter: LibraryFilter;
  sortMode: LibrarySortMode;
  viewMode: LibraryViewMode;
  searchQuery: string;
  setCollapsed: (collapsed: boolean) => void;
  setExpanded: (expanded: boolean) => void;
  /** Collapses an open sidebar, opens a collapsed one (the shortcut). */
  toggleCollapsed: () => void;
  setFilter: (filter: LibraryFilter) => void;
  setSortMode: (mode: LibrarySortMode) => void;
  setViewMode: (mode: LibraryViewMode) => void;
  setSearchQuery: (query: string) => void;
  setSnapshot: (snapshot: LibrarySnapshot) => void;
  addPlaylist: (playlist: LibraryPlaylist) => void;
  removePlaylist: (id: string) => void;
  updatePlaylist: (id: string, changes: Partial<LibraryPlaylist>) => void;
  setSidebarOrder: (order: string[] | null) => void;
  addArtist: (artist: LibraryArtist) => void;
  removeArtist: (id: string) => void;
  updateArtist: (id: string, changes: Partial<LibraryArtist>) => void;
}

export function emptyLibraryData(): LibraryData {
  return { playlists: [], folders: [], albums: [], artists: [], likedTracksCount: 0, sidebarOrder: null };
}

export const INITIAL_VIEW = {
  isCollapsed: false,
  isExpanded: false,
  filter: "all" as LibraryFilter,
  sortMode: "custom" as LibrarySortMode,
  viewMode: "list" as LibraryViewMode,
  searchQuery: "",
};

export const useLibraryStore = create<LibraryState>()((set, get) => ({
  ...INITIAL_VIEW,
  ...emptyLibraryData(),
  // The two size states never both hold: setting one clears the other; clearing one leaves the other.
  setCollapsed: (collapsed) => set(collapsed ? { isCollapsed: true, isExpanded: false } : { isCollapsed: false }),
  setExpanded: (expanded) => set(expanded ? { isExpanded: true, isCollapsed: false } : { isExpanded: false }),
  toggleCollapsed: () => get().setCollapsed(!get().isCollapsed),
  setFilter: (filter) => set({ filter }),
  setSortMode: (sortMode) => set({ sortMode }),
  setViewMode: (viewMode) => set({ viewMode }),
  setSearchQuery: (searchQuery) => set({ searchQuery }),
  setSnapshot: (snapshot) =>
    set({
      playlists: snapshot.playlists,
      folders: snapshot.folders,
      albums: snapshot.albums,
      artists: snapshot.artists,
      likedTracksCount: snapshot.likedTracksCount,
      sidebarOrder: snapshot.sidebarOrder,
    }),
  addPlaylist: (playlist) => set((s) => ({ playlists: [playlist, ...s.playlists] })),
  removePlaylist: (id) => set((s) => ({ playlists: s.playlists.filter((p) => p.id !== id) })),
  updatePlaylist: (id, changes) =>
    set((s) => ({ playlists: s.playlists.map((p) => (p.id === id ? { ...p, ...changes } : p)) })),
  setSidebarOrder: (sidebarOrder) => set({ sidebarOrder }),
  addArtist: (artist) => set((s) => ({ artists: [artist, ...s.artists] })),
  removeArtist: (id) => set((s) => ({ artists: s.artists.filter((a) => a.id !== id) })),
  updateArtist: (id, changes) =>
    set((s) => ({ artists: s.artists.map((a) => (a.id === id ? { ...a, ...changes } : a)) })),
}));
