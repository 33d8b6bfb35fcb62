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
