// What other features use of the player: the page's store and its records.

export { playerStore, usePlayerStore } from "./playerStore";
export { playLoggedStore } from "./playReports";
export type { PlaybackContext, PlaybackContextType, PlayerState, QueueItem, QueueSource } from "./store";
