// The offline downloads: the manager, its start-up wiring, and the pieces
// other screens place (the collection download button, the track menu item).

export { DownloadCollectionButton, collectionStatus } from "./DownloadCollectionButton";
export type { CollectionDownloadState, DownloadCollectionButtonProps } from "./DownloadCollectionButton";
export {
  downloadMenuItem,
  downloadMenuLabel,
  trackDownloadState,
  useDownloadMenuItem,
  useOfflineMode,
  useOfflineStore,
  useTrackDownloadState,
} from "./hooks";
export type { TrackDownloadState } from "./hooks";
export { downloadManager, offlinePlayback, startOfflineDownloads } from "./instance";
export type { OfflineStartOptions } from "./instance";
export type { QueueSource } from "./backup";
export { createDownloadManager } from "./manager";
export type { CollectionInfo, DownloadManager, OfflineState } from "./manager";
export { collectionKey, DownloadError } from "./model";
export type { CollectionKind, OfflineIndex, OfflineSettings } from "./model";
export { offlineFiles } from "./files";
export { resolveOfflineSource } from "./source";
export { formatSize } from "./format";
