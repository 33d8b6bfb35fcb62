// Reading the download manager from components.

import { useStore } from "zustand";
import type { Track } from "../../api/contracts";
import type { MenuItem } from "../../components/context-menu";
import { downloadManager } from "./instance";
import type { OfflineState } from "./manager";
import { has, type EntryState } from "./model";

export type TrackDownloadState = EntryState | "none";

export function useOfflineStore<T>(selector: (state: OfflineState) => T): T {
  return useStore(downloadManager().store, selector);
}

function stateOf(state: OfflineState, trackId: string): TrackDownloadState {
  return has(state.index.tracks, trackId) ? (state.index.tracks[trackId]?.state ?? "none") : "none";
}

/** A track's download state now: "none" without an entry. */
export function trackDownloadState(trackId: string): TrackDownloadState {
  return stateOf(downloadManager().store.getState(), trackId);
}

/** A track's download state, following changes. */
export function useTrackDownloadState(trackId: string): TrackDownloadState {
  return useOfflineStore((state) => stateOf(state, trackId));
}

/** Whether Offline Mode is on (rows of songs that are not downloaded are dimmed). */
export function useOfflineMode(): boolean {
  return useOfflineStore((state) => state.index.settings.offlineMode);
}

/** The label of a track menu's download item in a download state. */
export function downloadMenuLabel(state: TrackDownloadState): string {
  if (state === "none") return "Download";
  if (state === "done") return "Remove download";
  return "Cancel download";
}

/**
 * The download item of a track menu: "Download" for a track without an entry,
 * "Remove download" when it is downloaded, "Cancel download" otherwise.
 */
export function downloadMenuItem(track: Track, options: { disabled?: boolean } = {}): MenuItem {
  const state = trackDownloadState(track.id);
  const manager = downloadManager();
  return {
    id: "download",
    label: downloadMenuLabel(state),
    disabled: options.disabled,
    onSelect: () => {
      if (state === "none") void manager.downloadTracks([track]);
      else void manager.removeTracks([track.id]);
    },
  };
}

/** The same item, following the track's download state while it is shown. */
export function useDownloadMenuItem(track: Track, options: { disabled?: boolean } = {}): MenuItem {
  useTrackDownloadState(track.id);
  return downloadMenuItem(track, options);
}
