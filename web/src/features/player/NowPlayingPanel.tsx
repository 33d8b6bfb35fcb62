// The Now Playing View panel on the right of the frame: the playing track in
// large, its artist and what comes next.

import { useQuery } from "@tanstack/react-query";
import { Heart, MoreHorizontal, X } from "lucide-react";
import { twMerge } from "tailwind-merge";
import type { Track } from "../../api/contracts";
import { AppLink } from "../../components/AppLink";
import { ContextMenu } from "../../components/ContextMenu";
import { useContextMenu } from "../../components/context-menu";
import { useUIStore } from "../../components/ui-store";
import { Artwork, DecodedArtwork } from "./Artwork";
import { contextHeading, contextTitle } from "./viewRules";
import { artistDetailQuery } from "./fullscreen/ArtistSide";
import { artistCardImage } from "./fullscreen/pictures";
import { playerLibrary } from "./libraryLinks";
import { usePlayerSlots } from "./slots";
import { IconButton, PlayPauseButton } from "./PlayerBar";
import { usePlayerStore } from "./playerStore";
import { artistNames } from "./QueueList";
import { ArtistLinks } from "./TrackLinks";
import { SidePanel } from "./QueuePanel";
import { shortTrackId } from "./trackIds";
import { belowElement, useCloseWithTrack, useTrackMenu } from "./trackMenu";
import { numberFormat } from "../../lib/intl";

export const NOW_PLAYING_PANEL_WIDTH = 340;
const LISTENERS = numberFormat("en-US");

/** The track's artwork at 500 px: the "50x50" size token of its URL is replaced. */
export function largeArtworkUrl(url: string | null | undefined): string | null {
  if (typeof url !== "string" || url === "") return null;
  return url.replace("50x50", "500x500");
}

/** Play/pause, the like and the track's menu, until the library's own row takes this place. */
function ActionRow({ track }: { track: Track }) {
  const { liked, busy, toggle } = playerLibrary().useTrackLike(track.id);
  const menu = useContextMenu();
  const trackMenu = useTrackMenu();
  useCloseWithTrack(track.id, menu.close);
  const likeLabel = liked ? "Remove from Liked Songs" : "Save to Liked Songs";
  return (
    <div className="flex items-center gap-2">
      <PlayPauseButton className="size-10" />
      <IconButton label={likeLabel} pressed={liked === true} pending={busy} onClick={toggle}>
        <Heart aria-hidden className={twMerge("size-5", liked && "fill-current")} />
      </IconButton>
      <IconButton
        label="More options for this track"
        onClick={(event) => menu.open(belowElement(event.currentTarget), trackMenu(track, { addToQueue: true }))}
      >
        <MoreHorizontal aria-hidden className="size-5" />
      </IconButton>
      <ContextMenu state={menu.state} onClose={menu.close} />
    </div>
  );
}

function AboutArtist({ artistId }: { artistId: string }) {
  const detail = useQuery(artistDetailQuery(artistId));
  const { FollowArtistButton } = usePlayerSlots();
  const artist = detail.data;
  const image = artistCardImage(artist?.imageUrl, 512);
  return (
    <section aria-labelledby="np-about" className="overflow-hidden rounded-lg bg-ink/5">
      <h3 id="np-about" className="px-4 pt-4 text-sm font-bold">
        About the artist
      </h3>
      {image !== null && <img alt="" src={image} className="mt-3 aspect-video w-full object-cover" />}
      <div className="flex items-center gap-3 p-4">
        <div className="min-w-0 flex-1">
          {artist ? (
            <AppLink
              href={`/artist/${encodeURIComponent(shortTrackId(artistId))}`}
              className="block truncate font-semibold hover:underline"
            >
              {artist.name}
            </AppLink>
          ) : (
            <div className="h-5 w-32 rounded bg-ink/10" />
          )}
          <div className="text-xs text-fg-muted">
            {artist && artist.monthlyListeners > 0 ? `${LISTENERS.format(artist.monthlyListeners)} monthly listeners` : "Artist"}
          </div>
        </div>
        {artist && FollowArtistButton && <FollowArtistButton artistId={artist.id} artistName={artist.name} />}
      </div>
    </section>
  );
}

