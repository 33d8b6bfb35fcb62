import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function DiscoverScreen() {
  return <ScreenPlaceholder screen="DiscoverScreen" />;
}
