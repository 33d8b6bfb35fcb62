// Blend: the actions and rules of shared playlists built from the members'
// listening. The screens are loaded on their own (app/screens/BlendScreens.tsx).

export {
  blendInviteLink,
  createBlendAction,
  joinBlendAction,
  lookupBlendInvite,
  removeBlendAction,
  resolveBlendPlaylistAction,
} from "./actions";
export type { BlendActionResult } from "./actions";
