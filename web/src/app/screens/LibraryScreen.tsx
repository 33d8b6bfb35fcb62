export { FolderScreen, LibraryScreen } from "../../features/collection/LibraryPage";
