// Home (the page of the main script); Discover is loaded on demand from its own module.

export { HomeScreen } from "./HomeScreen";
export { CatalogueShelf } from "./CatalogueShelf";
export { RecentlyPlayedGrid } from "./RecentlyPlayedGrid";
