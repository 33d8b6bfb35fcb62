// "/home": greeting, recently played, the service's mixes, suggestions and
// shelves, and the top artists of the discover answer.

import { useEffect, useState, type MouseEvent, type ReactNode } from "react";
import { useQuery } from "@tanstack/react-query";
import type { MixCard, Track } from "../../api/contracts";
import { entityPath } from "../../api/ids";
import { LoadState, queryFrame, RouteFallback } from "../../components/fallbacks";
import { ContextMenu } from "../../components/ContextMenu";
import { useContextMenu } from "../../components/context-menu";
import { EntityCard, MediaCard, ShelfScroller, useTrackMenu } from "../collection";
import { discoverQuery, homeQuery } from "../../query/queries";
import { playerStore } from "../player";
import { CatalogueShelf } from "./CatalogueShelf";
import { greetingFor } from "./greeting";
import { RecentlyPlayedGrid } from "./RecentlyPlayedGrid";
import { useRecentlyPlayed } from "./recently-played";

export const GREETING_REFRESH_MS = 60_000;
const LAZY_SECTION = { contentVisibility: "auto", containIntrinsicSize: "auto 320px" } as const;

function useGreeting(): string {
  const [greeting, setGreeting] = useState(() => greetingFor(new Date().getHours()));
  useEffect(() => {
    const update = () => setGreeting(greetingFor(new Date().getHours()));
    const timer = setInterval(update, GREETING_REFRESH_MS);
    document.addEventListener("visibilitychange", update);
    return () => {
      clearInterval(timer);
      document.removeEventListener("visibilitychange", update);
    };
  }, []);
  return greeting;
}

const ENTITY_HREF = /^\/(album|playlist|artist)\/([^/?#]+)/;

/** A mix of "Made for you": a card of its kind when its link names one, else a plain card. */
function MixItem({ mix }: { mix: MixCard }) {
  const match = ENTITY_HREF.exec(mix.href);
  const kind = match?.[1] as "album" | "playlist" | "artist" | undefined;
  if (kind && match?.[2]) {
    let entityId = match[2];
    try {
      entityId = decodeURIComponent(entityId);
    } catch {
      // keep the text as it stands
    }
    return (
      <EntityCard
        kind={kind}
        entityId={entityId}
        href={mix.href}
        title={mix.title}
        subtitle={mix.subtitle}
        artworkUrl={mix.artworkUrl}
        first4Artworks={mix.first4Artworks}
        shape={kind === "artist" ? "circle" : "square"}
      />
    );
  }
  return <MediaCard href={mix.href} title={mix.title} subtitle={mix.subtitle} artworkUrl={mix.artworkUrl} first4Artworks={mix.first4Artworks} />;
}

function ShelfItem({ children }: { children: ReactNode }) {
  return <div className="w-44 shrink-0 snap-start">{children}</div>;
}

export const SUGGESTED_LABEL = "Suggested for you";

/** Song cards that play within the whole suggested list. */
function SuggestedShelf({ tracks }: { tracks: readonly Track[] }) {
  const menu = useContextMenu();
  const trackMenu = useTrackMenu();
  return (
    <>
      <ShelfScroller title={SUGGESTED_LABEL}>
        {tracks.map((track) => (
          <ShelfItem key={track.id}>
            <MediaCard
              href={entityPath("track", track.id)}
              title={track.title}
              subtitle={track.artists.map((a) => a.name).join(", ")}
              artworkUrl={track.artworkUrl}
              onPlay={() =>
                playerStore.getState().playTrack(track, {
                  contextTracks: tracks,
                  context: { type: "queue", id: null, label: SUGGESTED_LABEL },
                })
              }
              onRequestMenu={(event: MouseEvent) => menu.open(event, trackMenu(track, { placement: "card" }))}
            />
          </ShelfItem>
        ))}
      </ShelfScroller>
      <ContextMenu state={menu.state} onClose={menu.close} />
    </>
  );
}

export function HomeScreen() {
  const home = useQuery(homeQuery());
  // The discover answer only adds the top artists: it never holds up or fails this page.
  const discover = useQuery(discoverQuery());
  const greeting = useGreeting();
  const recent = useRecentlyPlayed(home.data?.recentlyPlayed ?? EMPTY);

  if (home.isPending) return <RouteFallback />;
  const frame = queryFrame(home);
  if (frame.error || home.data === undefined) return <LoadState {...frame} />;
  const { madeForYou, suggested, shelves } = home.data;
  const topArtists = discover.data?.topArtists ?? [];
  const empty = recent.length === 0 && madeForYou.length === 0 && suggested.length === 0 && shelves.length === 0 && topArtists.length === 0;

  return (
    <div className="flex flex-col gap-4 pb-16 pt-6" data-screen="HomeScreen">
      <h1 className="px-6 text-3xl font-bold tracking-tight">{greeting}</h1>
      <section aria-label="Recently played" className="flex flex-col gap-3 px-6">
        <h2 className="text-2xl font-bold">Recently played</h2>
        {recent.length === 0 ? (
          <p className="text-sm text-fg-muted">Play something and it will show up here.</p>
        ) : (
          <RecentlyPlayedGrid items={recent} contextLabel="Recently played" />
        )}
      </section>
      {madeForYou.length > 0 && (
        <ShelfScroller title="Made for you">
          {madeForYou.map((mix) => (
            <ShelfItem key={mix.id}>
              <MixItem mix={mix} />
            </ShelfItem>
          ))}
        </ShelfScroller>
      )}
      {suggested.length > 0 && (
        <div style={LAZY_SECTION}>
          <SuggestedShelf tracks={suggested} />
        </div>
      )}
      {shelves.map((shelf, index) => (
        <div key={`${shelf.title}-${index}`} style={LAZY_SECTION}>
          <CatalogueShelf
            title={shelf.title}
            items={shelf.items}
            href={shelf.genreSlug ? `/genre/${encodeURIComponent(shelf.genreSlug)}` : null}
            emptyMessage={`${shelf.title} unavailable.`}
          />
        </div>
      ))}
      {topArtists.length > 0 && (
        <div style={LAZY_SECTION}>
          <ShelfScroller title="Top Artists">
            {topArtists.map((artist) => (
              <ShelfItem key={`${artist.provider}:${artist.providerArtistId}`}>
                <EntityCard
                  kind="artist"
                  entityId={artist.providerArtistId}
                  href={entityPath("artist", artist.providerArtistId)}
                  title={artist.name}
                  subtitle="Artist"
                  artworkUrl={artist.imageUrl}
                  shape="circle"
                />
              </ShelfItem>
            ))}
          </ShelfScroller>
        </div>
      )}
      {empty && (
        <div className="flex flex-col items-center gap-2 px-6 py-16 text-center" data-testid="home-empty">
          <h2 className="text-2xl font-bold">Your home fills up as you listen</h2>
          <p className="max-w-md text-sm text-fg-muted">
            Search for a song or artist and play it. Recently played, Made for you and suggestions appear here once you do.
          </p>
        </div>
      )}
    </div>
  );
}

const EMPTY: readonly Track[] = [];
