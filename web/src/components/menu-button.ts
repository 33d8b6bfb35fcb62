// A menu opened from a button. The menu library opens it on a pointer press or a key; an activation
// that comes as a bare click (an assistive technology's "press", `element.click()`) has neither, so
// such a click, one with no press before it, opens and closes it too.

import { useState, type MouseEvent } from "react";

export function useMenuButton() {
  const [open, setOpen] = useState(false);
  return {
    root: { open, onOpenChange: setOpen },
    trigger: {
      onClick: (event: MouseEvent) => {
        if (event.detail === 0) setOpen((shown) => !shown);
      },
    },
  };
}
