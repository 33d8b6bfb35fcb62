import { ScreenPlaceholder } from "../../../app/ScreenPlaceholder";

export function CapsuleScreen() {
  return <ScreenPlaceholder screen="CapsuleScreen" />;
}

export function CapsuleTimeListenedScreen() {
  return <ScreenPlaceholder screen="CapsuleTimeListenedScreen" />;
}

export function CapsuleArtistsScreen() {
  return <ScreenPlaceholder screen="CapsuleArtistsScreen" />;
}

export function CapsuleTracksScreen() {
  return <ScreenPlaceholder screen="CapsuleTracksScreen" />;
}
