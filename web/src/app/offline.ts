// Joins the offline downloads to the player and the collection pieces: the
// player plays local copies (and only those in Offline Mode) through the
// download manager, song rows show download states and carry the download
// item, and the offline backup follows the player's queue.

import { connectCollectionLinks } from "../features/collection";
import {
  downloadMenuItem,
  offlinePlayback,
  startOfflineDownloads,
  useOfflineMode,
  useTrackDownloadState,
} from "../features/offline";
import { installOfflineAccess } from "../features/player/offline";
import { playerStore } from "../features/player/playerStore";

connectCollectionLinks({ useTrackDownloadState, useOfflineMode, downloadMenuItem });

/** Run by the signed-in layout when it mounts; answers the function that stops it. */
export function startOffline(): () => void {
  installOfflineAccess(offlinePlayback);
  return startOfflineDownloads({ player: playerStore });
}
