// The sidebar's entries, windowed on the sidebar's scroll area: only the rows in view (and a few either
// side) are in the document, so a library of thousands of entries opens and scrolls at once. Rows keep
// the order of the list. The list is one Tab stop (its active entry, kept in the document wherever the
// list scrolls); the arrow keys, Home and End move between entries, drawing the next one first where it
// is not drawn yet, so that presses faster than the list draws still land in order. An entry being
// dragged stays in the document while the list scrolls under it.

import { useCallback, useLayoutEffect, useMemo, useRef, useState, type FocusEvent, type KeyboardEvent, type RefObject } from "react";
import { defaultRangeExtractor, useVirtualizer, type Range } from "@tanstack/react-virtual";
import type { LibraryViewMode } from "../library";
import type { SidebarItem } from "./items";
import { LibrarySidebarItem } from "./SidebarEntry";

/** Rows kept in the document beyond each edge of the view. */
export const SIDEBAR_OVERSCAN = 8;
/** The gap between cards (the grid's gap-1). */
export const CARD_GAP_PX = 4;
/** The narrowest card of the grid, as the column's width allows (auto-fill columns). */
export const CARD_MIN_PX = { normal: 150, expanded: 180 } as const;
/** An entry of the list before the first one is measured: a 48 px picture and its padding. */
const LIST_ROW_ESTIMATE_PX = 64;
/** A card's text under its square picture, before the first card is measured. */
const CARD_TEXT_ESTIMATE_PX = 60;

/** The columns of an auto-fill grid of cards at least `minWidth` wide, `gap` apart, in `width`. */
export function gridColumns(width: number, minWidth: number, gap: number): number {
  if (!(width > 0)) return 1;
  return Math.max(1, Math.floor((width + gap) / (minWidth + gap)));
}

/**
 * The entry a key moves to from entry `from` of `count` entries laid in `columns` columns, or null when
 * the key moves none: Up and Down by a row, Left and Right by an entry (cards only), Home and End.
 */
export function entryTarget(key: string, from: number, count: number, columns: number): number | null {
  const to = (() => {
    switch (key) {
      case "ArrowDown":
        return from + columns;
      case "ArrowUp":
        return from - columns;
      case "ArrowRight":
        return columns > 1 ? from + 1 : null;
      case "ArrowLeft":
        return columns > 1 ? from - 1 : null;
      case "Home":
        return 0;
      case "End":
        return count - 1;
      default:
        return null;
    }
  })();
  return to === null || count === 0 ? null : Math.max(0, Math.min(count - 1, to));
}

export interface WindowedEntriesProps {
  items: readonly SidebarItem[];
  scrollRef: RefObject<HTMLElement | null>;
  /** The width the entries have (the scroll area's, without its padding). */
  width: number;
  asCard: boolean;
  isExpanded: boolean;
  isCollapsed: boolean;
  viewMode: LibraryViewMode;
  /** The entry being dragged, if any. */
  draggingId: string | null;
}

