// A shelf of catalogue items (songs, albums, playlists) that play by id.

import type { MouseEvent } from "react";
import type { CatalogItem, Track } from "../../api/contracts";
import { artistIdFromName, ownTrackId, pathSegment } from "../../api/ids";
import { ContextMenu } from "../../components/ContextMenu";
import { useContextMenu } from "../../components/context-menu";
import { MediaCard, ShelfScroller, usePlayById, useTrackMenu } from "../collection";

/** The song an item stands for in menus: the service's own id, the names as artists. */
export function catalogueTrack(item: CatalogItem): Track {
  return {
    id: ownTrackId(item.providerTrackId),
    title: item.title,
    artists: item.artistNames.map((name) => ({ id: artistIdFromName(name), name })),
    albumId: null,
    albumTitle: item.albumTitle,
    artworkUrl: item.artworkUrl,
    durationMs: item.durationMs ?? 0,
    isExplicit: false,
  };
}

/** The page an item opens. */
export function cataloguePath(item: CatalogItem): string {
  return `/${item.entityType}/${pathSegment(item.providerTrackId)}`;
}

export interface CatalogueShelfProps {
  title: string;
  items: readonly CatalogItem[];
  href?: string | null;
  emptyMessage?: string;
}

export function CatalogueShelf({ title, items, href, emptyMessage }: CatalogueShelfProps) {
  const player = usePlayById();
  const menu = useContextMenu();
  const trackMenu = useTrackMenu();
  return (
    <div className="flex flex-col">
      <ShelfScroller title={title} href={href} emptyMessage={emptyMessage} isEmpty={items.length === 0}>
        {items.map((item, index) => (
          <div key={`${item.entityType}:${item.providerTrackId}:${index}`} className="w-44 shrink-0 snap-start">
            <MediaCard
              href={cataloguePath(item)}
              title={item.title}
              subtitle={item.artistNames.length > 0 ? item.artistNames.join(", ") : item.subtitle}
              artworkUrl={item.artworkUrl}
              onPlay={() => void player.play(item.providerTrackId, null, item.entityType)}
              onRequestMenu={(event: MouseEvent) =>
                menu.open(event, trackMenu(catalogueTrack(item), { placement: "shelf", isTrack: item.entityType === "track" }))
              }
            />
          </div>
        ))}
      </ShelfScroller>
      {player.errorMessage && (
        <p role="alert" className="px-6 text-sm text-danger">
          {player.errorMessage}
        </p>
      )}
      <ContextMenu state={menu.state} onClose={menu.close} />
    </div>
  );
}
