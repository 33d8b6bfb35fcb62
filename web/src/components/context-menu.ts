// The context-menu frame's records and placement rules (the items of each menu
// belong to the screen that opens it).

import { useCallback, useState, type MouseEvent as ReactMouseEvent, type ReactNode } from "react";

export interface MenuItem {
  id: string;
  label: string;
  icon?: ReactNode;
  onSelect?: () => void;
  disabled?: boolean;
  destructive?: boolean;
  /** The item is a divider line only. */
  separator?: boolean;
  /** One level deep. */
  subItems?: MenuItem[];
}

export interface ContextMenuState {
  x: number;
  y: number;
  items: MenuItem[];
  /** The button the menu was opened from, where the focus goes back to (else the focused element). */
  opener?: HTMLElement;
}

export const MENU_WIDTH = 224;
export const MENU_MARGIN = 8;
export const MENU_ROW_HEIGHT = 36;

/** The menu's height before it is measured. */
export function estimateMenuHeight(count: number): number {
  return count * MENU_ROW_HEIGHT + 12;
}

/** Top-left corner of a menu of `height` opened at (x, y), kept inside the window. */
export function placeMenu(
  x: number,
  y: number,
  height: number,
  viewport: { width: number; height: number },
): { left: number; top: number } {
  return {
    left: Math.max(MENU_MARGIN, Math.min(x, viewport.width - MENU_WIDTH - MENU_MARGIN)),
    top: Math.max(MENU_MARGIN, Math.min(y, viewport.height - height - MENU_MARGIN)),
  };
}

/** A menu's state with `open` (at the pointer), `openAt` and `close`. */
export function useContextMenu() {
  const [state, setState] = useState<ContextMenuState | null>(null);
  const open = useCallback((event: ReactMouseEvent | MouseEvent, items: MenuItem[]) => {
    event.preventDefault();
    event.stopPropagation();
    const button = event.currentTarget instanceof HTMLButtonElement ? event.currentTarget : null;
    // A button pressed by a key or an assistive technology's click has no pointer: the menu opens under it.
    if (button && event.detail === 0) {
      const box = button.getBoundingClientRect();
      setState({ x: box.left, y: box.bottom, items, opener: button });
    } else {
      setState({ x: event.clientX, y: event.clientY, items, ...(button ? { opener: button } : {}) });
    }
  }, []);
  /** Opens the menu at a point of the window (under a button, for example). */
  const openAt = useCallback((x: number, y: number, items: MenuItem[]) => setState({ x, y, items }), []);
  const close = useCallback(() => setState(null), []);
  return { state, open, openAt, close };
}