export function WindowedEntries({ items, scrollRef, width, asCard, isExpanded, isCollapsed, viewMode, draggingId }: WindowedEntriesProps) {
  const gap = asCard ? CARD_GAP_PX : 0;
  const columns = asCard ? gridColumns(width, isExpanded ? CARD_MIN_PX.expanded : CARD_MIN_PX.normal, gap) : 1;
  const cellWidth = asCard ? (width - (columns - 1) * gap) / columns : width;
  const layoutKey = `${columns}:${Math.round(cellWidth)}:${viewMode}:${isCollapsed}:${asCard}`;
  const [measured, setMeasured] = useState<{ key: string; height: number } | null>(null);
  const rowHeight =
    measured?.key === layoutKey ? measured.height : asCard ? Math.max(0, cellWidth) + CARD_TEXT_ESTIMATE_PX : LIST_ROW_ESTIMATE_PX;
  const rows = Math.ceil(items.length / columns);

  const draggingRow = useMemo(() => {
    if (draggingId === null) return null;
    const index = items.findIndex((item) => item.id === draggingId);
    return index < 0 ? null : Math.floor(index / columns);
  }, [items, draggingId, columns]);

  // The entry that holds the list's Tab stop: the last one focused, else the first.
  const [activeId, setActiveId] = useState<string | null>(null);
  const activeIndex = Math.max(0, items.findIndex((item) => item.id === activeId));
  const activeRow = Math.floor(activeIndex / columns);

  const rangeExtractor = useCallback(
    (range: Range) => {
      const shown = defaultRangeExtractor(range);
      const kept = [draggingRow, items.length > 0 ? activeRow : null].filter((row): row is number => row !== null && !shown.includes(row));
      return kept.length === 0 ? shown : [...new Set([...shown, ...kept])].sort((a, b) => a - b);
    },
    [draggingRow, activeRow, items.length],
  );

  // The list is drawn from the virtualizer's answers at each render; nothing memoised holds them.
  // eslint-disable-next-line react-hooks/incompatible-library
  const virtualizer = useVirtualizer({
    count: rows,
    getScrollElement: () => scrollRef.current,
    estimateSize: () => rowHeight + gap,
    overscan: SIDEBAR_OVERSCAN,
    rangeExtractor,
    initialRect: { width: 300, height: 800 },
  });

  useLayoutEffect(() => {
    virtualizer.measure();
  }, [virtualizer, rowHeight, gap]);

  // Every entry of a layout has the height of the first one drawn (names and subtitles keep to one line).
  const measure = useCallback(
    (element: HTMLLIElement | null) => {
      const height = element?.offsetHeight ?? 0;
      if (height > 0) setMeasured((old) => (old?.key === layoutKey && old.height === height ? old : { key: layoutKey, height }));
    },
    [layoutKey],
  );

  // The arrow keys go to the next entry of the list, drawn or not. `pending` is the entry the last
  // presses lead to while it is not drawn yet: the next press counts on from there, and the entry takes
  // the focus as soon as it is drawn.
  const list = useRef<HTMLUListElement>(null);
  const pending = useRef<number | null>(null);
  const focusDrawn = useCallback(
    (index: number): boolean => {
      const id = items[index]?.id;
      const entry = [...(list.current?.querySelectorAll<HTMLElement>("[data-item-id]") ?? [])].find((e) => e.getAttribute("data-item-id") === id);
      entry?.focus();
      return entry !== undefined;
    },
    [items],
  );
  const entryIdOf = (target: EventTarget, within: Element): string | null =>
    target instanceof HTMLElement && within.contains(target) ? target.getAttribute("data-item-id") : null;
  const onKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey || draggingId !== null) return;
    // Only a press on an entry itself: its menus and dialogs have keys of their own.
    const id = entryIdOf(event.target, event.currentTarget);
    if (id === null) return;
    const from = pending.current ?? items.findIndex((item) => item.id === id);
    if (from < 0) return;
    const to = entryTarget(event.key, from, items.length, columns);
    if (to === null) return;
    event.preventDefault();
    setActiveId(items[to]!.id);
    if (focusDrawn(to)) {
      pending.current = null;
      return;
    }
    pending.current = to;
    virtualizer.scrollToIndex(Math.floor(to / columns));
  };
  const onFocus = (event: FocusEvent<HTMLUListElement>) => {
    const id = entryIdOf(event.target, event.currentTarget);
    if (id !== null && pending.current === null) setActiveId(id);
  };
  useLayoutEffect(() => {
    const index = pending.current;
    if (index === null) return;
    if (index >= items.length) {
      pending.current = null;
      return;
    }
    // Focus taken elsewhere in the meantime (a click, another key) is left where it went.
    const active = document.activeElement;
    if (active !== null && active !== document.body && !list.current?.contains(active)) {
      pending.current = null;
      return;
    }
    if (focusDrawn(index)) pending.current = null;
  });

  // An entry can leave the list while the focus is on it or in its menu or dialog (a playlist or folder
  // deleted from its menu, whose dialog goes with it): the focus then goes to the entry now at its place,
  // not to the page.
  const lastActive = useRef<{ id: string; index: number } | null>(null);
  useLayoutEffect(() => {
    const index = items.findIndex((item) => item.id === activeId);
    const last = lastActive.current;
    lastActive.current = index < 0 ? null : { id: items[index]!.id, index };
    if (index >= 0 || last === null || last.id !== activeId || items.length === 0) return;
    // Focus that went elsewhere meanwhile stays there.
    const focused = document.activeElement;
    if (focused !== null && focused !== document.body && focused.isConnected) return;
    const at = Math.min(last.index, items.length - 1);
    setActiveId(items[at]!.id);
    if (!focusDrawn(at)) pending.current = at;
  }, [items, activeId, focusDrawn]);

  const virtualRows = virtualizer.getVirtualItems();
  const first = virtualRows[0]?.index ?? 0;
  return (
    // eslint-disable-next-line jsx-a11y/no-noninteractive-element-interactions -- the list takes the arrow keys and focus of its entries (delegation); each entry is focusable
    <ul ref={list} className="relative" style={{ height: virtualizer.getTotalSize() }} data-testid="sidebar-entries" onKeyDown={onKeyDown} onFocus={onFocus}>
      {virtualRows.flatMap((row) =>
        Array.from({ length: columns }, (_, column) => {
          const index = row.index * columns + column;
          const item = items[index];
          if (item === undefined) return null;
          return (
            <LibrarySidebarItem
              key={item.id}
              item={item}
              isCollapsed={isCollapsed}
              viewMode={viewMode}
              asCard={asCard}
              itemRef={index === first * columns ? measure : undefined}
              tabIndex={index === activeIndex ? 0 : -1}
              placement={{
                position: "absolute",
                top: row.start,
                left: `calc(${column} * (100% + ${gap}px) / ${columns})`,
                width: `calc((100% - ${(columns - 1) * gap}px) / ${columns})`,
              }}
            />
          );
        }),
      )}
    </ul>
  );
}
