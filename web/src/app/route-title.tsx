import { useScreenTitle } from "../components/screen-title";

/** Names the window after the route; rendered before the screen, so a screen that names its entity wins. */
export function RouteTitle({ name }: { name: string }) {
  useScreenTitle(name);
  return null;
}
