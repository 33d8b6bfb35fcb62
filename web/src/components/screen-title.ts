// The window's title names the screen the user is on: "<screen or entity name> – Quorvane".

import { useEffect } from "react";
import { useLocation } from "react-router";

export const APP_NAME = "Quorvane";

export function screenTitle(name: string | null | undefined): string {
  const text = (name ?? "").trim();
  return text === "" ? APP_NAME : `${text} – ${APP_NAME}`;
}

/**
 * Sets the document's title to `name` while the current path is shown. The
 * routes give each screen its name; a screen that shows one entity calls this
 * again with the entity's name once it has it (nothing or an empty name keeps
 * the route's name).
 */
export function useScreenTitle(name: string | null | undefined): void {
  const { pathname } = useLocation();
  useEffect(() => {
    if ((name ?? "").trim() !== "") document.title = screenTitle(name);
  }, [name, pathname]);
}
