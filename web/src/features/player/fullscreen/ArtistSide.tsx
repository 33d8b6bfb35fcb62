import { useState, type MouseEvent } from "react";
import { useQuery } from "@tanstack/react-query";
import { useNavigate } from "react-router";
import { Loader2, Play } from "lucide-react";
import type { Track } from "../../../api/contracts";
import { shortId } from "../../../api/endpoints";
import { artworkImageProps } from "../../../api/images";
import { ContextMenu, type ContextMenuState } from "../../../components/ContextMenu";
import { shownError } from "../../../components/fallbacks";
import { useUIStore } from "../../../components/ui-store";
import { artistQuery, similarTracksQuery } from "../../../query/queries";
import { usePlayerStore } from "../playerStore";
import { goToAlbumItem, goToArtistItem, useAddToPlaylistItem } from "../trackMenu";
import { canControlPlayback } from "../viewRules";
import { artistCardImage } from "./pictures";
import { numberFormat } from "../../../lib/intl";

export const SIMILAR_SONGS = 10;
export const ARTIST_DETAIL_STALE_TIME_MS = 600_000;

export const SIMILAR_CONTEXT = { type: "queue", id: null, label: "Similar Songs" } as const;

/** Ten songs like the given one (kept 10 minutes, under the track's recommendations). */
export const similarSongsQuery = (trackId: string) => similarTracksQuery(trackId, SIMILAR_SONGS);

/** An artist's details, the artist page's own entry kept 10 minutes; a missing answer fails the read. */
export const artistDetailQuery = (artistId: string) => ({
  ...artistQuery(shortId(artistId)),
  staleTime: ARTIST_DETAIL_STALE_TIME_MS,
  retry: false,
});

const listeners = numberFormat("en-US");
const artistPath = (id: string) => `/artist/${encodeURIComponent(shortId(id))}`;

/** The artist side of the full-screen player: the artist, what plays next, featured artists, similar songs. */
export function ArtistSide({ track, onLeave }: { track: Track; onLeave: () => void }) {
  const navigate = useNavigate();
  const go = (path: string) => {
    onLeave();
    navigate(path);
  };
  const nextItem = usePlayerStore((s) => s.queue[s.queueIndex + 1] ?? null);
  const playNow = usePlayerStore((s) => s.playNow);
  const toggleQueuePanel = useUIStore((s) => s.toggleQueuePanel);
  const [first, ...others] = track.artists;

  return (
    <aside aria-label="About the artist" className="hidden w-80 shrink-0 flex-col gap-6 overflow-y-auto pb-4 lg:flex">
      {first && <AboutArtist artistId={first.id} onOpen={() => go(artistPath(first.id))} />}

      <section className="flex flex-col gap-2 rounded-lg bg-black/30 p-4">
        <div className="flex items-center justify-between">
          <h3 className="font-bold">Next in queue</h3>
          <button type="button" className="text-sm font-semibold text-fg/70 hover:text-fg" onClick={toggleQueuePanel}>
            Open queue
          </button>
        </div>
        {nextItem ? (
          <button
            type="button"
            className="flex items-center gap-3 rounded p-1 text-left hover:bg-ink/10"
            onClick={() => playNow(nextItem.track)}
          >
            <img {...artworkImageProps(nextItem.track.artworkUrl, 64)} alt="" className="size-12 rounded object-cover" />
            <span className="min-w-0">
              <span className="block truncate font-medium">{nextItem.track.title}</span>
              <span className="block truncate text-sm text-fg/70">
                {nextItem.track.artists.map((a) => a.name).join(", ")}
              </span>
            </span>
          </button>
        ) : (
          <p className="text-sm text-fg/70">End of queue</p>
        )}
      </section>

      {others.length > 0 && (
        <section className="flex flex-col gap-2 rounded-lg bg-black/30 p-4">
          <h3 className="font-bold">Featuring</h3>
          {others.map((artist) => (
            <FeaturedArtist key={artist.id} id={artist.id} name={artist.name} onOpen={() => go(artistPath(artist.id))} />
          ))}
        </section>
      )}

      <SimilarSongs track={track} go={go} />
    </aside>
  );
}

