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

export interface SidebarSizes {
  defaultSize: number | string;
  minSize: number | string;
  maxSize: number | string;
  keepPixels: boolean;
}

/** Panel sizes of each mode (pixels as numbers, shares as "%" texts). */
export const SIDEBAR_SIZES: Record<SidebarMode, SidebarSizes> = {
  collapsed: { defaultSize: 72, minSize: 72, maxSize: 72, keepPixels: true },
  expanded: { defaultSize: "62%", minSize: "45%", maxSize: "75%", keepPixels: false },
  open: { defaultSize: "22%", minSize: 280, maxSize: "30%", keepPixels: false },
};

// Where a mode's maximum share is narrower than its minimum in pixels, the minimum is the maximum too.
const FLOORED = Object.fromEntries(
  Object.entries(SIDEBAR_SIZES).map(([mode, sizes]) => [mode, { ...sizes, maxSize: sizes.minSize }]),
) as Record<SidebarMode, SidebarSizes>;

/**
 * A mode's sizes in a panel group `groupWidth` pixels wide. A minimum in pixels is what keeps the
 * column's content usable, while a maximum share only bounds how wide it can be dragged: where that
 * share is narrower than the minimum (a small window with a side panel open), the minimum wins.
 * Either way one of two fixed objects per mode, so equal sizes compare equal.
 */
export function sidebarSizes(mode: SidebarMode, groupWidth: number): SidebarSizes {
  const sizes = SIDEBAR_SIZES[mode];
  const { minSize, maxSize } = sizes;
  if (typeof minSize !== "number" || typeof maxSize !== "string") return sizes;
  return (parseFloat(maxSize) / 100) * groupWidth < minSize ? FLOORED[mode] : sizes;
}
