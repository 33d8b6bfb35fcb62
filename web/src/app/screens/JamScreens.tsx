import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function JamScreen() {
  return <ScreenPlaceholder screen="JamScreen" />;
}

export function JamInviteScreen() {
  return <ScreenPlaceholder screen="JamInviteScreen" />;
}
