// A grid of at most eight song tiles that play within the whole list.

import type { MouseEvent } from "react";
import { Music, Pause, Play } from "lucide-react";
import type { Track } from "../../api/contracts";
import { entityPath, shortId } from "../../api/ids";
import { resolveArtworkUrl } from "../../api/images";
import { AppLink } from "../../components/AppLink";
import { ContextMenu } from "../../components/ContextMenu";
import { PlayingBars } from "../../components/PlayingBars";
import { useContextMenu } from "../../components/context-menu";
import { useTrackMenu } from "../collection";
import { playerStore, usePlayerStore } from "../player";

export const GRID_SIZE = 8;

export function RecentlyPlayedGrid({ items, contextLabel }: { items: readonly Track[]; contextLabel: string }) {
  const nowPlayingId = usePlayerStore((s) => (s.nowPlaying ? shortId(s.nowPlaying.id) : null));
  const isPlaying = usePlayerStore((s) => s.isPlaying);
  const menu = useContextMenu();
  const trackMenu = useTrackMenu();

  const play = (track: Track) => {
    const player = playerStore.getState();
    if (nowPlayingId === shortId(track.id)) {
      if (player.isPlaying) player.pause();
      else player.resume();
      return;
    }
    player.playTrack(track, { contextTracks: items, context: { type: "album", id: null, label: contextLabel } });
  };

  return (
    <>
      <ul className="grid grid-cols-[repeat(auto-fill,minmax(240px,1fr))] gap-2" aria-label={contextLabel}>
        {items.slice(0, GRID_SIZE).map((track) => {
          const current = nowPlayingId === shortId(track.id);
          const playing = current && isPlaying;
          return (
            <li
              key={track.id}
              data-testid="recent-tile"
              onContextMenu={(event: MouseEvent) => menu.open(event, trackMenu(track, { placement: "recent" }))}
              className="group flex items-center gap-3 overflow-hidden rounded-md bg-ink/5 pr-3 hover:bg-ink/10"
            >
              {track.artworkUrl ? (
                <img src={resolveArtworkUrl(track.artworkUrl, 128)} alt="" className="size-14 shrink-0 object-cover" />
              ) : (
                <span className="flex size-14 shrink-0 items-center justify-center bg-highlight">
                  <Music aria-hidden className="size-5 text-fg-muted" />
                </span>
              )}
              <AppLink href={entityPath("track", track.id)} className={`min-w-0 flex-1 truncate text-sm font-bold hover:underline ${current ? "text-accent-bright" : ""}`}>
                {track.title}
              </AppLink>
              <button
                type="button"
                aria-label={`${playing ? "Pause" : "Play"} ${track.title}`}
                onClick={() => play(track)}
                className={`flex size-8 shrink-0 items-center justify-center rounded-full bg-accent-bright text-on-accent shadow ${
                  current ? "opacity-100" : "opacity-0 focus:opacity-100 group-hover:opacity-100"
                }`}
              >
                {playing ? (
                  <>
                    <span className="group-hover:hidden">
                      <PlayingBars />
                    </span>
                    <Pause aria-hidden className="hidden size-4 group-hover:block" fill="currentColor" />
                  </>
                ) : (
                  <Play aria-hidden className="size-4" fill="currentColor" />
                )}
              </button>
            </li>
          );
        })}
      </ul>
      <ContextMenu state={menu.state} onClose={menu.close} />
    </>
  );
}
