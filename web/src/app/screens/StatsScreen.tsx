import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function StatsScreen() {
  return <ScreenPlaceholder screen="StatsScreen" />;
}
