// The track table's keyboard: one Tab stop for the whole list (the active row),
// Up/Down and Home/End between rows, Left/Right through the active row's buttons
// and links, the Menu key or Shift+F10 for the row's menu. Enter on a row plays
// it (the row handles that itself).

import { useCallback, useLayoutEffect, useRef, useState, type FocusEvent, type KeyboardEvent } from "react";
import { defaultRangeExtractor, type Range } from "@tanstack/react-virtual";

/** The row a key moves to from `current` in a list of `count` rows, or null when the key moves none. */
export function gridRowTarget(key: string, current: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return Math.min(current + 1, count - 1);
    case "ArrowUp":
      return Math.max(current - 1, 0);
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

function rowOf(target: EventTarget | null, grid: HTMLElement): HTMLElement | null {
  const row = target instanceof Element ? target.closest<HTMLElement>('[role="row"][aria-rowindex]') : null;
  return row && grid.contains(row) ? row : null;
}


function controlsOf(row: HTMLElement): HTMLElement[] {
  return Array.from(row.querySelectorAll<HTMLElement>("a[href], button:not(:disabled)"));
}

function isMenuKey(event: KeyboardEvent): boolean {
  return event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey && !event.ctrlKey && !event.altKey);
}

/**
 * Keyboard state of a windowed track table of `count` rows. The returned
 * `rangeExtractor` keeps the active row rendered even when it is scrolled
 * away, so the list never loses its Tab stop. Rows carry their position as
 * `aria-rowindex` (1-based), after `headerRows` header rows.
 */
export function useTrackGrid(count: number, headerRows = 1) {
  const rowIndexOffset = headerRows + 1;
  const positionOf = useCallback((row: HTMLElement) => Number(row.getAttribute("aria-rowindex")) - rowIndexOffset, [rowIndexOffset]);
  const [active, setActive] = useState(0);
  const current = count === 0 ? 0 : Math.min(active, count - 1);
  const gridRef = useRef<HTMLDivElement>(null);
  const focusPending = useRef(false);

  useLayoutEffect(() => {
    if (!focusPending.current) return;
    focusPending.current = false;
    const row = gridRef.current?.querySelector<HTMLElement>(`[role="row"][aria-rowindex="${current + rowIndexOffset}"]`);
    row?.scrollIntoView({ block: "nearest" });
    row?.focus({ preventScroll: true });
  }, [current, rowIndexOffset]);

  // A row can leave the list while it holds the focus (a song removed with its button or menu): the
  // focus then goes to the row now at the active position, not to the page.
  const lastFocused = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    const lost = lastFocused.current;
    if (lost === null || lost.isConnected) return;
    lastFocused.current = null;
    if (document.activeElement !== null && document.activeElement !== document.body) return;
    gridRef.current?.querySelector<HTMLElement>(`[role="row"][aria-rowindex="${current + rowIndexOffset}"]`)?.focus({ preventScroll: true });
  }, [count, current, rowIndexOffset]);

  const moveTo = useCallback((index: number) => {
    focusPending.current = true;
    setActive(index);
  }, []);

  const onKeyDown = useCallback(
    (event: KeyboardEvent<HTMLElement>) => {
      const grid = gridRef.current;
      if (!grid || event.defaultPrevented || event.altKey || event.metaKey || event.ctrlKey) return;
      const row = rowOf(event.target, grid);
      if (!row) return;
      if (isMenuKey(event)) {
        event.preventDefault();
        const box = row.getBoundingClientRect();
        row.dispatchEvent(
          new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: box.left + 48, clientY: box.bottom }),
        );
        return;
      }
      if (event.shiftKey) return;
      if (event.key === "ArrowRight" || event.key === "ArrowLeft") {
        const controls = controlsOf(row);
        const at = event.target === row ? -1 : controls.indexOf(event.target as HTMLElement);
        const next = event.key === "ArrowRight" ? Math.min(at + 1, controls.length - 1) : at - 1;
        event.preventDefault();
        if (next < 0) row.focus();
        else controls[next]?.focus();
        return;
      }
      const target = gridRowTarget(event.key, positionOf(row), count);
      if (target === null) return;
      event.preventDefault();
      moveTo(target);
    },
    [count, moveTo, positionOf],
  );

  /** Pointer or programmatic focus inside a row makes it the active row. */
  const onFocus = useCallback((event: FocusEvent<HTMLElement>) => {
    const grid = gridRef.current;
    const row = grid ? rowOf(event.target, grid) : null;
    if (row) setActive(positionOf(row));
    if (event.target instanceof HTMLElement) lastFocused.current = event.target;
  }, [positionOf]);

  const rangeExtractor = useCallback(
    (range: Range) => {
      const indexes = defaultRangeExtractor(range);
      if (count === 0 || indexes.includes(current)) return indexes;
      return [...indexes, current].sort((a, b) => a - b);
    },
    [count, current],
  );

  /** The attributes of the row at `index`: its position and whether it is the Tab stop. */
  const rowProps = (index: number) => ({ ariaRowIndex: index + rowIndexOffset, tabIndex: index === current ? (0 as const) : (-1 as const) });

  return { gridRef, active: current, onKeyDown, onFocus, rangeExtractor, rowProps };
}
