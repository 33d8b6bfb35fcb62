// Dialogs opened without a trigger of their own (by state, a shortcut or a menu
// item) give the focus back to whatever had it when they opened; for a menu
// item, which goes with its menu, that is the button that opened the menu.

import { useRef } from "react";

/** A menu opened at a point has a stand-in button; this maps it to the element the menu was opened from. */
export const pointMenuOpeners = new WeakMap<Element, HTMLElement>();

export function useFocusReturn() {
  const opener = useRef<HTMLElement | null>(null);
  return {
    /** Runs before the dialog moves the focus in: the focused element is still the opener. */
    onOpenAutoFocus: () => {
      const active = document.activeElement instanceof HTMLElement ? document.activeElement : null;
      const menu = active?.closest<HTMLElement>('[role="menu"][id]');
      const menuButton = menu ? document.querySelector<HTMLElement>(`[aria-controls="${CSS.escape(menu.id)}"]`) : null;
      opener.current = (menuButton && pointMenuOpeners.get(menuButton)) ?? menuButton ?? active;
    },
    onCloseAutoFocus: (event: Event) => {
      event.preventDefault();
      const element = opener.current;
      opener.current = null;
      if (element?.isConnected) element.focus({ preventScroll: true });
    },
  };
}
