// Jam: the room channel, the component that binds it to the player, the
// banner of the frame and the room actions. The screens are loaded on their
// own (app/screens/JamScreens.tsx) so that they stay out of the first chunk.

export { createJamChannel, estimateClockOffset, jamBackoffMs } from "./channel";
export type { JamChannel, JamPhase, RoomErrorCode } from "./channel";
export { JamSync, connectRoom } from "./JamSync";
export type { JamSyncPlayer, JamSyncProps } from "./JamSync";
export { JamBanner } from "./JamBanner";
export { jamBannerData, type JamBannerData } from "./banner";
export {
  cleanJoinCodeInput,
  endJamRoom,
  isJoinCode,
  joinJamRoom,
  leaveJamRoom,
  lookupJamInvite,
  normaliseJoinCode,
  removeJamMember,
  setJamPermissions,
  startJamRoom,
} from "./actions";
export type { JamActionResult } from "./actions";
