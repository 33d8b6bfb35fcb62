// Which outside catalogue sources may serve which uses, and the web hosts
// that serve each source's artwork. The artwork host allow-list of the image
// proxy is derived from the two tables.

export type SourceUse = "metadata" | "artwork" | "playback" | "offline" | "lyrics";

export interface SourcePolicy {
  uses: readonly SourceUse[];
  basis: string;
}

export type SourcePolicyTable = Readonly<Record<string, SourcePolicy>>;

export const SOURCE_POLICY: SourcePolicyTable = {
  "nodelink:spotify": {
    uses: ["metadata", "artwork", "playback", "offline"],
    basis: "Licensed catalogue metadata and cover art.",
  },
  "nodelink:applemusic": {
    uses: ["metadata", "artwork", "playback", "offline"],
    basis: "Licensed catalogue metadata and cover art.",
  },
  "nodelink:tidal": {
    uses: ["metadata", "artwork", "playback", "offline"],
    basis: "Licensed catalogue metadata and cover art.",
  },
  "nodelink:deezer": {
    uses: ["metadata", "artwork", "playback", "offline"],
    basis: "Licensed catalogue metadata and cover art.",
  },
  "nodelink:amazonmusic": {
    uses: ["metadata", "artwork", "playback", "offline"],
    basis: "Licensed catalogue metadata and cover art.",
  },
  "nodelink:ytmusic": {
    uses: ["metadata", "artwork", "playback", "offline"],
    basis: "Licensed catalogue metadata and cover art.",
  },
  "nodelink:youtube": {
    uses: ["metadata", "playback", "offline"],
    basis: "Video thumbnails are not album artwork.",
  },
  "nodelink:soundcloud": {
    uses: ["playback", "offline"],
    basis: "Streams only; uploader images are not catalogue artwork.",
  },
  "nodelink:lyrics": {
    uses: ["lyrics"],
    basis: "Lyrics provider.",
  },
};

/** Host domains that serve each source's artwork. */
export const ARTWORK_HOST_TABLE: Readonly<Record<string, readonly string[]>> = {
  "nodelink:spotify": ["i.scdn.co", "mosaic.scdn.co"],
  "nodelink:applemusic": ["mzstatic.com"],
  "nodelink:deezer": ["dzcdn.net"],
  "nodelink:tidal": ["resources.tidal.com"],
  "nodelink:amazonmusic": ["m.media-amazon.com", "images-na.ssl-images-amazon.com"],
  "nodelink:ytmusic": ["googleusercontent.com"],
  "nodelink:youtube": ["i.ytimg.com"],
};

export function isSourceAllowed(
  source: string,
  use: SourceUse,
  table: SourcePolicyTable = SOURCE_POLICY,
): boolean {
  if (!Object.prototype.hasOwnProperty.call(table, source)) return false;
  const entry = table[source];
  return entry !== undefined && entry.uses.includes(use);
}

/** Artwork domains of every source allowed to serve artwork, in table order, once each. */
export function artworkHosts(table: SourcePolicyTable = SOURCE_POLICY): string[] {
  const hosts: string[] = [];
  for (const [source, domains] of Object.entries(ARTWORK_HOST_TABLE)) {
    if (!isSourceAllowed(source, "artwork", table)) continue;
    for (const domain of domains) {
      if (!hosts.includes(domain)) hosts.push(domain);
    }
  }
  return hosts;
}
