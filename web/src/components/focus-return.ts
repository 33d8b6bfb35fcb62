// Dialogs opened without a trigger of their own (by state, a shortcut or a menu
// item) give the focus back to whatever had it when they opened; for a menu
// item, which goes with its menu, that is the button that opened the menu. An
// opener that has gone in the meantime hands on to what stands in its place.

import { useRef, useState } from "react";
import { focusBack } from "./keep-focus";

/** A menu opened at a point has a stand-in button; this maps it to the element the menu was opened from. */
export const pointMenuOpeners = new WeakMap<Element, HTMLElement>();

/**
 * The element a dialog opening now gives the focus back to: the focused one, or the opener of the menu
 * it is in (for a submenu, of the menu that holds the submenu's row: both go with the dialog's opening).
 */
export function focusReturnTarget(): HTMLElement | null {
  let target = document.activeElement instanceof HTMLElement && document.activeElement !== document.body ? document.activeElement : null;
  for (let menu = target?.closest<HTMLElement>('[role="menu"][id]'); menu; menu = target?.closest<HTMLElement>('[role="menu"][id]')) {
    const menuButton = document.querySelector<HTMLElement>(`[aria-controls="${CSS.escape(menu.id)}"]`);
    if (!menuButton || menu.contains(menuButton)) break;
    target = pointMenuOpeners.get(menuButton) ?? menuButton;
  }
  return target;
}

/**
 * The focus return of a dialog shown while `isOpen`. The opener is read as the dialog is drawn open:
 * by the time the dialog mounts, a menu whose item opened it is gone with the focus it held, and a
 * field of the dialog may have taken the focus (then the dialog's own open hook does not run).
 */
export function useFocusReturn(isOpen = true) {
  const [opened, setOpened] = useState<{ isOpen: boolean; opener: HTMLElement | null }>({ isOpen: false, opener: null });
  if (opened.isOpen !== isOpen) setOpened({ isOpen, opener: isOpen ? focusReturnTarget() : opened.opener });
  const openedLater = useRef<HTMLElement | null>(null);
  return {
    /** Runs before the dialog moves the focus in, unless something inside already has it. */
    onOpenAutoFocus: () => {
      openedLater.current = focusReturnTarget();
    },
    onCloseAutoFocus: (event: Event) => {
      event.preventDefault();
      const element = opened.opener ?? openedLater.current;
      openedLater.current = null;
      if (element) focusBack(element);
    },
  };
}

export type FocusReturn = ReturnType<typeof useFocusReturn>;
