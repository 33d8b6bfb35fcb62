// What the collection pieces take from the offline downloads and the radio:
// the download state and item of a song, offline mode, and starting a radio.
// The radio start is connected by `connectCollectionLinks`; until then the
// radio entries do nothing.

import type { RadioSeedType, Track } from "../../api/contracts";
import { downloadMenuItem, useOfflineMode, useTrackDownloadState } from "../offline";
import type { MenuItem } from "../../components/context-menu";

/** "none" without a download entry; "done" when downloaded; else queued, downloading or failed. */
export type DownloadMark = "none" | "done" | (string & {});

export interface CollectionLinks {
  useTrackDownloadState: (trackId: string) => DownloadMark;
  useOfflineMode: () => boolean;
  downloadMenuItem: ((track: Track, options: { disabled?: boolean }) => MenuItem) | null;
  startRadio: (seedType: RadioSeedType, seedId: string) => unknown;
}

export const collectionLinks: CollectionLinks = {
  useTrackDownloadState,
  useOfflineMode,
  downloadMenuItem,
  startRadio: () => undefined,
};

/** Connects the radio start (once, before the first render). */
export function connectCollectionLinks(given: Partial<CollectionLinks>): void {
  Object.assign(collectionLinks, given);
}

/** Starts the radio of a song, artist, album or playlist (through the connected radio start). */
export function collectionRadio(seedType: RadioSeedType, seedId: string): void {
  void collectionLinks.startRadio(seedType, seedId);
}
