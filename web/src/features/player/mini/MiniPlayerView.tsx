import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import {
  Heart,
  Maximize2,
  Pause,
  Play,
  Repeat,
  Repeat1,
  Shuffle,
  SkipBack,
  SkipForward,
  Volume1,
  Volume2,
  VolumeX,
} from "lucide-react";
import { artworkImageProps } from "../../../api/images";
import { exitMiniPlayer } from "../../../desktop/mini-player";
import { useAudioEngine } from "../audioEngineContext";
import { playerLibrary } from "../libraryLinks";
import { playerStore, usePlayerStore } from "../playerStore";
import { useUIStore } from "../../../components/ui-store";
import { formatTime, volumeLevel } from "../viewRules";
import { backdropUrl } from "../fullscreen/pictures";
import { barFraction, seekTargetMs } from "./seek";

const BUTTON =
  "flex size-8 items-center justify-center rounded-full text-white/75 hover:text-white disabled:opacity-40 data-[on]:text-[rgb(var(--qvn-accent-bright))]";

/** The whole window while the mini player is active. */
export function MiniPlayerView() {
  const track = usePlayerStore((s) => s.nowPlaying);
  const backdrop = backdropUrl(track?.artworkUrl);

  return (
    <div
      data-testid="mini-player"
      className="relative flex h-screen select-none flex-col overflow-hidden bg-[rgb(var(--qvn-base))] text-white"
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
          className="flex size-6 items-center justify-center rounded text-white/70 hover:bg-white/10 hover:text-white"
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
            <p className="truncate text-xs text-white/70">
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
  const progress = usePlayerStore((s) => s.progress);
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
    <div className="flex items-center gap-2 text-[10px] tabular-nums text-white/70">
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
        <div className="h-1 w-full overflow-hidden rounded-full bg-white/25">
          <div className="h-full bg-white group-hover:bg-[rgb(var(--qvn-accent-bright))]" style={{ width: `${fill}%` }} />
        </div>
      </div>
      <span>{formatTime(duration)}</span>
    </div>
  );
}

function Buttons() {
  const track = usePlayerStore((s) => s.nowPlaying);
  const isPlaying = usePlayerStore((s) => s.isPlaying);
  const shuffle = usePlayerStore((s) => s.shuffle);
  const repeatMode = usePlayerStore((s) => s.repeatMode);
  const { ensureContext } = useAudioEngine();
  const like = playerLibrary().useTrackLike(track?.id);
  const store = playerStore.getState();

  const togglePlayback = () => {
    const state = playerStore.getState();
    if (!state.isPlaying) void ensureContext().catch(() => {});
    state.togglePlayback();
  };
  // The toggle shows the new mark at once and puts the old one back when the
  // service refuses; a mark back where it was when the toggle ends is a failure.
  const toggleFrom = useRef<boolean | null>(null);
  useEffect(() => {
    const from = toggleFrom.current;
    if (from === null || like.busy) return;
    toggleFrom.current = null;
    if ((like.liked === true) === from) useUIStore.getState().showError("Could not update Liked Songs.");
  }, [like.busy, like.liked]);
  const toggleLike = () => {
    toggleFrom.current = like.liked === true;
    like.toggle();
  };

  return (
    <div className="flex items-center justify-between">
      <LikeButton liked={like.liked === true} disabled={track === null || like.busy} onToggle={toggleLike} />
      <IconButton label="Shuffle" on={shuffle !== "off"} onClick={() => store.toggleShuffle()}>
        <Shuffle aria-hidden className="size-4" />
      </IconButton>
      <IconButton label="Previous" onClick={() => playerStore.getState().previous()}>
        <SkipBack aria-hidden className="size-4 fill-current" />
      </IconButton>
      <button
        type="button"
        aria-label={isPlaying ? "Pause" : "Play"}
        title={isPlaying ? "Pause" : "Play"}
        disabled={track === null}
        onClick={togglePlayback}
        className="flex size-9 items-center justify-center rounded-full bg-white text-black hover:scale-105 disabled:opacity-40"
      >
        {isPlaying ? <Pause aria-hidden className="size-4 fill-current" /> : <Play aria-hidden className="size-4 fill-current" />}
      </button>
      <IconButton label="Next" onClick={() => playerStore.getState().next()}>
        <SkipForward aria-hidden className="size-4 fill-current" />
      </IconButton>
      <IconButton label="Repeat" on={repeatMode !== "off"} onClick={() => playerStore.getState().cycleRepeatMode()}>
        {repeatMode === "track" ? <Repeat1 aria-hidden className="size-4" /> : <Repeat aria-hidden className="size-4" />}
      </IconButton>
      <VolumeControl />
    </div>
  );
}

function IconButton({
  label,
  on = false,
  onClick,
  disabled,
  children,
}: {
  label: string;
  on?: boolean;
  onClick: () => void;
  disabled?: boolean;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={label}
      data-on={on || undefined}
      disabled={disabled}
      onClick={onClick}
      className={BUTTON}
    >
      {children}
    </button>
  );
}

function LikeButton({ liked, disabled, onToggle }: { liked: boolean; disabled: boolean; onToggle: () => void }) {
  const label = liked ? "Remove from Liked Songs" : "Add to Liked Songs";
  return (
    <IconButton label={label} on={liked} disabled={disabled} onClick={onToggle}>
      <Heart aria-hidden className={`size-4 ${liked ? "fill-current" : ""}`} />
    </IconButton>
  );
}

function VolumeControl() {
  const volume = usePlayerStore((s) => s.volume);
  const muted = usePlayerStore((s) => s.isMuted);
  const setVolume = usePlayerStore((s) => s.setVolume);
  const [open, setOpen] = useState(false);
  const level = volumeLevel(volume, muted);
  const Icon = level === "muted" ? VolumeX : level === "low" ? Volume1 : Volume2;
  const shown = muted ? 0 : volume;
  return (
    <div className="relative flex items-center" onMouseLeave={() => setOpen(false)} data-testid="mini-volume">
      {open && (
        <input
          type="range"
          min={0}
          max={1}
          step={0.01}
          value={shown}
          aria-label="Volume level"
          onChange={(event) => setVolume(Number(event.currentTarget.value))}
          className="qvn-slider absolute bottom-9 right-0 w-24"
          style={{ "--qvn-slider-fill": `${shown * 100}%` } as CSSProperties}
        />
      )}
      <IconButton label="Volume" on={open} onClick={() => setOpen((value) => !value)}>
        <Icon aria-hidden className="size-4" />
      </IconButton>
    </div>
  );
}
