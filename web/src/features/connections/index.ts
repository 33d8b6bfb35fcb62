// Connections to outside accounts: the proof key, the browser round trip of
// Discord and Spotify, and the Discord card of the account screen.

export { DiscordCard, type DiscordCardProps, type DiscordFlash } from "./DiscordCard";
export { connectDiscord, connectSpotify, runConnection, type ConnectionOutcome } from "./flows";
export { connectionFailure, failureReason } from "./messages";
export { codeChallengeFor, createCodeVerifier } from "./proof-key";
