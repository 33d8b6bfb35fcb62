import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function QueueScreen() {
  return <ScreenPlaceholder screen="QueueScreen" />;
}
