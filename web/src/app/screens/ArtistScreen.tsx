export { ArtistScreen } from "../../features/collection/ArtistPage";
