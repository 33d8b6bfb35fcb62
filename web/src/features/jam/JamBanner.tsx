// The strip above the player bar while the user is in a room: a link back to
// the Jam screen with the host's picture.

import { Music } from "lucide-react";
import { resolveArtworkUrl } from "../../api/images";
import type { JamBannerData } from "./banner";
import { AppLink } from "../../components/AppLink";

export function JamBanner({ title, hostName, hostAvatarUrl }: JamBannerData) {
  return (
    <div data-testid="jam-banner" className="mx-2 mb-1 flex items-center gap-3 rounded-lg bg-accent/18 px-3 py-1.5 text-sm">
      {hostAvatarUrl ? (
        <img src={resolveArtworkUrl(hostAvatarUrl, 64)} alt={hostName} className="size-6 rounded-full object-cover" />
      ) : (
        <span aria-hidden className="flex size-6 items-center justify-center rounded-full bg-ink/10">
          <Music className="size-3.5" />
        </span>
      )}
      <AppLink href="/jam" aria-label={title} className="truncate font-bold hover:underline">
        {title}
      </AppLink>
    </div>
  );
}
