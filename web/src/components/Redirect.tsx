// A replacing redirect that gives way to a newer navigation.

import { useContext, useEffect } from "react";
import { UNSAFE_NavigationContext, useLocation, useNavigate } from "react-router";
import { historyStillAt } from "../lib/paths";

/**
 * Replaces the current entry with `to` once rendered, unless the history has moved on since this
 * render (a link opened as the frame appeared): that location's own render decides instead.
 */
export function Redirect({ to }: { to: string }) {
  const navigate = useNavigate();
  const { pathname } = useLocation();
  const { navigator } = useContext(UNSAFE_NavigationContext);
  useEffect(() => {
    if (historyStillAt(navigator, pathname)) navigate(to, { replace: true });
  }, [navigate, navigator, pathname, to]);
  return null;
}
