// Loaded lazily: the screen's own module, not the social index that the frame loads up front.
export { ProfileScreen } from "../../features/social/ProfileScreen";
