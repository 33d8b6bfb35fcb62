// A menu opened from a button. The menu library opens it on a pointer press or a key; an activation
// that comes as a bare click (an assistive technology's "press", `element.click()`) has neither, so
// such a click, one with no press before it, opens and closes it too. The menu is not modal, as the
// context menus are not: a modal one hides the rest of the page from assistive technology, though the
// page's controls stay focusable, and a press outside closes it either way.

import { useState, type MouseEvent } from "react";

export function useMenuButton() {
  const [open, setOpen] = useState(false);
  return {
    root: { open, onOpenChange: setOpen, modal: false },
    trigger: {
      onClick: (event: MouseEvent) => {
        if (event.detail === 0) setOpen((shown) => !shown);
      },
    },
  };
}
