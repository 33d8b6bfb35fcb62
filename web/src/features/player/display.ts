// What the player's panels show of an artist.

/** The application's mark, shown in place of the service's default artist picture. */
export const APP_ICON_URL = "/marketing/quorvane-icon.png";

/** An artist picture, or the application's mark for the service's default one. */
export function artistImage(url: string | null | undefined): string | null {
  if (typeof url !== "string" || url === "") return null;
  return url.includes("artist-default-film") ? APP_ICON_URL : url;
}

/** "1,234,567 monthly listeners". */
export function monthlyListeners(count: number): string {
  return `${count.toLocaleString("en-US")} monthly listeners`;
}
