import { useEffect, useRef, useState, type KeyboardEvent, type MouseEvent } from "react";
import { Heart, Maximize2, Repeat, Repeat1, Shuffle, SkipBack, SkipForward } from "lucide-react";
import { artworkImageProps } from "../../../api/images";
import { exitMiniPlayer } from "../../../desktop/mini-player";
import { playerLibrary } from "../libraryLinks";
import { playerStore, usePlayerStore, useShownProgress } from "../playerStore";
import { useUIStore } from "../../../components/ui-store";
import { IconButton, PlayPauseButton, VolumeIcon, VolumeSlider } from "../PlayerBar";
import { formatTime } from "../viewRules";
import { backdropUrl } from "../fullscreen/pictures";
import { barFraction, seekTargetMs } from "./seek";

const BUTTON = "text-fg/75 hover:text-fg disabled:hover:text-fg/75";

/**
 * The whole window while the mini player is active. It takes the focus as it opens: what had it is
 * hidden with the frame, and the focus would fall to the page's body. The view itself (not a button)
 * takes it, so Space still plays and pauses and the first Tab reaches its first button.
 */
export function MiniPlayerView() {
  const track = usePlayerStore((s) => s.nowPlaying);
  const backdrop = backdropUrl(track?.artworkUrl);
  const root = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!root.current?.contains(document.activeElement)) root.current?.focus({ preventScroll: true });
  }, []);

  return (
    <div
      ref={root}
      tabIndex={-1}
      data-on-media=""
      data-testid="mini-player"
      className="relative flex h-screen select-none flex-col overflow-hidden bg-surface text-fg outline-none"
    >
      {backdrop && (
        <img
          src={backdrop}
          alt=""
          aria-hidden
          className="pointer-events-none absolute inset-0 size-full scale-125 object-cover opacity-50 blur-2xl"
        />
      )}
      <div data-shell-drag-region className="relative flex h-7 shrink-0 items-center justify-between px-2">
        <span aria-hidden className="grid grid-cols-4 gap-0.5 opacity-50">
          {Array.from({ length: 8 }, (_, i) => (
            <span key={i} className="size-1 rounded-full bg-white" />
          ))}
        </span>
        <button
          type="button"
          aria-label="Back to the full app"
          title="Back to the full app"
          onClick={() => void exitMiniPlayer()}
          className="flex size-6 items-center justify-center rounded text-fg/70 hover:bg-ink/10 hover:text-fg"
        >
          <Maximize2 aria-hidden className="size-3.5" />
        </button>
      </div>
      <div className="relative flex min-h-0 flex-1 gap-3 px-3 pb-2">
        <img
          {...artworkImageProps(track?.artworkUrl, 256)}
          alt=""
          className="aspect-square h-full max-h-28 shrink-0 rounded object-cover shadow-lg"
        />
        <div className="flex min-w-0 flex-1 flex-col justify-between">
          <div className="min-w-0">
            <p className="truncate text-sm font-bold">{track ? track.title : "Nothing playing"}</p>
            <p className="truncate text-xs text-fg/70">
              {track ? track.artists.map((a) => a.name).join(", ") : "Pick something in the full app"}
            </p>
          </div>
          <SeekRow />
          <Buttons />
        </div>
      </div>
    </div>
  );
}

function SeekRow() {
  const progress = useShownProgress();
  const duration = usePlayerStore((s) => s.duration);
  const hasTrack = usePlayerStore((s) => s.nowPlaying !== null);
  const seek = usePlayerStore((s) => s.seek);
  const seconds = Math.floor(progress / 1000);
  const total = Math.floor(duration / 1000);
  const fill = duration > 0 ? Math.min(100, (progress / duration) * 100) : 0;

  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const target = seekTargetMs(barFraction(event.clientX, event.currentTarget.getBoundingClientRect()), duration);
    if (target !== null) seek(target);
  };
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const step = { ArrowLeft: -1, ArrowDown: -1, ArrowRight: 1, ArrowUp: 1 }[event.key];
    if (step === undefined || !(duration > 0)) return;
    event.preventDefault();
    seek(Math.min(duration, Math.max(0, (seconds + step * 5) * 1000)));
  };

  return (
    <div className="flex items-center gap-2 text-[10px] tabular-nums text-fg/70">
      <span>{formatTime(progress)}</span>
      <div
        role="slider"
        aria-label="Seek"
        aria-valuemin={0}
        aria-valuemax={total}
        aria-valuenow={seconds}
        aria-valuetext={formatTime(progress)}
        aria-disabled={!hasTrack || duration <= 0 || undefined}
        tabIndex={hasTrack ? 0 : -1}
        onClick={onClick}
        onKeyDown={onKeyDown}
        className="group relative flex h-3 flex-1 cursor-pointer items-center"
      >
        <div className="h-1 w-full overflow-hidden rounded-full bg-ink/25">
          <div className="h-full bg-white group-hover:bg-accent-bright" style={{ width: `${fill}%` }} />
        </div>
      </div>
      <span>{formatTime(duration)}</span>
    </div>
  );
}

