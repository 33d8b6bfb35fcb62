export { AlbumScreen } from "../../features/collection/AlbumPage";
