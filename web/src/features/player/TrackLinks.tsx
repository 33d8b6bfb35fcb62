// Links from a track to its artists' pages.

import type { Track } from "../../api/contracts";
import { AppLink } from "../../components/AppLink";
import { shortTrackId } from "./trackIds";

/** The track's artists, each a link to its page, separated by ", ". */
export function ArtistLinks({ track }: { track: Track }) {
  return (
    <>
      {track.artists.map((artist, index) => (
        <span key={`${artist.id}-${index}`}>
          {index > 0 && ", "}
          <AppLink href={`/artist/${encodeURIComponent(shortTrackId(artist.id))}`} className="hover:underline">
            {artist.name}
          </AppLink>
        </span>
      ))}
    </>
  );
}