function Buttons() {
  const track = usePlayerStore((s) => s.nowPlaying);
  const shuffle = usePlayerStore((s) => s.shuffle);
  const repeatMode = usePlayerStore((s) => s.repeatMode);
  const like = playerLibrary().useTrackLike(track?.id);

  // The toggle shows the new mark at once and puts the old one back when the
  // service refuses; a mark back where it was when the toggle ends is a failure.
  // It is read on the toggled song, which may no longer be the one playing.
  const [toggled, setToggled] = useState<{ trackId: string; from: boolean } | null>(null);
  const toggledLike = playerLibrary().useTrackLike(toggled?.trackId ?? null);
  const ended = useRef<typeof toggled>(null);
  useEffect(() => {
    if (toggled === null || toggledLike.busy || ended.current === toggled) return;
    ended.current = toggled;
    if ((toggledLike.liked === true) === toggled.from) useUIStore.getState().showError("Could not update Liked Songs.");
  }, [toggled, toggledLike.busy, toggledLike.liked]);
  const toggleLike = () => {
    if (track === null) return;
    // A press the toggle ignores (its state still unknown) has nothing to report.
    if (like.toggle()) setToggled({ trackId: track.id, from: like.liked === true });
  };
  const liked = like.liked === true;
  const likeLabel = liked ? "Remove from Liked Songs" : "Add to Liked Songs";

  return (
    <div className="flex items-center justify-between">
      <IconButton
        label={likeLabel}
        pressed={liked}
        disabled={track === null}
        pending={like.busy}
        onClick={toggleLike}
        className={BUTTON}
      >
        <Heart aria-hidden className={`size-4 ${liked ? "fill-current" : ""}`} />
      </IconButton>
      <IconButton
        label="Shuffle"
        pressed={shuffle !== "off"}
        onClick={() => playerStore.getState().toggleShuffle()}
        className={BUTTON}
      >
        <Shuffle aria-hidden className="size-4" />
      </IconButton>
      <IconButton label="Previous" onClick={() => playerStore.getState().previous()} className={BUTTON}>
        <SkipBack aria-hidden className="size-4 fill-current" />
      </IconButton>
      <PlayPauseButton className="bg-white text-black hover:text-black disabled:hover:text-black" />
      <IconButton label="Next" onClick={() => playerStore.getState().next()} className={BUTTON}>
        <SkipForward aria-hidden className="size-4 fill-current" />
      </IconButton>
      <IconButton
        label="Repeat"
        pressed={repeatMode !== "off"}
        onClick={() => playerStore.getState().cycleRepeatMode()}
        className={BUTTON}
      >
        {repeatMode === "track" ? <Repeat1 aria-hidden className="size-4" /> : <Repeat aria-hidden className="size-4" />}
      </IconButton>
      <VolumeControl />
    </div>
  );
}

/** A "Volume" button that shows the volume slider above it until the pointer leaves. */
function VolumeControl() {
  const [open, setOpen] = useState(false);
  return (
    <div className="relative flex items-center" onMouseLeave={() => setOpen(false)} data-testid="mini-volume">
      {open && <VolumeSlider label="Volume level" className="absolute bottom-9 right-0 w-24" />}
      <IconButton label="Volume" pressed={open} onClick={() => setOpen((value) => !value)} className={BUTTON}>
        <VolumeIcon />
      </IconButton>
    </div>
  );
}
