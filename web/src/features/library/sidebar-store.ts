// The library sidebar's mode, read from the library store's two size states
// (open by default, collapsed or expanded; never both). Not stored.

import { useLibraryStore, type LibraryState } from "./store";

/** The sidebar order names an artist entry with this prefix before the artist's id. */
export const ARTIST_PREFIX = "artist:";

export type SidebarMode = "open" | "collapsed" | "expanded";

/** The one store of the sidebar's view state. */
export const useSidebarStore = useLibraryStore;

export function sidebarMode(state: Pick<LibraryState, "isCollapsed" | "isExpanded">): SidebarMode {
  if (state.isCollapsed) return "collapsed";
  return state.isExpanded ? "expanded" : "open";
}

/** Panel sizes of each mode (pixels as numbers, shares as "%" texts). */
export const SIDEBAR_SIZES: Record<
  SidebarMode,
  { defaultSize: number | string; minSize: number | string; maxSize: number | string; keepPixels: boolean }
> = {
  collapsed: { defaultSize: 72, minSize: 72, maxSize: 72, keepPixels: true },
  expanded: { defaultSize: "62%", minSize: "45%", maxSize: "75%", keepPixels: false },
  open: { defaultSize: "22%", minSize: 280, maxSize: "30%", keepPixels: false },
};
