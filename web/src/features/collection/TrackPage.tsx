import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useParams } from "react-router";
import { Pause, Play } from "lucide-react";
import { toTrack, toTracks, type ArtistSummary } from "../../api/contracts";
import { entityPath } from "../../api/ids";
import { resolveArtworkUrl } from "../../api/images";
import { AppLink } from "../../components/AppLink";
import { PlayingBars } from "../../components/PlayingBars";
import {
  EntityHeader,
  EntityTrackList,
  formatDuration,
  TrackActionBar,
  usePlayEntity,
} from "./";
import { artistQuery, trackLyricsQuery, trackQuery, trackRecommendationsQuery } from "../../query/queries";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { ArtistOwnerLine, CardSection, entityCard, Page, Section } from "./common";

export function TrackScreen() {
  const { id = "" } = useParams();
  const query = useQuery(trackQuery(id));
  const detail = query.data;
  const lyrics = useQuery({ ...trackLyricsQuery(id), enabled: detail !== undefined });
  const recommendations = useQuery({ ...trackRecommendationsQuery(id), enabled: detail !== undefined });

  return (
    <Page screen="TrackScreen">
      <LoadState {...queryFrame(query)}>
        {detail &&
          (() => {
            const track = toTrack(detail.track);
            const siblings = toTracks(detail.siblings);
            const recommended = recommendations.data ? toTracks(recommendations.data.tracks) : [];
            return (
              <>
                <EntityHeader
                  tintSeed={track.id}
                  eyebrow="Song"
                  title={track.title}
                  artworkUrl={track.artworkUrl}
                  ownerSlot={<ArtistOwnerLine artist={detail.artists[0]} />}
                  meta={[
                    ...(detail.album?.releaseYear != null ? [String(detail.album.releaseYear)] : []),
                    ...(track.durationMs > 0 ? [formatDuration(track.durationMs)] : []),
                  ]}
                />
                <TrackActionBar track={track} contextTracks={[track]} contextLabel={track.title} />
                {/* The artist cards sit beside the lyrics only where the page has room for both. */}
                <div className="@container">
                  <div className="grid gap-6 px-8 py-4 @3xl:grid-cols-[2fr_1fr]">
                    <section aria-label="Lyrics">
                      <h2 className="mb-3 text-2xl font-bold">Lyrics</h2>
                      {lyrics.isPending ? (
                        <div className="h-32 animate-pulse rounded bg-ink/5" />
                      ) : lyrics.data?.lyrics ? (
                        <p className="whitespace-pre-line text-fg-muted">{lyrics.data.lyrics}</p>
                      ) : (
                        <p className="text-fg-muted">Lyrics not available for this track.</p>
                      )}
                    </section>
                    <div className="flex flex-col gap-2">
                      {detail.artists.map((artist) => (
                        <ArtistCard key={artist.id} artist={artist} />
                      ))}
                    </div>
                  </div>
                </div>
                {siblings.length > 0 && (
                  <Section title="More from this release">
                    <EntityTrackList
                      tracks={siblings}
                      variant="track"
                      contextId={track.albumId}
                      contextLabel={detail.album?.title ?? track.title}
                    />
                  </Section>
                )}
                {detail.album && (
                  <CardSection
                    title="From the album"
                    cards={[
                      entityCard("album", detail.album, detail.album.releaseYear !== null ? String(detail.album.releaseYear) : "Album"),
                    ]}
                  />
                )}
                {recommended.length > 0 && (
                  <Section title="Recommended Based on this song">
                    <EntityTrackList tracks={recommended} variant="track" contextLabel="Recommended tracks" />
                  </Section>
                )}
                {detail.artists.map((artist, index) => (
                  <ArtistBlock key={artist.id} artist={artist} withFans={index === 0} />
                ))}
              </>
            );
          })()}
      </LoadState>
    </Page>
  );
}

function ArtistCard({ artist }: { artist: ArtistSummary }) {
  const play = usePlayEntity("artist", artist.id, null, artist.name);
  return (
    <div className="flex items-center gap-3 rounded-lg bg-ink/5 p-3">
      {artist.imageUrl ? (
        <img src={resolveArtworkUrl(artist.imageUrl, 128)} alt="" className="size-16 shrink-0 rounded-full object-cover" />
      ) : (
        <span className="size-16 shrink-0 rounded-full bg-ink/10" />
      )}
      <div className="min-w-0 flex-1">
        <p className="text-xs text-fg-muted">Artist</p>
        <AppLink href={entityPath("artist", artist.id)} className="block truncate font-bold hover:underline">
          {artist.name}
        </AppLink>
      </div>
      <button
        type="button"
        aria-label={`${play.isPlaying ? "Pause" : "Play"} ${artist.name}`}
        onClick={play.toggle}
        className="flex size-10 shrink-0 items-center justify-center rounded-full bg-accent-bright text-on-accent"
      >
        {play.isPlaying ? (
          <PlayingBars />
        ) : play.isCurrentContext ? (
          <Pause aria-hidden className="size-4" />
        ) : (
          <Play aria-hidden className="size-4" fill="currentColor" />
        )}
      </button>
    </div>
  );
}

function ArtistBlock({ artist, withFans }: { artist: ArtistSummary; withFans: boolean }) {
  const query = useQuery(artistQuery(artist.id));
  const [more, setMore] = useState(false);
  const data = query.data;
  if (!data) return null;
  const top = toTracks(data.topTracks);
  return (
    <>
      {top.length > 0 && (
        <Section
          title={`Popular Tracks by ${data.name}`}
          action={
            top.length > 5 && (
              <button type="button" onClick={() => setMore((m) => !m)} className="text-sm font-bold hover:underline">
                {more ? "See less" : "See more"}
              </button>
            )
          }
        >
          <EntityTrackList
            tracks={top.slice(0, more ? 10 : 5)}
            variant="artist"
            contextId={data.id}
            contextLabel={`Popular by ${data.name}`}
          />
        </Section>
      )}
      <CardSection
        title={`Popular Releases by ${data.name}`}
        cards={data.albums.slice(0, 10).map((album) => entityCard("album", album, `${album.releaseYear ?? "Unknown Year"} • ${album.type}`))}
      />
      {withFans && (
        <CardSection
          title="Fans also like"
          cards={data.similarArtists.slice(0, 10).map((similar) => entityCard("artist", similar, "Artist"))}
        />
      )}
    </>
  );
}
