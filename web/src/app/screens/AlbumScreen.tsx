import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function AlbumScreen() {
  return <ScreenPlaceholder screen="AlbumScreen" />;
}
