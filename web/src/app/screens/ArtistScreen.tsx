import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function ArtistScreen() {
  return <ScreenPlaceholder screen="ArtistScreen" />;
}