function AboutArtist({ artistId, onOpen }: { artistId: string; onOpen: () => void }) {
  const detail = useQuery(artistDetailQuery(artistId));
  return (
    <section className="flex flex-col gap-2">
      <h3 className="font-bold">About the artist</h3>
      {detail.isPending ? (
        <div role="status" aria-label="Loading" className="flex h-40 items-center justify-center rounded-lg bg-black/30">
          <Loader2 aria-hidden className="size-6 animate-spin" />
        </div>
      ) : shownError(detail) !== null || detail.data === undefined ? (
        <p className="rounded-lg bg-black/30 p-4 text-sm text-fg/70">Artist details unavailable</p>
      ) : (
        <button type="button" onClick={onOpen} className="overflow-hidden rounded-lg bg-black/30 text-left hover:bg-black/40">
          {artistCardImage(detail.data.imageUrl, 512) && (
            <img src={artistCardImage(detail.data.imageUrl, 512)!} alt="" className="aspect-video w-full object-cover" />
          )}
          <span className="block p-4">
            <span className="block text-lg font-bold">{detail.data.name}</span>
            <span className="block text-sm text-fg/70">
              {`${listeners.format(detail.data.monthlyListeners)} monthly listeners`}
            </span>
          </span>
        </button>
      )}
    </section>
  );
}

function FeaturedArtist({ id, name, onOpen }: { id: string; name: string; onOpen: () => void }) {
  const detail = useQuery(artistDetailQuery(id));
  const image = artistCardImage(detail.data?.imageUrl, 96);
  return (
    <button type="button" onClick={onOpen} className="flex items-center gap-3 rounded p-1 text-left hover:bg-ink/10">
      {image ? (
        <img src={image} alt="" className="size-10 rounded-full object-cover" />
      ) : (
        <span aria-hidden className="size-10 rounded-full bg-ink/10" />
      )}
      <span className="truncate font-medium">{name}</span>
    </button>
  );
}

function SimilarSongs({ track, go }: { track: Track; go: (path: string) => void }) {
  const similar = useQuery(similarSongsQuery(track.id));
  const canControl = usePlayerStore(canControlPlayback);
  const playTrack = usePlayerStore((s) => s.playTrack);
  const addToQueue = usePlayerStore((s) => s.addToQueue);
  const [menu, setMenu] = useState<ContextMenuState | null>(null);
  const addToPlaylistItem = useAddToPlaylistItem();

  const openMenu = (event: MouseEvent, song: Track) => {
    event.preventDefault();
    setMenu({
      x: event.clientX,
      y: event.clientY,
      items: [
        ...[addToPlaylistItem(song)].filter((item) => item !== null),
        { id: "add-to-queue", label: "Add to queue", onSelect: () => addToQueue(song) },
        goToArtistItem(song, go),
        goToAlbumItem(song, go),
      ],
    });
  };

  return (
    <section className="flex flex-col gap-2">
      <h3 className="font-bold">Similar Songs</h3>
      {similar.isPending ? (
        <ul aria-label="Loading similar songs" className="flex flex-col gap-2">
          {Array.from({ length: 5 }, (_, i) => (
            <li key={i} className="h-14 rounded bg-ink/10 motion-safe:animate-pulse" />
          ))}
        </ul>
      ) : shownError(similar) !== null || similar.data === undefined || similar.data.length === 0 ? (
        <p className="text-sm text-fg/70">No similar songs found</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {similar.data.map((song) => (
            <li
              key={song.id}
              onContextMenu={(event) => openMenu(event, song)}
              className="group flex items-center gap-3 rounded p-1 hover:bg-ink/10"
            >
              <span className="relative shrink-0">
                <img {...artworkImageProps(song.artworkUrl, 64)} alt="" className="size-12 rounded object-cover" />
                {canControl && (
                  <button
                    type="button"
                    aria-label={`Play ${song.title}`}
                    title={`Play ${song.title}`}
                    onClick={() => playTrack(song, { contextTracks: similar.data, context: { ...SIMILAR_CONTEXT } })}
                    className="absolute inset-0 flex items-center justify-center rounded bg-black/50 opacity-0 focus-visible:opacity-100 group-hover:opacity-100"
                  >
                    <Play aria-hidden className="size-5 fill-current" />
                  </button>
                )}
              </span>
              <span className="min-w-0">
                <span className="block truncate font-medium">{song.title}</span>
                <span className="block truncate text-sm text-fg/70">{song.artists.map((a) => a.name).join(", ")}</span>
              </span>
            </li>
          ))}
        </ul>
      )}
      <ContextMenu state={menu} onClose={() => setMenu(null)} />
    </section>
  );
}
