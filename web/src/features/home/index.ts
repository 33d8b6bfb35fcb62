// Home and Discover.

export { HomeScreen } from "./HomeScreen";
export { DiscoverScreen } from "./DiscoverScreen";
export { CatalogueShelf } from "./CatalogueShelf";
export { RecentlyPlayedGrid } from "./RecentlyPlayedGrid";
