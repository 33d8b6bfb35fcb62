export { AlbumScreen } from "./collection/AlbumPage";
