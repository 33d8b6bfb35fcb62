import { ScreenPlaceholder } from "../../../app/ScreenPlaceholder";

export function StatsScreen() {
  return <ScreenPlaceholder screen="StatsScreen" />;
}
