// The library sidebar.

export { LibrarySidebar } from "./LibrarySidebar";
export { buildSidebarItems, type SidebarItem } from "./items";
