export { FolderScreen, LibraryScreen } from "./collection/LibraryPage";
