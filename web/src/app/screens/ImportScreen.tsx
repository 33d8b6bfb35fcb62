import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function ImportScreen() {
  return <ScreenPlaceholder screen="ImportScreen" />;
}
