import { useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { useParams } from "react-router";
import { toTracks, type Track } from "../../api/contracts";
import * as api from "../../api/endpoints";
import {
  EntityHeader,
  EntityTrackList,
  genreContextId,
  genreSlugOf,
  PlayEntityButton,
  ShuffleEntityButton,
} from "./";
import { genreQuery } from "../../query/queries";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { CardSection, entityCard, Page, plural, Section } from "./common";

/** The songs of a next page that are not listed yet. */
export function appendNewSongs(listed: readonly Track[], page: readonly Track[]): Track[] {
  const seen = new Set(listed.map((track) => track.id));
  return [...listed, ...page.filter((track) => !seen.has(track.id) && seen.add(track.id) !== undefined)];
}

/** The songs loaded past the first page of one genre, and how the last "Show more songs" went. */
interface GenrePaging {
  slug: string;
  more: { tracks: Track[]; nextPage: number | null } | null;
  loading: boolean;
  failed: boolean;
}

const firstPage = (slug: string): GenrePaging => ({ slug, more: null, loading: false, failed: false });

export function GenreScreen() {
  const { slug: raw = "" } = useParams();
  const slug = genreSlugOf(raw);
  const query = useQuery(genreQuery(slug));
  const feed = query.data;
  // The screen stays mounted from one genre to the next: the extra pages, their loading and failure belong to one genre.
  const [paging, setPaging] = useState<GenrePaging>(() => firstPage(slug));
  const own = paging.slug === slug ? paging : firstPage(slug);
  const { more, loading: loadingMore, failed: moreError } = own;

  const tracks = more?.tracks ?? (feed ? toTracks(feed.tracks) : []);
  const nextPage = more ? more.nextPage : (feed?.nextPage ?? null);

  const showMore = async () => {
    if (nextPage === null || loadingMore) return;
    setPaging({ ...own, loading: true, failed: false });
    const result = await api.fetchGenreFeed(slug, Math.max(1, nextPage));
    // An answer for a genre left meanwhile is dropped.
    setPaging((current) => {
      if (current.slug !== slug) return current;
      if (!result.ok) return { ...current, loading: false, failed: true };
      return {
        slug,
        more: { tracks: appendNewSongs(tracks, toTracks(result.value.tracks)), nextPage: result.value.nextPage },
        loading: false,
        failed: false,
      };
    });
  };

  return (
    <Page screen="GenreScreen">
      <LoadState {...queryFrame(query)}>
        {feed && (
          <>
            <EntityHeader
              tintSeed={slug}
              eyebrow="Genre"
              title={feed.genre.name}
              artworkUrl={feed.genre.artworkUrl}
              meta={[plural(feed.playlists.length, "playlist"), plural(feed.artists.length, "artist")]}
            />
            <div className="flex items-center gap-4 px-8 py-4">
              <PlayEntityButton
                kind="genre"
                entityId={genreContextId(slug)}
                entityName={feed.genre.name}
                preloadedTracks={toTracks(feed.tracks)}
              />
              <ShuffleEntityButton
                kind="genre"
                entityId={genreContextId(slug)}
                entityName={feed.genre.name}
                preloadedTracks={toTracks(feed.tracks)}
              />
            </div>
            <CardSection title="Playlists" cards={feed.playlists.map((card) => entityCard("playlist", card, card.subtitle))} />
            <CardSection title="Artists" cards={feed.artists.map((artist) => entityCard("artist", artist, "Artist"))} />
            <CardSection title="Albums" cards={feed.albums.map((card) => entityCard("album", card, card.subtitle))} />
            <Section title="Songs">
              <EntityTrackList
                tracks={tracks}
                variant="genre"
                contextId={genreContextId(slug)}
                contextLabel={feed.genre.name}
                emptyTitle="No songs to show"
                emptyDescription="This genre's playlists are unavailable right now. Try again shortly."
              />
              {nextPage !== null && (
                <div className="mt-4 flex flex-col items-start gap-2 px-6">
                  <button
                    type="button"
                    disabled={loadingMore}
                    onClick={() => void showMore()}
                    className="rounded-full border border-ink/40 px-4 py-1.5 text-sm font-bold disabled:opacity-50"
                  >
                    Show more songs
                  </button>
                  {moreError && (
                    <p role="alert" className="text-sm text-danger">
                      Could not load more songs. Try again.
                    </p>
                  )}
                </div>
              )}
            </Section>
          </>
        )}
      </LoadState>
    </Page>
  );
}
