import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function LikedScreen() {
  return <ScreenPlaceholder screen="LikedScreen" />;
}
