import { memo, useCallback, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import { ArrowDownCircle, Heart, MinusCircle, MoreHorizontal, Pause, Play } from "lucide-react";
import type { Track } from "../../api/contracts";
import { entityPath } from "../../api/ids";
import { resolveArtworkUrl } from "../../api/images";
import { isSameTrack, playerStore, usePlayerStore, type PlaybackContext } from "../player";
import { useTrackLike } from "../library";
import { AppLink } from "../../components/AppLink";
import { formatDuration } from "../../lib/format";
import { collectionLinks } from "./links";

export type TrackListVariant = "album" | "artist" | "playlist" | "track" | "blend" | "genre" | "liked";

export type RowLayout = "playlist" | "blend" | "liked" | "compact";

/**
 * The row's layout: "playlist" and "blend" have an album and a date / adder
 * column; Liked Songs has artwork and an album column; the rest is compact.
 */
export function rowLayout(variant: TrackListVariant): RowLayout {
  return variant === "playlist" || variant === "blend" || variant === "liked" ? variant : "compact";
}

/**
 * The columns of a row and of its list's header, by the width of the list (the nearest `@container`,
 * the list's grid). A narrow list keeps the title readable: it drops the date or adder column first,
 * then the album, and at its narrowest tightens the number column and the spacing.
 */
export const GRID_CLASSES: Record<RowLayout, string> = {
  playlist:
    "gap-2 px-2 [grid-template-columns:1.5rem_minmax(0,1fr)_auto] @md:gap-4 @md:px-4 @md:[grid-template-columns:2.5rem_minmax(0,1fr)_7.5rem] @xl:[grid-template-columns:2.5rem_minmax(0,4fr)_minmax(0,3fr)_7.5rem] @3xl:[grid-template-columns:2.5rem_minmax(0,4fr)_minmax(0,3fr)_minmax(0,2fr)_7.5rem]",
  blend:
    "gap-2 px-2 [grid-template-columns:1.5rem_minmax(0,1fr)_auto] @md:gap-4 @md:px-4 @md:[grid-template-columns:2.5rem_minmax(0,1fr)_7.5rem] @xl:[grid-template-columns:2.5rem_minmax(0,4fr)_minmax(0,3fr)_7.5rem] @3xl:[grid-template-columns:2.5rem_minmax(0,4fr)_minmax(0,3fr)_minmax(0,2fr)_7.5rem]",
  liked:
    "gap-2 px-2 [grid-template-columns:1.5rem_minmax(0,1fr)_auto] @md:gap-4 @md:px-4 @md:[grid-template-columns:2.5rem_minmax(0,1fr)_7.5rem] @xl:[grid-template-columns:2.5rem_minmax(0,4fr)_minmax(0,3fr)_7.5rem]",
  compact: "gap-2 px-2 [grid-template-columns:1.5rem_minmax(0,1fr)_auto] @md:gap-4 @md:px-4 @md:[grid-template-columns:2.5rem_minmax(0,1fr)_7.5rem]",
};

/** The album column's cells: shown once the list is wide enough for it (see `GRID_CLASSES`). */
export const ALBUM_CELL = "hidden @xl:block";
/** The date or adder column's cells. */
export const ADDED_CELL = "hidden @3xl:block";
/** The duration: left out of the narrowest lists. */
export const DURATION_CELL = "hidden @md:block";
/**
 * A row's buttons that show on hover or focus only. In the narrowest lists they take no room until
 * then, so the title is not cut short beside an empty stretch.
 */
const HOVER_ONLY =
  "opacity-0 group-hover:opacity-100 group-focus-within:opacity-100 @max-md:hidden @max-md:group-hover:flex @max-md:group-focus-within:flex";

export interface TrackRowProps {
  /** Position in the whole list (0-based); shown as index + 1. */
  index: number;
  track: Track;
  albumTitle?: string | null;
  albumHref?: string | null;
  addedAtLabel?: string | null;
  addedByLabel?: string | null;
  contextTracks?: readonly Track[];
  variant: TrackListVariant;
  isUnavailable?: boolean;
  onPlay?: () => void;
  /** Whether the row is what plays (marked, its button pauses); by default any row of the playing song. */
  isCurrent?: boolean;
  playbackContext?: PlaybackContext;
  onRequestMenu?: (event: MouseEvent, track: Track, info: { unavailable: boolean; givenUnavailable: boolean }) => void;
  trailingSlot?: ReactNode;
  showArtwork?: boolean;
  onRemoveTrack?: () => void;
  /** Row position for assistive technology (1-based, header row included). */
  ariaRowIndex?: number;
  /** In a windowed list: the row's offset from the list's top, in pixels. */
  offsetY?: number;
  /**
   * In a keyboard grid: 0 for the list's one Tab stop, -1 for the other rows;
   * the row's own buttons and links then leave the Tab order (the arrow keys reach them).
   */
  tabIndex?: 0 | -1;
}

function LikeButton({ track, tabIndex }: { track: Track; tabIndex?: number }) {
  const { liked, busy, toggle } = useTrackLike(track.id);
  const on = liked === true;
  return (
    <button
      type="button"
      aria-label={on ? "Remove from Liked Songs" : "Save to Liked Songs"}
      aria-pressed={on}
      // Not disabled: a disabled button drops the keyboard focus; a press while one runs is ignored.
      aria-disabled={busy || undefined}
      tabIndex={tabIndex}
      onClick={(event) => {
        event.stopPropagation();
        toggle();
      }}
      className={`flex size-8 items-center justify-center rounded-full ${
        on ? "text-accent" : HOVER_ONLY
      }`}
    >
      <Heart aria-hidden className="size-4" fill={on ? "currentColor" : "none"} />
    </button>
  );
}

function DownloadMarkIcon({ trackId }: { trackId: string }) {
  const state = collectionLinks.useTrackDownloadState(trackId);
  if (state === "none") return null;
  const done = state === "done";
  return (
    <ArrowDownCircle
      aria-label={done ? "Downloaded" : "Downloading"}
      className={`size-3.5 shrink-0 text-accent ${done ? "" : "qvn-pulse"}`}
      fill={done ? "currentColor" : "none"}
    />
  );
}

function TrackRowView({
  index,
  track,
  albumTitle,
  albumHref,
  addedAtLabel,
  addedByLabel,
  contextTracks,
  variant,
  isUnavailable = false,
  onPlay,
  isCurrent: givenCurrent,
  playbackContext,
  onRequestMenu,
  trailingSlot,
  showArtwork,
  onRemoveTrack,
  ariaRowIndex,
  offsetY,
  tabIndex,
}: TrackRowProps) {
  const inner = tabIndex === undefined ? undefined : -1;
  const offlineMode = collectionLinks.useOfflineMode();
  const downloadState = collectionLinks.useTrackDownloadState(track.id);
  const notDownloaded = offlineMode && downloadState !== "done";
  const unavailable = isUnavailable || notDownloaded;
  const playingSong = usePlayerStore((s) => isSameTrack(s.nowPlaying?.id, track.id));
  const isCurrent = givenCurrent ?? playingSong;
  const isPlaying = usePlayerStore((s) => isCurrent && s.isPlaying);
  const layout = rowLayout(variant);
  const album = albumTitle ?? track.albumTitle;
  const withArtwork = showArtwork ?? layout !== "compact";

  const play = useCallback(() => {
    if (unavailable) return;
    if (onPlay) {
      onPlay();
      return;
    }
    const player = playerStore.getState();
    if (isSameTrack(player.nowPlaying?.id, track.id)) {
      if (player.isPlaying) player.pause();
      else player.resume();
      return;
    }
    player.playTrack(track, {
      contextTracks,
      context: playbackContext ?? { type: "playlist", id: null, label: album ?? null },
    });
  }, [unavailable, onPlay, track, contextTracks, playbackContext, album]);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter" && event.target === event.currentTarget) {
      event.preventDefault();
      play();
    }
  };
  const openMenu = (event: MouseEvent) => {
    if (!onRequestMenu) return;
    event.preventDefault();
    onRequestMenu(event, track, { unavailable, givenUnavailable: isUnavailable });
  };

  return (
    <div
      role="row"
      aria-rowindex={ariaRowIndex}
      aria-disabled={unavailable || undefined}
      tabIndex={tabIndex ?? 0}
      data-track-id={track.id}
      onDoubleClick={play}
      onKeyDown={onKeyDown}
      onContextMenu={openMenu}
      style={
        offsetY === undefined
          ? undefined
          : { position: "absolute", top: 0, left: 0, width: "100%", transform: `translateY(${offsetY}px)` }
      }
      className={`group grid h-14 items-center rounded-md text-sm ${GRID_CLASSES[layout]} hover:bg-ink/10 focus-visible:bg-ink/10 focus-ring-inset ${
        unavailable ? "opacity-50" : ""
      }`}
    >
      <div role="gridcell" className="relative flex justify-end tabular-nums text-fg-muted">
        <span className={`group-hover:invisible group-focus-within:invisible ${isCurrent ? "text-accent" : ""}`}>{index + 1}</span>
        <button
          type="button"
          aria-label={`${isPlaying ? "Pause" : "Play"} ${track.title}`}
          disabled={unavailable}
          tabIndex={inner}
          onClick={(event) => {
            event.stopPropagation();
            play();
          }}
          className="invisible absolute inset-y-0 right-0 flex items-center text-fg group-hover:visible group-focus-within:visible"
        >
          {isPlaying ? <Pause aria-hidden className="size-4" /> : <Play aria-hidden className="size-4" />}
        </button>
      </div>
      <div role="gridcell" className="flex min-w-0 items-center gap-3">
        {withArtwork && (
          <img
            src={resolveArtworkUrl(track.artworkUrl ?? null, 64) ?? undefined}
            alt=""
            loading="lazy"
            className="size-10 shrink-0 rounded bg-highlight object-cover"
          />
        )}
        <div className="flex min-w-0 flex-col">
          <AppLink
            href={entityPath("track", track.id)}
            tabIndex={inner}
            className={`truncate text-base hover:underline ${isCurrent ? "text-accent" : ""}`}
          >
            {track.title}
          </AppLink>
          <div className="flex min-w-0 items-center gap-1 text-fg-muted">
            <DownloadMarkIcon trackId={track.id} />
            {track.isExplicit && (
              <span aria-label="Explicit" className="rounded-sm bg-ink/60 px-1 text-[10px] font-bold text-paper">
                E
              </span>
            )}
            <span className="truncate">
              {track.artists.length === 0
                ? "Unknown artist"
                : track.artists.map((artist, i) => (
                    <span key={`${artist.id}-${i}`}>
                      {i > 0 && ", "}
                      <AppLink href={entityPath("artist", artist.id)} tabIndex={inner} className="hover:underline">
                        {artist.name}
                      </AppLink>
                    </span>
                  ))}
            </span>
            {unavailable && (
              <span className="ml-1 shrink-0 rounded border border-current px-1 text-[10px] uppercase">
                {isUnavailable ? "Unavailable" : "Not downloaded"}
              </span>
            )}
          </div>
        </div>
      </div>
      {layout !== "compact" && (
        <div role="gridcell" className={`truncate text-fg-muted ${ALBUM_CELL}`}>
          {album ? (
            albumHref ? (
              <AppLink href={albumHref} tabIndex={inner} className="hover:underline">
                {album}
              </AppLink>
            ) : (
              album
            )
          ) : (
            "—"
          )}
        </div>
      )}
      {(layout === "playlist" || layout === "blend") && (
        <div role="gridcell" className={`truncate text-fg-muted ${ADDED_CELL}`}>
          {(layout === "playlist" ? addedAtLabel : addedByLabel) || "—"}
        </div>
      )}
      <div role="gridcell" className="flex items-center justify-end gap-1 text-fg-muted">
        {trailingSlot}
        {onRemoveTrack && (
          <button
            type="button"
            aria-label="Remove from playlist"
            tabIndex={inner}
            onClick={(event) => {
              event.stopPropagation();
              onRemoveTrack();
            }}
            className={`flex size-8 items-center justify-center ${HOVER_ONLY}`}
          >
            <MinusCircle aria-hidden className="size-4" />
          </button>
        )}
        <LikeButton track={track} tabIndex={inner} />
        <span className={`w-10 text-right tabular-nums ${DURATION_CELL}`}>{formatDuration(track.durationMs)}</span>
        {onRequestMenu && (
          <button
            type="button"
            aria-label={`More options for ${track.title}`}
            tabIndex={inner}
            onClick={openMenu}
            className={`flex size-6 items-center justify-center ${HOVER_ONLY}`}
          >
            <MoreHorizontal aria-hidden className="size-4" />
          </button>
        )}
      </div>
    </div>
  );
}

/** One song of a list; re-renders only when its own props, liked or download state change. */
export const TrackRow = memo(TrackRowView);
