// Dialogs opened without a trigger of their own (by state, a shortcut or a menu
// item) give the focus back to whatever had it when they opened.

import { useRef } from "react";

export function useFocusReturn() {
  const opener = useRef<HTMLElement | null>(null);
  return {
    /** Runs before the dialog moves the focus in: the focused element is still the opener. */
    onOpenAutoFocus: () => {
      opener.current = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    },
    onCloseAutoFocus: (event: Event) => {
      event.preventDefault();
      const element = opener.current;
      opener.current = null;
      if (element?.isConnected) element.focus({ preventScroll: true });
    },
  };
}
