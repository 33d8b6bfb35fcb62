// Loaded lazily: the screen's own module, not the social index that the frame loads up front.
export { FriendsScreen } from "../../features/social/FriendsScreen";
