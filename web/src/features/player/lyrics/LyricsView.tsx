import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useQuery } from "@tanstack/react-query";
import { usePlayerStore } from "../playerStore";
import type { PlayerState } from "../store";
import { shownError } from "../../../components/fallbacks";
import { syncedLyricsQuery } from "../../../query/queries";
import { activeLineIndex, lineBrightness, prepareLyrics, type LyricLine } from "./lyrics";

/** How long a wheel turn, touch move or key press in the lyrics stops them following playback. */
export const FOLLOW_PAUSE_MS = 3000;

const prefersReducedMotion = () =>
  typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia("(prefers-reduced-motion: reduce)").matches
    : false;

/** Whether the lyrics may seek: a track loaded, not loading, and no Jam binding that forbids control. */
export const lyricsCanSeek = (state: PlayerState) =>
  state.nowPlaying !== null && state.status !== "loading" && (state.jam === null || state.jam.canControlPlayback);

/** The lyrics of one track (mount a new view for a new track). */
export function LyricsView({ trackId }: { trackId: string }) {
  const query = useQuery(syncedLyricsQuery(trackId));

  if (query.isPending) {
    return (
      <div className="flex h-full items-center justify-center" role="status">
        <p className="text-2xl font-bold text-fg/70 motion-safe:animate-pulse">Loading lyrics…</p>
      </div>
    );
  }
  // Lyrics on screen stay through a later read the service did not answer; the cache asks again.
  if (shownError(query) !== null || query.data === undefined || query.data === null) {
    return (
      <div className="flex h-full items-center justify-center">
        <p className="text-2xl font-bold text-fg/70">Lyrics unavailable</p>
      </div>
    );
  }
  return <ReadyLyrics synced={query.data.synced} lines={query.data.lines} />;
}

function ReadyLyrics({ synced, lines }: { synced: boolean; lines: LyricLine[] }) {
  const lyrics = useMemo(() => prepareLyrics(synced, lines), [synced, lines]);
  const active = usePlayerStore((s) => activeLineIndex(lyrics, s.progress));
  const canSeek = usePlayerStore(lyricsCanSeek) && lyrics.synced;
  const seek = usePlayerStore((s) => s.seek);
  const region = useRef<HTMLDivElement>(null);
  const lineRefs = useRef<(HTMLElement | null)[]>([]);
  const [following, setFollowing] = useState(true);
  const pauseTimer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const scrolledOnce = useRef(false);

  const scrollTo = useCallback((index: number) => {
    const box = region.current;
    if (!box) return;
    const line = index >= 0 ? lineRefs.current[index] : null;
    const top = line
      ? line.getBoundingClientRect().top - box.getBoundingClientRect().top + box.scrollTop - box.clientHeight / 3
      : 0;
    const instant = !scrolledOnce.current || prefersReducedMotion();
    scrolledOnce.current = true;
    if (typeof box.scrollTo === "function") box.scrollTo({ top: Math.max(0, top), behavior: instant ? "auto" : "smooth" });
    else box.scrollTop = Math.max(0, top);
  }, []);

  useEffect(() => {
    if (lyrics.synced && following) scrollTo(active);
  }, [active, following, lyrics.synced, scrollTo]);

  useEffect(() => () => clearTimeout(pauseTimer.current), []);

  const pauseFollowing = () => {
    clearTimeout(pauseTimer.current);
    setFollowing(false);
    pauseTimer.current = setTimeout(() => setFollowing(true), FOLLOW_PAUSE_MS);
  };

  const seekTo = (index: number, timeMs: number) => {
    clearTimeout(pauseTimer.current);
    setFollowing(true);
    seek(timeMs);
    scrollTo(index);
  };

  // The region hides its scrollbar: it scrolls itself at every line, and the engine's overlay scrollbar,
  // shown and faded out again after each scroll, kept the page's main thread busy for a few seconds at
  // every line (about as much as playback itself). Wheel, touch and keys scroll it as before.
  return (
    // eslint-disable-next-line jsx-a11y/no-noninteractive-element-interactions -- the region catches the keys and clicks of its lines (delegation); each line is a button where seeking is possible
    <div
      ref={region}
      role="region"
      aria-label="Lyrics"
      tabIndex={canSeek ? undefined : 0}
      data-following={following || undefined}
      onWheel={pauseFollowing}
      onTouchMove={pauseFollowing}
      onKeyDown={pauseFollowing}
      className="relative h-full overflow-y-auto px-2 pb-[70vh] pt-[20vh] [scrollbar-width:none]"
    >
      <ol className="flex flex-col gap-4">
        {lyrics.lines.map((line, index) => {
          // The brightness is the text colour's alpha, not an opacity: a line with an opacity below 1
          // is drawn into a layer of its own and blended again at every drawing of the window (a
          // twentieth of a core more while the lyrics were shown with a song playing).
          const style = { color: `rgb(var(--qvn-text) / ${lineBrightness(lyrics.synced, index, active)})` };
          const className = "text-left text-2xl font-bold leading-snug transition-colors md:text-3xl";
          const current = lyrics.synced && index === active ? "true" : undefined;
          return (
            <li key={index} ref={(element) => void (lineRefs.current[index] = element)} aria-current={current}>
              {canSeek && line.timeMs !== null ? (
                <button
                  type="button"
                  style={style}
                  className={`${className} hover:underline`}
                  onClick={() => seekTo(index, line.timeMs as number)}
                >
                  {line.text}
                </button>
              ) : (
                <p style={style} className={className}>
                  {line.text}
                </p>
              )}
            </li>
          );
        })}
      </ol>
    </div>
  );
}
