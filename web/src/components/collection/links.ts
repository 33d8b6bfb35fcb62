// What the collection pieces take from the offline downloads and the radio:
// the download state and item of a song, offline mode, and starting a radio.
// Until those are connected (`connectCollectionLinks`), nothing is downloaded,
// offline mode is off and there is no download item.

import type { Track } from "../../api/contracts";
import type { RadioSeedType } from "../../api/contracts";
import type { MenuItem } from "../context-menu";

/** "none" without a download entry; "done" when downloaded; else queued, downloading or failed. */
export type DownloadMark = "none" | "done" | (string & {});

export interface CollectionLinks {
  useTrackDownloadState: (trackId: string) => DownloadMark;
  useOfflineMode: () => boolean;
  downloadMenuItem: ((track: Track, options: { disabled?: boolean }) => MenuItem) | null;
  startRadio: (seedType: RadioSeedType, seedId: string) => unknown;
}

const none: CollectionLinks = {
  useTrackDownloadState: () => "none",
  useOfflineMode: () => false,
  downloadMenuItem: null,
  startRadio: () => undefined,
};

export const collectionLinks: CollectionLinks = { ...none };

/** Connects the offline downloads and the radio (once, before the first render). */
export function connectCollectionLinks(given: Partial<CollectionLinks>): void {
  Object.assign(collectionLinks, given);
}
