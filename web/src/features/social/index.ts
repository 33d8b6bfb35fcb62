// Social: what this user plays, reported to the service for friends.

export { clearNowPlayingReport, createNowPlayingReporter, startNowPlayingReports } from "./nowPlayingReporter";
export type { NowPlayingReport, NowPlayingReporter } from "./nowPlayingReporter";
export { blockUserChange, followUserChange, INVALID_REQUEST, setBlockedAction, SOCIAL_REASONS, toggleFollowAction } from "./actions";
export type { BlockResult, FollowResult } from "./actions";
// The screens (FriendsScreen, ProfileScreen and their parts) are not exported here: this index is
// loaded with the frame, and the screens load lazily from their own modules (see app/screens).
