import { createContext, useContext, type RefObject } from "react";

/** The element that scrolls the page's content (the layout's main panel). */
export const ScrollContainerContext = createContext<RefObject<HTMLElement | null> | null>(null);

export function useScrollContainer(): RefObject<HTMLElement | null> | null {
  return useContext(ScrollContainerContext);
}
