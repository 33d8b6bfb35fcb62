import { Heart, MoreHorizontal, Pause, Play } from "lucide-react";
import type { Track } from "../../api/contracts";
import { useTrackLike } from "../library";
import { canControlPlayback, isSameTrack, playerStore, usePlayerStore } from "../player";
import { ContextMenu } from "../../components/ContextMenu";
import { useContextMenu } from "../../components/context-menu";
import { useTrackMenu } from "./track-menu";

export interface TrackActionBarProps {
  track: Track;
  contextTracks?: readonly Track[];
  contextLabel?: string | null;
}

/** The action row of one song: play or pause it, like it, open its menu. */
export function TrackActionBar({ track, contextTracks, contextLabel = null }: TrackActionBarProps) {
  const isCurrent = usePlayerStore((s) => isSameTrack(s.nowPlaying?.id, track.id));
  const isPlaying = usePlayerStore((s) => isCurrent && s.isPlaying);
  const canControl = usePlayerStore(canControlPlayback);
  const { liked, busy, toggle } = useTrackLike(track.id);
  const menu = useContextMenu();
  const buildMenu = useTrackMenu();

  const play = () => {
    const player = playerStore.getState();
    if (isSameTrack(player.nowPlaying?.id, track.id)) {
      if (player.isPlaying) player.pause();
      else player.resume();
      return;
    }
    player.playTrack(track, {
      contextTracks,
      context: { type: "album", id: track.albumId, label: contextLabel },
    });
  };

  return (
    <div className="flex items-center gap-6 px-8 py-4">
      <button
        type="button"
        aria-label={`${isPlaying ? "Pause" : "Play"} ${track.title}`}
        disabled={!canControl}
        onClick={play}
        className="flex size-14 items-center justify-center rounded-full bg-accent-bright text-on-accent shadow-lg hover:scale-105 disabled:opacity-50"
      >
        {isPlaying ? (
          <Pause aria-hidden className="size-6" fill="currentColor" />
        ) : (
          <Play aria-hidden className="size-6" fill="currentColor" />
        )}
      </button>
      <button
        type="button"
        aria-label={liked ? "Remove from Liked Songs" : "Save to Liked Songs"}
        aria-pressed={liked === true}
        // Not disabled: a disabled button drops the keyboard focus; a press while one runs is ignored.
        aria-disabled={busy || undefined}
        onClick={toggle}
        className={liked ? "text-accent" : "text-fg-muted hover:text-fg"}
      >
        <Heart aria-hidden className="size-8" fill={liked ? "currentColor" : "none"} />
      </button>
      <button
        type="button"
        aria-label="More options for this track"
        onClick={(event) => menu.open(event, buildMenu(track, { placement: "actionBar" }))}
        className="text-fg-muted hover:text-fg"
      >
        <MoreHorizontal aria-hidden className="size-8" />
      </button>
      <ContextMenu state={menu.state} onClose={menu.close} />
    </div>
  );
}
