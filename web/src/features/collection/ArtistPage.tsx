import { useQuery } from "@tanstack/react-query";
import { MoreHorizontal } from "lucide-react";
import { useParams } from "react-router";
import { toTracks } from "../../api/contracts";
import {
  EntityHeader,
  EntityTrackList,
  FollowArtistButton,
  PlayEntityButton,
} from "./";
import { ArtistContextMenu } from "./ArtistContextMenu";
import { artistFollowQuery, artistQuery } from "../../query/queries";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { CardSection, entityCard, Page, Section } from "./common";
import { numberText } from "../../lib/intl";

export function ArtistScreen() {
  const { id = "" } = useParams();
  const query = useQuery(artistQuery(id));
  const artist = query.data;
  const follow = useQuery(artistFollowQuery(id, artist?.name ?? null, artist !== undefined));
  const tracks = artist ? toTracks(artist.topTracks) : [];

  return (
    <Page screen="ArtistScreen">
      <LoadState {...queryFrame(query)}>
        {artist && (
          <>
            <EntityHeader
              tintSeed={artist.id}
              eyebrow="Artist"
              title={artist.name}
              artworkUrl={artist.imageUrl}
              shape="circle"
              isVerified={artist.isVerified}
              meta={
                artist.monthlyListeners > 0 ? [`${numberText(artist.monthlyListeners)} monthly listeners`] : []
              }
            />
            <div className="flex items-center gap-4 px-8 py-4">
              <PlayEntityButton kind="artist" entityId={artist.id} entityName={artist.name} preloadedTracks={tracks} />
              {follow.data && (
                <FollowArtistButton
                  // One button per artist and answered state: the page stays mounted from one artist to the next.
                  key={`${artist.id}:${String(follow.data.isFollowing)}`}
                  artistId={artist.id}
                  artistName={artist.name}
                  imageUrl={artist.imageUrl}
                  initialIsFollowing={follow.data.isFollowing}
                />
              )}
              <ArtistContextMenu
                artistId={artist.id}
                artistName={artist.name}
                imageUrl={artist.imageUrl}
                isPinned={follow.data?.isPinned ?? false}
                trigger="click"
              >
                <button
                  type="button"
                  aria-label={`More options for ${artist.name}`}
                  aria-haspopup="menu"
                  className="text-fg-muted hover:text-fg"
                >
                  <MoreHorizontal aria-hidden className="size-8" />
                </button>
              </ArtistContextMenu>
            </div>
            {tracks.length > 0 && (
              <Section title="Popular">
                <EntityTrackList tracks={tracks} variant="artist" contextId={artist.id} contextLabel={artist.name} />
              </Section>
            )}
            <CardSection
              title="Albums"
              cards={artist.albums.map((album) =>
                entityCard("album", album, album.releaseYear !== null ? String(album.releaseYear) : album.type),
              )}
            />
            <CardSection title="Fans also like" cards={artist.similarArtists.map((similar) => entityCard("artist", similar, "Artist"))} />
          </>
        )}
      </LoadState>
    </Page>
  );
}
