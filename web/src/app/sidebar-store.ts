// The library sidebar's mode: open (the default), collapsed or expanded. Not stored.

import { create } from "zustand";

export type SidebarMode = "open" | "collapsed" | "expanded";

export interface SidebarState {
  mode: SidebarMode;
  setCollapsed: (collapsed: boolean) => void;
  setExpanded: (expanded: boolean) => void;
  toggleCollapsed: () => void;
}

export const useSidebarStore = create<SidebarState>()((set, get) => ({
  mode: "open",
  setCollapsed: (collapsed) => set({ mode: collapsed ? "collapsed" : "open" }),
  setExpanded: (expanded) => set({ mode: expanded ? "expanded" : "open" }),
  toggleCollapsed: () => get().setCollapsed(get().mode !== "collapsed"),
}));

/** Panel sizes of each mode (pixels as numbers, shares as "%" texts). */
export const SIDEBAR_SIZES: Record<
  SidebarMode,
  { defaultSize: number | string; minSize: number | string; maxSize: number | string; keepPixels: boolean }
> = {
  collapsed: { defaultSize: 72, minSize: 72, maxSize: 72, keepPixels: true },
  expanded: { defaultSize: "62%", minSize: "45%", maxSize: "75%", keepPixels: false },
  open: { defaultSize: "22%", minSize: 280, maxSize: "30%", keepPixels: false },
};
