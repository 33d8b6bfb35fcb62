import { useQuery } from "@tanstack/react-query";
import { Heart } from "lucide-react";
import { toTracks } from "../../api/contracts";
import { resolveArtworkUrl } from "../../api/images";
import {
  EntityHeader,
  EntityTrackList,
  formatDuration,
  PlayEntityButton,
  ShuffleEntityButton,
} from "./";
import { useSession } from "../../query/session";
import { DownloadCollectionButton } from "../offline";
import { likedTracksQuery } from "../../query/queries";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { Page, plural } from "./common";

export const LIKED_ARTWORK = "/liked-songs.png";
export const LIKED_OFFLINE = "Your liked songs will load when you're back online.";

export function LikedScreen() {
  const query = useQuery(likedTracksQuery());
  const { user } = useSession();
  const liked = query.data;
  const tracks = liked ? toTracks(liked.entries.map((entry) => entry.track)) : [];
  const owner = (
    <span className="mr-1 flex items-center gap-2">
      {user?.avatarUrl && <img src={resolveArtworkUrl(user.avatarUrl, 64)} alt="" className="size-6 rounded-full object-cover" />}
      <span className="font-bold">{user?.displayName || "You"}</span>
    </span>
  );
  return (
    <Page screen="LikedScreen">
      <LoadState {...queryFrame(query)} offlineMessage={LIKED_OFFLINE}>
        {liked && (
          <>
            <EntityHeader
              tintSeed="liked_songs"
              eyebrow="Playlist"
              title="Liked Songs"
              artworkUrl={LIKED_ARTWORK}
              ownerSlot={owner}
              meta={[plural(tracks.length, "song"), ...(liked.totalDurationMs > 0 ? [formatDuration(liked.totalDurationMs)] : [])]}
            />
            {tracks.length > 0 ? (
              <>
                <div className="flex items-center gap-4 px-8 py-4">
                  <PlayEntityButton kind="liked" entityId="" entityName="Liked Songs" preloadedTracks={tracks} />
                  <ShuffleEntityButton kind="liked" entityId="" entityName="Liked Songs" preloadedTracks={tracks} />
                  <DownloadCollectionButton kind="liked" title="Liked Songs" tracks={tracks} artworkUrl={null} />
                </div>
                <EntityTrackList tracks={tracks} variant="liked" contextLabel="Liked Songs" />
              </>
            ) : (
              <div className="flex flex-col items-center gap-2 px-8 py-16 text-center">
                <Heart aria-hidden className="size-10 text-fg-muted" />
                <p className="text-lg font-bold">Songs you like will appear here</p>
                <p className="text-sm text-fg-muted">
                  Save a track anywhere in Quorvane and it lands in this playlist automatically.
                </p>
              </div>
            )}
          </>
        )}
      </LoadState>
    </Page>
  );
}
