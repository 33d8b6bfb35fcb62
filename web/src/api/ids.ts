// Identity rules shared by the player, the library and the pages: catalogue
// ids of the service's own provider, UUIDs, radio stations and the encoding
// of data-made path segments.

/** The short id of a catalogue id: the text after its last ":". */
export function shortId(id: string): string {
  return id.slice(id.lastIndexOf(":") + 1);
}

export const UUID_PATTERN = /^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$/;

/** Whether a text has the form of a UUID (8-4-4-4-12 hexadecimal digits). */
export function isUuid(value: unknown): value is string {
  return typeof value === "string" && UUID_PATTERN.test(value);
}

/**
 * Whether a playback context plays a radio station of the service: a radio
 * context whose id is a station's UUID. A genre plays as radio too, with the
 * id "genre:" + slug, which names no station.
 */
export function isStationContext(context: { type: string; id: string | null } | null | undefined): boolean {
  return context?.type === "radio" && isUuid(context.id);
}

export const OWN_TRACK_PREFIX = "quorvane:track:";
export const OWN_ARTIST_PREFIX = "quorvane:artist:";

/** The id of a track of the service's own catalogue from a provider track id (its last segment). */
export function ownTrackId(providerTrackId: string): string {
  return OWN_TRACK_PREFIX + shortId(providerTrackId);
}

/** The id given to an artist known only by name. */
export function artistIdFromName(name: string): string {
  return OWN_ARTIST_PREFIX + name;
}

/**
 * A value made into one path segment of a route or request path: "/", "%",
 * "?" and the like are encoded, and a segment of only dots too, so that it
 * cannot step up a level.
 */
export function pathSegment(value: string | number): string {
  const encoded = encodeURIComponent(String(value));
  return /^\.+$/.test(encoded) ? encoded.replace(/\./g, "%2E") : encoded;
}

/** The in-app path of an entity, from its id's last segment: "/track/…", "/album/…", "/artist/…", "/playlist/…". */
export function entityPath(kind: "track" | "album" | "artist" | "playlist", id: string): string {
  return `/${kind}/${pathSegment(kind === "playlist" ? id : shortId(id))}`;
}
