import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function PlaylistScreen() {
  return <ScreenPlaceholder screen="PlaylistScreen" />;
}
