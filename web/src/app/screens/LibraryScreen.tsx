import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function LibraryScreen() {
  return <ScreenPlaceholder screen="LibraryScreen" />;
}

export function FolderScreen() {
  return <ScreenPlaceholder screen="FolderScreen" />;
}
