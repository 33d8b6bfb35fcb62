// Social: what this user plays, reported to the service for friends.

export { clearNowPlayingReport, createNowPlayingReporter, startNowPlayingReports } from "./nowPlayingReporter";
export type { NowPlayingReport, NowPlayingReporter } from "./nowPlayingReporter";
