export { JamScreen } from "../../features/jam/JamScreen";
export { JamInviteScreen } from "../../features/jam/JamInviteScreen";
