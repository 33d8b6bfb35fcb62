// The now-playing bar at the bottom of the signed-in frame: the error notice,
// what plays, the transport, the seek bar and the right-hand controls.

import { useEffect, useRef, useState, type MouseEvent, type ReactNode, type RefObject } from "react";
import {
  CircleAlert,
  Heart,
  ListMusic,
  Loader2,
  Maximize2,
  MonitorSpeaker,
  Pause,
  PictureInPicture2,
  Play,
  Repeat,
  Repeat1,
  Shuffle,
  SkipBack,
  SkipForward,
  Volume1,
  Volume2,
  VolumeX,
  WifiOff,
} from "lucide-react";
import { twMerge } from "tailwind-merge";
import { AppLink } from "../../components/AppLink";
import { busyButton, useFocusAfterRemoval } from "../../components/keep-focus";
import { Slider } from "../../components/Slider";
import { useUIStore } from "../../components/ui-store";
import { enterMiniPlayer } from "../../desktop/mini-player";
import { useTogglePlayback } from "./audioEngineContext";
import { Artwork } from "./Artwork";
import { playerLibrary } from "./libraryLinks";
import { usePlayerSlots } from "./slots";
import { playerStore, usePlayerStore } from "./playerStore";
import type { PlayerErrorCode } from "./recovery";
import { SeekBar } from "./SeekBar";
import { ArtistLinks } from "./TrackLinks";
import { shortTrackId } from "./trackIds";
import { canControlPlayback, volumeLevel } from "./viewRules";

/** How long loading may last before the play button shows a spinner. */
export const BUSY_DELAY_MS = 300;


const INTERACTIVE = "button, a, input, select, textarea, [role='slider'], [role='button'], [role='link']";

function noticeTone(code: PlayerErrorCode): string {
  if (code === "rate_limited" || code === "gateway_unavailable" || code === "offline") {
    return "border-amber-400/40 bg-amber-400/10 text-warning";
  }
  if (code === "autoplay_blocked") return "border-sky-400/40 bg-sky-400/10 text-info";
  return "border-danger/40 bg-danger/10 text-danger";
}

const PLAY_PAUSE = 'button[aria-label="Play"], button[aria-label="Pause"]';
const DEVICE_PICKER = "[data-device-picker] button";

/**
 * The control of the bar that takes the focus from one of its parts that went away (the error notice,
 * the remote-playback strip): the play button, or, while it is off, the device picker's button.
 */
function stayingControl(bar: RefObject<HTMLElement | null>): HTMLElement | null {
  const candidates = [PLAY_PAUSE, DEVICE_PICKER].map((selector) => bar.current?.querySelector<HTMLElement>(selector) ?? null);
  return candidates.find((control) => control !== null && !control.matches(":disabled")) ?? null;
}

/** The notice of a playback error; Dismiss, pressed from the keyboard, leaves the focus on the bar's play button. */
function ErrorNotice({ bar }: { bar: RefObject<HTMLElement | null> }) {
  const error = usePlayerStore((s) => s.error);
  const noteDismissed = useFocusAfterRemoval(() => stayingControl(bar));
  if (error === null) return null;
  const Icon = error.code === "offline" ? WifiOff : CircleAlert;
  return (
    <div
      role="status"
      aria-live="polite"
      data-testid="player-error"
      className={`mx-auto mb-1 flex w-fit max-w-full items-center gap-2 rounded-md border px-3 py-1 text-xs ${noticeTone(error.code)}`}
    >
      <Icon aria-hidden className="size-4 shrink-0" />
      <span className="truncate">{error.message}</span>
      {error.retryAfterSeconds !== null && <span className="tabular-nums">{`${error.retryAfterSeconds}s`}</span>}
      <button
        type="button"
        onClick={(event) => {
          noteDismissed(event);
          playerStore.getState().clearError();
        }}
        className="rounded px-1.5 font-semibold underline-offset-2 hover:underline"
      >
        Dismiss
      </button>
    </div>
  );
}

export function IconButton({
  label,
  tooltip,
  pressed,
  disabled,
  onClick,
  busy,
  pending = false,
  className,
  children,
}: {
  label: string;
  tooltip?: string;
  pressed?: boolean;
  disabled?: boolean;
  busy?: boolean;
  /** A request of this button runs: it reads as disabled and takes no press, but keeps the focus. */
  pending?: boolean;
  onClick?: (event: MouseEvent<HTMLButtonElement>) => void;
  className?: string;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      title={tooltip ?? label}
      aria-pressed={pressed}
      aria-busy={busy || undefined}
      disabled={disabled}
      {...busyButton(pending, onClick)}
      className={twMerge(
        "relative flex size-8 items-center justify-center rounded-full text-fg-muted transition-colors hover:text-fg disabled:cursor-default disabled:opacity-40 disabled:hover:text-fg-muted aria-disabled:cursor-default aria-disabled:opacity-40 aria-disabled:hover:text-fg-muted",
        className,
        pressed && "text-accent-bright hover:text-accent-bright",
      )}
    >
      {children}
    </button>
  );
}

