import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function FriendsScreen() {
  return <ScreenPlaceholder screen="FriendsScreen" />;
}
