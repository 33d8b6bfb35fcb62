// Jam: the room channel and the component that binds it to the player.

export { createJamChannel, estimateClockOffset, jamBackoffMs } from "./channel";
export type { JamChannel, JamPhase, RoomErrorCode } from "./channel";
export { JamSync, connectRoom } from "./JamSync";
export type { JamSyncPlayer, JamSyncProps } from "./JamSync";
