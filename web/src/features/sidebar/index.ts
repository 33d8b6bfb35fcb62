// The library sidebar and the artist menu that the artist page reuses.

export { LibrarySidebar } from "./LibrarySidebar";
export { ArtistContextMenu } from "./ArtistContextMenu";
export { buildSidebarItems, type SidebarItem } from "./items";
