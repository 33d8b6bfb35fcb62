import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function DownloadsScreen() {
  return <ScreenPlaceholder screen="DownloadsScreen" />;
}