function NextUp() {
  const next = usePlayerStore((s) => s.queue[s.queueIndex + 1] ?? null);
  if (next === null) return null;
  return (
    <section aria-labelledby="np-next" className="rounded-lg bg-ink/5 p-4">
      <div className="mb-2 flex items-center">
        <h3 id="np-next" className="flex-1 text-sm font-bold">
          Next in queue
        </h3>
        <button
          type="button"
          onClick={() => useUIStore.getState().openQueuePanel()}
          className="text-xs font-semibold text-fg-muted hover:text-fg hover:underline"
        >
          Open Queue
        </button>
      </div>
      <div className="flex items-center gap-3">
        <Artwork url={next.track.artworkUrl} size={64} className="size-10 rounded object-cover" />
        <div className="min-w-0">
          <div className="truncate text-sm">{next.track.title}</div>
          <div className="truncate text-xs text-fg-muted">{artistNames(next.track)}</div>
        </div>
      </div>
    </section>
  );
}

function PanelContent() {
  const track = usePlayerStore((s) => s.nowPlaying);
  const context = usePlayerStore((s) => s.context);
  const { DeviceChip, TrackActionRow } = usePlayerSlots();
  const menu = useContextMenu();
  const trackMenu = useTrackMenu();
  useCloseWithTrack(track?.id, menu.close);
  const heading = contextHeading(context);
  const eyebrow = heading?.eyebrow ?? "Now playing";
  const title = contextTitle(context) ?? track?.albumTitle ?? "Now Playing View";
  return (
    <>
      <header className="flex items-start gap-2 px-4 pb-2 pt-4">
        <div className="min-w-0 flex-1">
          <div className="truncate text-xs text-fg-muted">{eyebrow}</div>
          <h2 className="truncate text-base font-bold">{title}</h2>
        </div>
        {track !== null && (
          <IconButton
            label="More options"
            onClick={(event) => menu.open(belowElement(event.currentTarget), trackMenu(track, { addToQueue: true }))}
          >
            <MoreHorizontal aria-hidden className="size-4" />
          </IconButton>
        )}
        <IconButton label="Close Now Playing View" onClick={() => useUIStore.getState().closeNowPlayingPanel()}>
          <X aria-hidden className="size-4" />
        </IconButton>
        <ContextMenu state={menu.state} onClose={menu.close} />
      </header>
      <div className="flex min-h-0 flex-1 flex-col gap-4 overflow-y-auto px-4 pb-4">
        {track === null ? (
          <div className="flex flex-col items-center gap-1 py-12 text-center">
            <p className="font-semibold">Nothing is playing</p>
            <p className="text-sm text-fg-muted">Play a song to see its details here.</p>
          </div>
        ) : (
          <>
            <div className="aspect-square w-full overflow-hidden rounded-lg bg-ink/5">
              <DecodedArtwork url={largeArtworkUrl(track.artworkUrl)} width={1000} className="size-full object-cover" />
            </div>
            <div className="min-w-0">
              <AppLink
                href={`/track/${encodeURIComponent(shortTrackId(track.id))}`}
                className="block truncate text-xl font-bold hover:underline"
              >
                {track.title}
              </AppLink>
              <div className="truncate text-sm text-fg-muted">
                <ArtistLinks track={track} />
              </div>
            </div>
            {DeviceChip && <DeviceChip />}
            {TrackActionRow ? <TrackActionRow track={track} /> : <ActionRow track={track} />}
            {track.artists[0] && <AboutArtist artistId={track.artists[0].id} />}
            <NextUp />
          </>
        )}
      </div>
    </>
  );
}

export function NowPlayingPanel() {
  const open = useUIStore((s) => s.nowPlayingPanelOpen);
  return (
    <SidePanel open={open} label="Now Playing View" testId="now-playing-panel" width={NOW_PLAYING_PANEL_WIDTH}>
      <PanelContent />
    </SidePanel>
  );
}
