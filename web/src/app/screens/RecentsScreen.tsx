import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function RecentsScreen() {
  return <ScreenPlaceholder screen="RecentsScreen" />;
}