function LikeButton() {
  const track = usePlayerStore((s) => s.nowPlaying);
  const { liked, busy, toggle } = playerLibrary().useTrackLike(track?.id ?? null);
  return (
    <IconButton
      label="Save to your library"
      tooltip={liked ? "Remove from Your Library" : "Save to Your Library"}
      pressed={liked === true}
      disabled={track === null}
      // A toggle or a look-up runs: no press, but the focus stays.
      pending={busy}
      onClick={toggle}
    >
      <Heart aria-hidden className={twMerge("size-4", liked && "fill-current")} />
    </IconButton>
  );
}

function TrackInfo() {
  const track = usePlayerStore((s) => s.nowPlaying);
  return (
    <div className="flex min-w-0 items-center gap-3">
      <Artwork url={track?.artworkUrl} size={64} className="size-14 shrink-0 rounded object-cover" />
      <div className="min-w-0">
        <div className="truncate text-sm font-medium">
          {track ? (
            <AppLink href={`/track/${encodeURIComponent(shortTrackId(track.id))}`} className="hover:underline">
              {track.title}
            </AppLink>
          ) : (
            "Nothing playing"
          )}
        </div>
        <div className="truncate text-xs text-fg-muted">
          {track === null ? "Pick a track to start" : <ArtistLinks track={track} />}
        </div>
      </div>
      <LikeButton />
    </div>
  );
}

/** True once the intent is to play and loading has lasted longer than the busy delay. */
function useBusy(): boolean {
  const waiting = usePlayerStore((s) => s.isPlaying && (s.status === "loading" || s.status === "stalled"));
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    if (!waiting) return;
    const timer = setTimeout(() => setBusy(true), BUSY_DELAY_MS);
    return () => {
      clearTimeout(timer);
      setBusy(false);
    };
  }, [waiting]);
  return waiting && busy;
}

/** The Play/Pause button, shared by every view that shows the transport. */
export function PlayPauseButton({ className, iconClassName }: { className?: string; iconClassName?: string }) {
  const isPlaying = usePlayerStore((s) => s.isPlaying);
  const loaded = usePlayerStore((s) => s.nowPlaying !== null);
  const canControl = usePlayerStore(canControlPlayback);
  const togglePlayback = useTogglePlayback();
  const busy = useBusy();
  const label = isPlaying ? "Pause" : "Play";
  const Icon = isPlaying ? Pause : Play;
  return (
    <IconButton
      label={label}
      busy={busy}
      disabled={!loaded || !canControl}
      onClick={togglePlayback}
      className={twMerge(
        "size-9 bg-ink text-paper hover:scale-105 hover:text-paper disabled:hover:text-paper",
        className,
      )}
    >
      {busy ? (
        <Loader2 aria-hidden className={twMerge("size-4 animate-spin", iconClassName)} />
      ) : (
        <Icon aria-hidden className={twMerge("size-4 fill-current", iconClassName)} />
      )}
    </IconButton>
  );
}

const SHUFFLE_LABELS = { off: "Enable shuffle", normal: "Enable smart shuffle", smart: "Disable shuffle" } as const;
const REPEAT_LABELS = { off: "Enable repeat", context: "Enable repeat one", track: "Disable repeat" } as const;

/** The playback buttons and the seek bar; `held` as for `SeekBar`. */
export function Transport({ held = false }: { held?: boolean }) {
  const loaded = usePlayerStore((s) => s.nowPlaying !== null);
  const canControl = usePlayerStore(canControlPlayback);
  const shuffle = usePlayerStore((s) => s.shuffle);
  const repeatMode = usePlayerStore((s) => s.repeatMode);
  const off = !loaded || !canControl;
  return (
    <div className="flex w-full max-w-[40rem] flex-col items-center gap-1">
      <div className="flex items-center gap-3">
        <IconButton
          label={SHUFFLE_LABELS[shuffle]}
          pressed={shuffle !== "off"}
          disabled={off}
          onClick={() => playerStore.getState().toggleShuffle()}
        >
          <Shuffle aria-hidden className="size-4" />
          {shuffle === "smart" && (
            <span aria-hidden data-testid="smart-shuffle-mark" className="absolute right-0.5 top-0.5 text-[8px] leading-none">
              ✦
            </span>
          )}
        </IconButton>
        <IconButton label="Previous track" tooltip="Previous" disabled={off} onClick={() => playerStore.getState().previous()}>
          <SkipBack aria-hidden className="size-4 fill-current" />
        </IconButton>
        <PlayPauseButton />
        <IconButton label="Next track" tooltip="Next" disabled={off} onClick={() => playerStore.getState().next()}>
          <SkipForward aria-hidden className="size-4 fill-current" />
        </IconButton>
        <IconButton
          label={REPEAT_LABELS[repeatMode]}
          pressed={repeatMode !== "off"}
          disabled={off}
          onClick={() => playerStore.getState().cycleRepeatMode()}
        >
          {repeatMode === "track" ? <Repeat1 aria-hidden className="size-4" /> : <Repeat aria-hidden className="size-4" />}
        </IconButton>
      </div>
      <SeekBar disabled={off} held={held} />
    </div>
  );
}

