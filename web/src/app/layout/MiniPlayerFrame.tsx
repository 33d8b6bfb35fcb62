import { Maximize2 } from "lucide-react";
import { exitMiniPlayer } from "../../desktop/mini-player";

/** The mini player window's frame: a drag strip with the way back; its content mounts below. */
export function MiniPlayerView() {
  return (
    <div className="flex h-screen flex-col bg-[rgb(var(--qvn-base))] text-[rgb(var(--qvn-text))]" data-testid="mini-player">
      <div data-shell-drag-region className="flex h-8 shrink-0 items-center justify-end px-2">
        <button
          type="button"
          aria-label="Back to the full app"
          title="Back to the full app"
          onClick={() => void exitMiniPlayer()}
          className="flex size-6 items-center justify-center rounded text-[rgb(var(--qvn-text-muted))] hover:bg-white/10 hover:text-[rgb(var(--qvn-text))]"
        >
          <Maximize2 aria-hidden className="size-3.5" />
        </button>
      </div>
      {/* The now-playing content mounts here. */}
      <div className="min-h-0 flex-1" />
    </div>
  );
}
