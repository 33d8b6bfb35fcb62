import type { MouseEvent, ReactNode } from "react";
import { Pause, Play } from "lucide-react";
import { pathSegment, shortId } from "../../api/ids";
import { toggleAlbumSaved, useLibraryStore } from "../library";
import { ContextMenu } from "../../components/ContextMenu";
import { AppLink } from "../../components/AppLink";
import { useContextMenu, type MenuItem } from "../../components/context-menu";
import { CollectionArtwork } from "../../components/collection/CollectionArtwork";
import { usePlayEntity, type CollectionKind } from "./play";
import { copyServiceLink } from "./track-menu";

export interface MediaCardProps {
  href: string;
  title: string;
  subtitle?: ReactNode;
  artworkUrl?: string | null;
  first4Artworks?: readonly (string | null)[] | null;
  onPlay?: () => void;
  isActive?: boolean;
  /** Whether the play button shows a pause symbol. */
  isPlaying?: boolean;
  onRequestMenu?: (event: MouseEvent) => void;
  shape?: "square" | "circle";
}

/** A card: cover, title link and subtitle; a play button on hover or focus (always while active). */
export function MediaCard({
  href,
  title,
  subtitle,
  artworkUrl,
  first4Artworks,
  onPlay,
  isActive = false,
  isPlaying = false,
  onRequestMenu,
  shape = "square",
}: MediaCardProps) {
  return (
    <div
      data-testid="media-card"
      onContextMenu={onRequestMenu}
      className="group relative flex w-full min-w-0 flex-col gap-2 rounded-lg p-3 transition-colors hover:bg-ink/10 focus-within:bg-ink/10"
    >
      <div className="relative">
        <CollectionArtwork artworkUrl={artworkUrl} first4Artworks={first4Artworks} shape={shape} size={300} />
        {onPlay && (
          <button
            type="button"
            aria-label={`${isPlaying ? "Pause" : "Play"} ${title}`}
            onClick={onPlay}
            className={`absolute bottom-2 right-2 flex size-11 items-center justify-center rounded-full bg-accent-bright text-on-accent shadow-lg transition-opacity ${
              isActive ? "opacity-100" : "opacity-0 group-hover:opacity-100 focus:opacity-100 group-focus-within:opacity-100"
            }`}
          >
            {isPlaying ? (
              <Pause aria-hidden className="size-5" fill="currentColor" />
            ) : (
              <Play aria-hidden className="size-5" fill="currentColor" />
            )}
          </button>
        )}
      </div>
      <AppLink href={href} className="truncate font-semibold hover:underline">
        {title}
      </AppLink>
      {subtitle !== undefined && subtitle !== null && subtitle !== "" && (
        <div className="line-clamp-2 text-sm text-fg-muted">{subtitle}</div>
      )}
    </div>
  );
}

export interface EntityCardProps {
  kind: "album" | "playlist" | "artist";
  entityId: string;
  href: string;
  title: string;
  subtitle?: ReactNode;
  artworkUrl?: string | null;
  first4Artworks?: readonly (string | null)[] | null;
  shape?: "square" | "circle";
  /** What the play button plays, when not the card's kind (the library page's Liked Songs card plays as "liked"). */
  playKind?: CollectionKind;
}

/** A card of an album, playlist or artist that plays it and has its menu. */
export function EntityCard({ kind, entityId, href, title, subtitle, artworkUrl, first4Artworks, shape, playKind }: EntityCardProps) {
  const play = usePlayEntity(playKind ?? kind, entityId, null, title);
  const key = shortId(entityId);
  const saved = useLibraryStore((s) => kind === "album" && s.albums.some((a) => shortId(a.id) === key));
  const menu = useContextMenu();
  const items = (): MenuItem[] => {
    const list: MenuItem[] = [{ id: "play", label: play.isPlaying ? "Pause" : "Play", onSelect: play.toggle }];
    if (kind === "album") {
      list.push({
        id: "library",
        label: saved ? "Remove from Your Library" : "Add to Your Library",
        onSelect: () => void toggleAlbumSaved({ id: entityId, title, artworkUrl: artworkUrl ?? null }),
      });
    }
    list.push({
      id: "copy-link",
      label: `Copy link to ${kind}`,
      onSelect: () => void copyServiceLink(`/${kind}/${pathSegment(key)}`),
    });
    return list;
  };
  return (
    <>
      <MediaCard
        href={href}
        title={title}
        subtitle={subtitle}
        artworkUrl={artworkUrl}
        first4Artworks={first4Artworks}
        shape={shape ?? (kind === "artist" ? "circle" : "square")}
        onPlay={play.toggle}
        isActive={play.isCurrentContext}
        isPlaying={play.isPlaying}
        onRequestMenu={(event) => menu.open(event, items())}
      />
      {play.errorMessage && (
        <p role="alert" className="px-3 text-xs text-danger">
          {play.errorMessage}
        </p>
      )}
      <ContextMenu state={menu.state} onClose={menu.close} />
    </>
  );
}
