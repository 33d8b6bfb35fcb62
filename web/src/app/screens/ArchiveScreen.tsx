import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function ArchiveScreen() {
  return <ScreenPlaceholder screen="ArchiveScreen" />;
}
