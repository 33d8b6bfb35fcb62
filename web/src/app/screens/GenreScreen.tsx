import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function GenreScreen() {
  return <ScreenPlaceholder screen="GenreScreen" />;
}
