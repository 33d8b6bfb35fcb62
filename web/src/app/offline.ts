// Joins the offline downloads to the player: the player plays local copies
// (and only those in Offline Mode) through the download manager, and the
// offline backup follows the player's queue.

import { offlinePlayback, startOfflineDownloads } from "../features/offline";
import { installOfflineAccess } from "../features/player/offline";
import { playerStore } from "../features/player/playerStore";

/** Run by the signed-in layout when it mounts; answers the function that stops it. */
export function startOffline(): () => void {
  installOfflineAccess(offlinePlayback);
  return startOfflineDownloads({ player: playerStore });
}
