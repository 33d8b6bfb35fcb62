// The genre catalogue of the client: twenty names and their slugs.

export const GENRE_NAMES = [
  "Pop",
  "Hip-Hop",
  "Rock",
  "Indie",
  "Electronic",
  "R&B",
  "Bollywood",
  "Punjabi",
  "Classical",
  "Jazz",
  "Metal",
  "Lo-Fi",
  "Devotional",
  "Folk",
  "Ghazal",
  "Soundtrack",
  "K-Pop",
  "Afrobeats",
  "Reggaeton",
  "Ambient",
] as const;

/** Lower case, "&" as "n", every run of other characters than letters and digits as "-", no "-" at either end. */
export function genreSlug(name: string): string {
  return name
    .toLowerCase()
    .replace(/&/g, "n")
    .replace(/[^a-z0-9]+/g, "-")
    .replace(/^-+|-+$/g, "");
}

export const GENRES: readonly { name: string; slug: string }[] = GENRE_NAMES.map((name) => ({ name, slug: genreSlug(name) }));

/** The playback context id of a genre. */
export function genreContextId(slug: string): string {
  return `genre:${slug}`;
}

/** A genre's slug from a context id or slug ("genre:" cut off). */
export function genreSlugOf(id: string): string {
  return id.startsWith("genre:") ? id.slice("genre:".length) : id;
}
