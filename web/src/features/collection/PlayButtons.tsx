import { Loader2, Pause, Play, Shuffle } from "lucide-react";
import type { Track } from "../../api/contracts";
import { playerStore, usePlayerStore } from "../player";
import { usePlayEntity, type CollectionKind } from "./play";

export interface PlayEntityButtonProps {
  kind: CollectionKind;
  entityId: string;
  entityName: string;
  preloadedTracks?: readonly Track[] | null;
}

/** The round play button of a collection; the error text of a failed start below it. */
export function PlayEntityButton({ kind, entityId, entityName, preloadedTracks }: PlayEntityButtonProps) {
  const play = usePlayEntity(kind, entityId, preloadedTracks, entityName);
  return (
    <div className="flex flex-col items-start gap-1">
      <button
        type="button"
        aria-label={`${play.isPlaying ? "Pause" : "Play"} ${entityName}`}
        onClick={play.toggle}
        className="flex size-14 items-center justify-center rounded-full bg-accent-bright text-on-accent shadow-lg transition-transform hover:scale-105"
      >
        {play.isLoading ? (
          <Loader2 aria-hidden className="size-6 animate-spin" />
        ) : play.isPlaying ? (
          <Pause aria-hidden className="size-6" fill="currentColor" />
        ) : (
          <Play aria-hidden className="size-6" fill="currentColor" />
        )}
      </button>
      <PlayError message={play.errorMessage} />
    </div>
  );
}

/** The text of a start that failed, below its button. */
function PlayError({ message }: { message: string | null }) {
  if (!message) return null;
  return (
    <p role="alert" className="text-sm text-danger">
      {message}
    </p>
  );
}

/** Turns shuffle on or off, then starts the collection unless it is already playing. */
export function ShuffleEntityButton({ kind, entityId, entityName, preloadedTracks }: PlayEntityButtonProps) {
  const play = usePlayEntity(kind, entityId, preloadedTracks, entityName);
  const shuffle = usePlayerStore((s) => s.shuffle);
  return (
    <div className="flex flex-col items-start gap-1">
      <button
        type="button"
        aria-label={`Shuffle play ${entityName}`}
        aria-pressed={shuffle !== "off"}
        onClick={() => {
          playerStore.getState().toggleShuffle();
          if (!(play.isCurrentContext && play.isPlaying)) play.toggle();
        }}
        className={`relative flex size-10 items-center justify-center rounded-full ${
          shuffle !== "off" ? "text-accent-bright" : "text-fg-muted hover:text-fg"
        }`}
      >
        <Shuffle aria-hidden className="size-6" />
        {shuffle === "smart" && <span aria-hidden className="absolute right-1 top-1 text-[10px]">✦</span>}
      </button>
      <PlayError message={play.errorMessage} />
    </div>
  );
}
