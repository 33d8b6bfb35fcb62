import { useCallback, useLayoutEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { useVirtualizer } from "@tanstack/react-virtual";
import { Clock3, Music, Search } from "lucide-react";
import type { Track } from "../../api/contracts";
import type { PlaybackContext } from "../player";
import { ContextMenu } from "../../components/ContextMenu";
import { useContextMenu, type MenuItem } from "../../components/context-menu";
import { useScrollContainer } from "../../components/scroll-container";
import { ADDED_CELL, ALBUM_CELL, GRID_CLASSES, rowLayout, TrackRow, type TrackListVariant } from "./TrackRow";
import { useTrackMenu } from "./track-menu";
import { useTrackGrid } from "./track-grid";

export const ROW_HEIGHT = 56;
export const OVERSCAN = 10;

export const VARIANT_CONTEXT: Record<TrackListVariant, PlaybackContext["type"]> = {
  album: "album",
  artist: "artist",
  playlist: "playlist",
  track: "album",
  blend: "blend",
  genre: "radio",
  liked: "liked_songs",
};

export interface EntityTrackListProps {
  tracks: readonly Track[];
  contextLabel: string | null;
  variant: TrackListVariant;
  contextId?: string | null;
  emptyTitle?: string;
  emptyDescription?: string;
  /** By position in `tracks`; a function is asked only for the rows drawn. */
  addedAtLabels?: readonly (string | null)[] | ((position: number) => string | null);
  addedByLabels?: readonly (string | null)[];
  playlistTrackIds?: readonly (string | null)[];
  onRemoveTrack?: (playlistTrackId: string) => void;
}

/** Whether a song stays under a "Find in playlist" text: its title, an artist's name or its album title holds it. */
export function matchesFilter(track: Track, lowered: string): boolean {
  if (lowered === "") return true;
  if (track.title.toLowerCase().includes(lowered)) return true;
  if (track.artists.some((artist) => artist.name.toLowerCase().includes(lowered))) return true;
  return (track.albumTitle ?? "").toLowerCase().includes(lowered);
}

/**
 * A collection's songs, windowed on the page's scroll container: only the
 * rows in view (and ten either side) are in the document.
 */
export function EntityTrackList({
  tracks,
  contextLabel,
  variant,
  contextId = null,
  emptyTitle = "No songs here yet",
  emptyDescription = "Tracks appear here once this release has been ingested.",
  addedAtLabels,
  addedByLabels,
  playlistTrackIds,
  onRemoveTrack,
}: EntityTrackListProps) {
  const [filter, setFilter] = useState("");
  const lowered = filter.trim().toLowerCase();
  const shown = useMemo(() => {
    const positions: number[] = [];
    tracks.forEach((track, index) => {
      if (matchesFilter(track, lowered)) positions.push(index);
    });
    return positions;
  }, [tracks, lowered]);

  const playbackContext = useMemo<PlaybackContext>(
    () => ({ type: VARIANT_CONTEXT[variant], id: contextId, label: contextLabel }),
    [variant, contextId, contextLabel],
  );

  const menu = useContextMenu();
  const buildMenu = useTrackMenu();
  const { open } = menu;
  const requestMenu = useCallback(
    (event: MouseEvent, track: Track, info: { unavailable: boolean; givenUnavailable: boolean }) => {
      const index = tracks.indexOf(track);
      const playlistTrackId = index >= 0 ? (playlistTrackIds?.[index] ?? null) : null;
      const leading: MenuItem[] =
        onRemoveTrack && playlistTrackId
          ? [{ id: "remove", label: "Remove from this playlist", onSelect: () => onRemoveTrack(playlistTrackId) }]
          : [];
      open(event, buildMenu(track, { placement: "row", ...info, leading }));
    },
    [tracks, playlistTrackIds, onRemoveTrack, open, buildMenu],
  );

  const removers = useMemo(() => {
    if (!onRemoveTrack) return null;
    return (playlistTrackIds ?? []).map((id) => (id ? () => onRemoveTrack(id) : undefined));
  }, [playlistTrackIds, onRemoveTrack]);

  const container = useScrollContainer();
  const listRef = useRef<HTMLDivElement>(null);
  const [scrollMargin, setScrollMargin] = useState(0);
  // Measured after every render: anything above the list (header, filter) may have changed height.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- no deps on purpose; equal values stop the update
  useLayoutEffect(() => {
    const list = listRef.current;
    const scroller = container?.current;
    if (!list || !scroller) return;
    const margin = list.getBoundingClientRect().top - scroller.getBoundingClientRect().top + scroller.scrollTop;
    if (Math.abs(margin - scrollMargin) > 0.5) setScrollMargin(margin);
  });

  const grid = useTrackGrid(shown.length);

  // The windowing library keeps mutable state of its own; rows re-render through its updates.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: shown.length,
    getScrollElement: () => container?.current ?? null,
    estimateSize: () => ROW_HEIGHT,
    overscan: OVERSCAN,
    scrollMargin,
    initialRect: { width: 1024, height: 800 },
    rangeExtractor: grid.rangeExtractor,
  });

  if (tracks.length === 0) {
    return (
      <div className="flex flex-col items-center gap-2 px-8 py-16 text-center">
        <Music aria-hidden className="size-10 text-fg-muted" />
        <p className="text-lg font-bold">{emptyTitle}</p>
        <p className="text-sm text-fg-muted">{emptyDescription}</p>
      </div>
    );
  }

  const layout = rowLayout(variant);
  const items = virtualizer.getVirtualItems();
  return (
    <div className="px-6">
      {variant === "playlist" && (
        <label className="mb-2 flex w-64 items-center gap-2 rounded bg-ink/10 px-3 py-1.5 text-sm focus-ring-within">
          <Search aria-hidden className="size-4 text-fg-muted" />
          <input
            type="text"
            value={filter}
            onChange={(event) => setFilter(event.target.value)}
            placeholder="Find in playlist"
            aria-label="Find in playlist"
            className="min-w-0 flex-1 bg-transparent outline-none"
          />
        </label>
      )}
      {/* eslint-disable-next-line jsx-a11y/interactive-supports-focus -- the grid's rows hold its one Tab stop (roving tabindex), not the grid itself */}
      <div
        ref={grid.gridRef}
        role="grid"
        className="@container"
        aria-rowcount={shown.length + 1}
        aria-label={contextLabel ?? "Songs"}
        onKeyDown={grid.onKeyDown}
        onFocus={grid.onFocus}
      >
        <div
          role="row"
          aria-rowindex={1}
          className={`grid h-9 items-center border-b border-ink/10 text-sm text-fg-muted ${GRID_CLASSES[layout]}`}
        >
          <span role="columnheader" className="text-right">
            #
          </span>
          <span role="columnheader">Title</span>
          {layout !== "compact" && (
            <span role="columnheader" className={ALBUM_CELL}>
              Album
            </span>
          )}
          {layout === "playlist" && (
            <span role="columnheader" className={ADDED_CELL}>
              Date added
            </span>
          )}
          {layout === "blend" && (
            <span role="columnheader" className={ADDED_CELL}>
              Added by
            </span>
          )}
          <span role="columnheader" className="hidden justify-end pr-8 @md:flex">
            <Clock3 aria-label="Duration" className="size-4" />
          </span>
        </div>
        <div ref={listRef} role="rowgroup" className="relative" style={{ height: virtualizer.getTotalSize() }}>
          {items.map((item) => {
            const position = shown[item.index]!;
            const track = tracks[position]!;
            return (
              <TrackRow
                key={`${position}-${track.id}`}
                index={position}
                track={track}
                variant={variant}
                addedAtLabel={
                  (typeof addedAtLabels === "function" ? addedAtLabels(position) : addedAtLabels?.[position]) ?? null
                }
                addedByLabel={addedByLabels?.[position] ?? null}
                playbackContext={playbackContext}
                onRequestMenu={requestMenu}
                onRemoveTrack={removers?.[position]}
                {...grid.rowProps(item.index)}
                offsetY={item.start - scrollMargin}
              />
            );
          })}
        </div>
      </div>
      {shown.length === 0 && (
        <p className="px-4 py-6 text-sm text-fg-muted">{`No songs match "${filter.trim()}".`}</p>
      )}
      <ContextMenu state={menu.state} onClose={menu.close} />
    </div>
  );
}
