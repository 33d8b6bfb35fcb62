import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function TrackScreen() {
  return <ScreenPlaceholder screen="TrackScreen" />;
}
