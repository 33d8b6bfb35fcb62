export { BlendScreen } from "../../features/blend/BlendScreen";
export { BlendInviteScreen } from "../../features/blend/BlendInviteScreen";
