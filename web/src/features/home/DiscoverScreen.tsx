// "/discover": trending songs, new releases, charts and featured playlists,
// with the home answer's suggestions.

import { useQuery } from "@tanstack/react-query";
import { LoadState, queryFrame, RouteFallback } from "../../components/fallbacks";
import { discoverQuery, homeQuery } from "../../query/queries";
import { CatalogueShelf } from "./CatalogueShelf";
import { SUGGESTED_LABEL } from "./HomeScreen";
import { RecentlyPlayedGrid } from "./RecentlyPlayedGrid";

export function DiscoverScreen() {
  const discover = useQuery(discoverQuery());
  // The home answer only adds suggestions: it never holds up or fails this page.
  const home = useQuery(homeQuery());

  if (discover.isPending) return <RouteFallback />;
  const frame = queryFrame(discover);
  if (frame.error || discover.data === undefined) return <LoadState {...frame} />;
  const { trending, newReleases, charts, featuredPlaylists } = discover.data;
  const suggested = home.data?.suggested ?? [];
  const shelves = [
    ["Trending now", trending],
    ["New releases", newReleases],
    ["Top charts", charts],
    ["Featured playlists", featuredPlaylists],
  ] as const;
  const shown = shelves.filter(([, items]) => items.length > 0);
  const anyList = shown.length > 0 || discover.data.topArtists.length > 0;

  return (
    <div className="flex flex-col gap-4 pb-16 pt-6" data-screen="DiscoverScreen">
      <header className="flex flex-col gap-1 px-6">
        <h1 className="text-3xl font-bold tracking-tight">Discover</h1>
        <p className="text-sm text-fg-muted">
          {anyList ? "New releases, charts, and what everyone is playing right now." : "Songs picked from what you play."}
        </p>
      </header>
      {suggested.length > 0 && (
        <section aria-label={SUGGESTED_LABEL} className="flex flex-col gap-3 px-6">
          <h2 className="text-2xl font-bold">{SUGGESTED_LABEL}</h2>
          <RecentlyPlayedGrid items={suggested} contextLabel={SUGGESTED_LABEL} />
        </section>
      )}
      {shown.map(([title, items]) => (
        <CatalogueShelf key={title} title={title} items={items} />
      ))}
      {shown.length === 0 && suggested.length === 0 && (
        <div className="flex flex-col items-center gap-2 px-6 py-16 text-center" data-testid="discover-empty">
          <h2 className="text-2xl font-bold">Nothing to discover yet</h2>
          <p className="max-w-md text-sm text-fg-muted">
            Play a few songs and Discover suggests more like them. Charts and new releases are not available right now.
          </p>
        </div>
      )}
    </div>
  );
}
