// Pictures of the full-screen player: the blurred backdrop's source and the
// artist image rule.

import { resolveArtworkUrl } from "../../../api/images";

export const APP_ICON_URL = "/marketing/quorvane-icon.png";
const SIZE_TOKEN = /500x500|150x150|50x50/;
const DEFAULT_ARTIST_IMAGE = "artist-default-film";

/** The backdrop's picture: the largest size of the artwork, fetched 256 wide; null without a picture. */
export function backdropUrl(url: string | null | undefined): string | null {
  if (typeof url !== "string" || url === "") return null;
  const resolved = resolveArtworkUrl(url.replace(SIZE_TOKEN, "500x500"), 256);
  return typeof resolved === "string" && resolved !== "" ? resolved : null;
}

/** Whether an artist image is the service's stand-in for artists without one. */
export function isDefaultArtistImage(url: string | null | undefined): boolean {
  return typeof url === "string" && url.includes(DEFAULT_ARTIST_IMAGE);
}

/** An artist's picture for a card: the application icon in place of the service's stand-in. */
export function artistCardImage(url: string | null | undefined, width = 256): string | null {
  if (typeof url !== "string" || url === "") return null;
  if (isDefaultArtistImage(url)) return APP_ICON_URL;
  const resolved = resolveArtworkUrl(url, width);
  return typeof resolved === "string" ? resolved : null;
}

/** The artist image of artist mode (its source address): none for the service's stand-in. */
export function artistStageImage(url: string | null | undefined): string | null {
  if (typeof url !== "string" || url === "" || isDefaultArtistImage(url)) return null;
  return url;
}

/** The elements among which Tab moves: focusable, enabled and visible. */
export function visibleFocusables(container: HTMLElement): HTMLElement[] {
  const candidates = container.querySelectorAll<HTMLElement>(
    'a[href], button, input, select, textarea, summary, [tabindex]:not([tabindex="-1"]), [contenteditable="true"]',
  );
  const isUncheckedRadio = (element: HTMLElement) =>
    element instanceof HTMLInputElement &&
    element.type === "radio" &&
    !element.checked &&
    element.name !== "" &&
    container.querySelector(`input[type="radio"][name="${CSS.escape(element.name)}"]:checked`) !== null;
  return Array.from(candidates).filter(
    (element) =>
      !(element as HTMLButtonElement).disabled &&
      !isUncheckedRadio(element) &&
      element.tabIndex >= 0 &&
      element.closest("[inert]") === null &&
      element.getClientRects().length > 0 &&
      !(element instanceof HTMLInputElement && element.type === "hidden"),
  );
}

/** The element Tab (or Shift+Tab) moves to inside `container`, wrapping at both ends. */
export function nextFocus(container: HTMLElement, active: Element | null, backwards: boolean): HTMLElement | null {
  const items = visibleFocusables(container);
  if (items.length === 0) return null;
  const index = active instanceof HTMLElement ? items.indexOf(active) : -1;
  if (index === -1) return backwards ? items[items.length - 1]! : items[0]!;
  const next = (index + (backwards ? -1 : 1) + items.length) % items.length;
  return items[next]!;
}
