export { ArtistScreen } from "./collection/ArtistPage";
