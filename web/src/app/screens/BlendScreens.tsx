import { ScreenPlaceholder } from "../ScreenPlaceholder";

export function BlendScreen() {
  return <ScreenPlaceholder screen="BlendScreen" />;
}

export function BlendInviteScreen() {
  return <ScreenPlaceholder screen="BlendInviteScreen" />;
}
