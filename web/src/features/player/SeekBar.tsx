// The seek bar: elapsed time, the bar (with what is buffered) and the total.
// Dragging or holding a key scrubs locally; the store seeks once, on release.
// Its row is a layout of its own (`qvn-seek-row`): the time and the bar change each second, and
// otherwise each change laid out and drew again much of the window around them.

import { useEffect, useRef, useState, type CSSProperties, type KeyboardEvent, type PointerEvent } from "react";
import { formatTime } from "./viewRules";
import { playerStore, usePlayerStore, useShownProgress } from "./playerStore";

export const SEEK_STEP_MS = 250;
const SCRUB_KEYS = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp", "PageDown"]);

const clamp = (value: number, max: number) => Math.min(max, Math.max(0, Number.isFinite(value) ? value : 0));

/** `held`: the bar lies under another view and stands still until it is seen again. */
export function SeekBar({ disabled, held = false, className }: { disabled: boolean; held?: boolean; className?: string }) {
  const progress = useShownProgress(held);
  const duration = usePlayerStore((s) => s.duration);
  // In whole percents: the stream's download moves the bar no more often than that.
  const buffered = usePlayerStore((s) => (s.duration > 0 ? Math.round(Math.min(100, (s.buffered / s.duration) * 100)) : 0));
  const trackId = usePlayerStore((s) => s.nowPlaying?.id ?? null);
  const [scrubValue, setScrubValue] = useState<number | null>(null);
  const scrubbing = useRef(false);
  const latest = useRef(0);
  const max = duration > 0 ? duration : 1;
  const off = disabled || duration <= 0;

  const begin = (value: number) => {
    if (scrubbing.current) return;
    scrubbing.current = true;
    latest.current = value;
    setScrubValue(value);
    playerStore.getState().beginScrub();
  };
  const end = (value?: number) => {
    if (!scrubbing.current) return;
    scrubbing.current = false;
    const target = clamp(value ?? latest.current, max);
    setScrubValue(null);
    playerStore.getState().endScrub(target);
  };

  // A new track ends a scrub where the store stands.
  useEffect(() => {
    if (!scrubbing.current) return;
    scrubbing.current = false;
    setScrubValue(null);
    playerStore.getState().endScrub(playerStore.getState().progress);
  }, [trackId]);

  const shown = scrubValue ?? clamp(progress, max);
  const fill = (shown / max) * 100;
  const loaded = Math.max(fill, buffered);
  const style = { "--qvn-seek-fill": `${fill}%`, "--qvn-seek-loaded": `${loaded}%` } as CSSProperties;

  return (
    <div className={`qvn-seek-row flex w-full items-center gap-2 text-[11px] tabular-nums text-fg-muted ${className ?? ""}`}>
      <span data-testid="elapsed" className="w-10 text-right">
        {formatTime(shown)}
      </span>
      <input
        type="range"
        aria-label="Seek"
        aria-valuetext={formatTime(shown)}
        min={0}
        max={max}
        step={SEEK_STEP_MS}
        value={shown}
        disabled={off}
        className="qvn-slider qvn-seek min-w-0 flex-1"
        style={style}
        onPointerDown={(event: PointerEvent<HTMLInputElement>) => {
          if (event.button !== 0) return;
          event.currentTarget.setPointerCapture?.(event.pointerId);
          begin(shown);
        }}
        onChange={(event) => {
          const value = Number(event.currentTarget.value);
          if (!scrubbing.current) {
            // A change without a press or a key (assistive technology): one seek.
            playerStore.getState().seek(clamp(value, max));
            return;
          }
          latest.current = value;
          setScrubValue(value);
        }}
        onKeyDown={(event: KeyboardEvent<HTMLInputElement>) => {
          if (SCRUB_KEYS.has(event.key)) begin(shown);
        }}
        onKeyUp={(event: KeyboardEvent<HTMLInputElement>) => {
          if (SCRUB_KEYS.has(event.key)) end();
        }}
        onPointerUp={() => end()}
        onPointerCancel={() => end()}
        onLostPointerCapture={() => end()}
        onBlur={() => end()}
      />
      <span data-testid="duration" className="w-10">
        {formatTime(duration)}
      </span>
    </div>
  );
}
