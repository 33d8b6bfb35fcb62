// Loaded on demand: the screen lives with the offline downloads; its song list
// is the collection track list.

import type { Track } from "../../api/contracts";
import { EntityTrackList } from "../../features/collection";
import { DownloadsScreen as OfflineDownloadsScreen } from "../../features/offline/DownloadsScreen";

function DownloadedTracks({ tracks }: { tracks: Track[] }) {
  return <EntityTrackList tracks={tracks} contextLabel="Downloads" variant="playlist" />;
}

export function DownloadsScreen() {
  return <OfflineDownloadsScreen TrackList={DownloadedTracks} />;
}