/** The speaker icon of the volume controls: muted, low or high. */
export function VolumeIcon({ className }: { className?: string }) {
  const icon = usePlayerStore((s) => volumeLevel(s.volume, s.isMuted));
  const Icon = icon === "muted" ? VolumeX : icon === "low" ? Volume1 : Volume2;
  return <Icon aria-hidden data-level={icon} className={twMerge("size-4", className)} />;
}

/** The volume slider, showing 0 while muted. */
export function VolumeSlider({ label = "Volume", className }: { label?: string; className?: string }) {
  const level = usePlayerStore((s) => (s.isMuted ? 0 : s.volume));
  return (
    <Slider
      label={label}
      min={0}
      max={1}
      step={0.01}
      value={level}
      valueText={`${Math.round(level * 100)}%`}
      onChange={(value) => playerStore.getState().setVolume(value)}
      className={className}
    />
  );
}

/** The queue toggle, mute button and volume slider. */
export function VolumeControls({ showQueueToggle = true }: { showQueueToggle?: boolean }) {
  const isMuted = usePlayerStore((s) => s.isMuted);
  const queued = usePlayerStore((s) => s.queue.length);
  const queueOpen = useUIStore((s) => s.queuePanelOpen);
  return (
    <div className="flex items-center gap-1">
      {showQueueToggle && (
        <button
          type="button"
          aria-label="Queue"
          title="Queue"
          aria-pressed={queueOpen}
          onClick={() => useUIStore.getState().toggleQueuePanel()}
          className={twMerge(
            "flex h-8 items-center gap-1 rounded-full px-2 text-xs text-fg-muted hover:text-fg",
            queueOpen && "text-accent-bright hover:text-accent-bright",
          )}
        >
          <ListMusic aria-hidden className="size-4" />
          {queued > 0 && <span className="tabular-nums">{`${queued} queued`}</span>}
        </button>
      )}
      <IconButton label={isMuted ? "Unmute" : "Mute"} onClick={() => playerStore.getState().toggleMute()}>
        <VolumeIcon />
      </IconButton>
      <VolumeSlider className="w-24" />
    </div>
  );
}

function RightControls() {
  const nowPlayingOpen = useUIStore((s) => s.nowPlayingPanelOpen);
  const isFullScreen = usePlayerStore((s) => s.isFullScreen);
  const { DevicePicker } = usePlayerSlots();
  return (
    <div className="flex items-center justify-end gap-1">
      <IconButton
        label="Now Playing View"
        pressed={nowPlayingOpen}
        onClick={() => useUIStore.getState().toggleNowPlayingPanel()}
      >
        <PictureInPicture2 aria-hidden className="size-4" />
      </IconButton>
      <IconButton label="Open mini player" tooltip="Mini player" onClick={() => void enterMiniPlayer()}>
        <MonitorSpeaker aria-hidden className="size-4" />
      </IconButton>
      {DevicePicker && (
        <span data-device-picker className="contents">
          <DevicePicker />
        </span>
      )}
      <VolumeControls showQueueToggle={!isFullScreen} />
      <IconButton
        label="Full screen view"
        tooltip="Full screen"
        pressed={isFullScreen}
        onClick={() => playerStore.getState().toggleFullScreen()}
      >
        <Maximize2 aria-hidden className="size-4" />
      </IconButton>
    </div>
  );
}

/** The bar; a click outside its controls opens or closes the full-screen player. */
export function PlayerBar() {
  const { RemotePlaybackStrip } = usePlayerSlots();
  // Under the full-screen player, which shows its own.
  const covered = usePlayerStore((s) => s.isFullScreen);
  const bar = useRef<HTMLElement>(null);
  const onClick = (event: MouseEvent<HTMLElement>) => {
    const target = event.target;
    // A pop-over of the bar's controls (the device picker's panel) is drawn elsewhere in the page,
    // but its clicks still come up through the bar's components: they are not clicks on the bar.
    if (!(target instanceof Element) || !event.currentTarget.contains(target)) return;
    if (target.closest(INTERACTIVE)) return;
    playerStore.getState().toggleFullScreen();
  };
  return (
    // eslint-disable-next-line jsx-a11y/click-events-have-key-events, jsx-a11y/no-noninteractive-element-interactions -- a click on the bar's empty space is a pointer shortcut; the keyboard has the Full screen view button
    <section
      ref={bar}
      aria-label="Playback controls"
      data-frame-region="player-bar"
      data-testid="player-bar"
      onClick={onClick}
      className="shrink-0 bg-paper px-4 pb-2 pt-1 text-fg"
    >
      <ErrorNotice bar={bar} />
      <div className="grid grid-cols-[minmax(0,1fr)_minmax(0,2fr)_minmax(0,1fr)] items-center gap-4">
        <TrackInfo />
        <Transport held={covered} />
        <RightControls />
      </div>
      {RemotePlaybackStrip && <RemotePlaybackStrip focusAfterClose={() => stayingControl(bar)} />}
    </section>
  );
}
