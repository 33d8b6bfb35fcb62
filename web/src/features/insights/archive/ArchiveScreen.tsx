import { ScreenPlaceholder } from "../../../app/ScreenPlaceholder";

export function ArchiveScreen() {
  return <ScreenPlaceholder screen="ArchiveScreen" />;
}
