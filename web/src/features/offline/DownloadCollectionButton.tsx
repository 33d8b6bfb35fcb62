import { useEffect, useMemo } from "react";
import { ArrowDown, Check } from "lucide-react";
import { twMerge } from "tailwind-merge";
import type { Track } from "../../api/contracts";
import { ProgressRing } from "../../components/ProgressRing";
import { useUIStore } from "../../components/ui-store";
import { useOfflineStore } from "./hooks";
import { downloadManager } from "./instance";
import type { OfflineState } from "./manager";
import { collectionKey, collectionTrackIds, has, type CollectionKind } from "./model";

export interface DownloadCollectionButtonProps {
  kind: CollectionKind;
  /** The album or playlist id as its page's route has it; none for Liked Songs. */
  id?: string | null;
  title: string;
  /** The page's tracks, in order. */
  tracks: readonly Track[];
  /** The collection's artwork; by default the first track's (none for Liked Songs). */
  artworkUrl?: string | null;
  className?: string;
}

export type CollectionDownloadState = "none" | "partial" | "done";

export interface CollectionStatus {
  state: CollectionDownloadState;
  /** Done tracks out of the stored track ids, 0..1. */
  progress: number;
  trackIds: readonly string[] | null;
}

/** The stored collection's state and its share of done tracks. */
export function collectionStatus(state: OfflineState, key: string): CollectionStatus {
  const stored = has(state.index.collections, key) ? state.index.collections[key] : undefined;
  if (!stored) return { state: "none", progress: 0, trackIds: null };
  const total = stored.trackIds.length;
  const done = stored.trackIds.filter((id) => state.index.tracks[id]?.state === "done").length;
  return {
    state: total > 0 && done === total ? "done" : "partial",
    progress: total === 0 ? 0 : done / total,
    trackIds: stored.trackIds,
  };
}

function sameIds(a: readonly string[], b: readonly string[]): boolean {
  return a.length === b.length && a.every((id, i) => b[i] === id);
}

const LABEL: Record<CollectionDownloadState, (title: string) => string> = {
  none: (title) => `Download ${title}`,
  done: (title) => `Remove download of ${title}`,
  partial: (title) => `Downloading ${title}. Click to cancel.`,
};

const TOOLTIP: Record<CollectionDownloadState, string> = {
  none: "Download",
  done: "Remove download",
  partial: "Downloading",
};

/** The download button of an album, playlist or Liked Songs page. */
export function DownloadCollectionButton({ kind, id, title, tracks, artworkUrl, className }: DownloadCollectionButtonProps) {
  const key = collectionKey(kind, id);
  const state = useOfflineStore((s) => collectionStatus(s, key).state);
  const progress = useOfflineStore((s) => collectionStatus(s, key).progress);
  const storedIds = useOfflineStore((s) => collectionStatus(s, key).trackIds);
  const storedTitle = useOfflineStore((s) => (has(s.index.collections, key) ? s.index.collections[key]?.title : undefined));
  const pageIds = useMemo(() => collectionTrackIds(tracks), [tracks]);

  // A stored collection follows its page: songs added there are downloaded, songs gone are let go,
  // and a new name (a renamed playlist) is taken. A page without tracks (still loading, or failed)
  // never empties it.
  useEffect(() => {
    if (storedIds === null || pageIds.length === 0 || (sameIds(storedIds, pageIds) && storedTitle === title)) return;
    void downloadManager().refreshCollection(key, tracks, title);
  }, [key, storedIds, storedTitle, pageIds, tracks, title]);

  const onClick = () => {
    const manager = downloadManager();
    const { showToast } = useUIStore.getState();
    if (state === "none") {
      const artwork = artworkUrl !== undefined ? artworkUrl : kind === "liked" ? null : (tracks[0]?.artworkUrl ?? null);
      void manager.downloadCollection({ key, kind, title, artworkUrl: artwork }, tracks);
      showToast(`Downloading ${title}`);
    } else {
      void manager.removeCollection(key);
      showToast(`Removed ${title} from downloads`);
    }
  };

  return (
    <button
      type="button"
      aria-label={LABEL[state](title)}
      title={TOOLTIP[state]}
      data-state={state}
      disabled={tracks.length === 0}
      onClick={onClick}
      className={twMerge(
        "relative inline-flex size-8 shrink-0 items-center justify-center rounded-full text-fg-muted transition-colors hover:text-fg disabled:pointer-events-none disabled:opacity-40",
        state === "done" && "bg-accent-bright text-on-accent hover:text-on-accent",
        className,
      )}
    >
      {state === "partial" && <ProgressRing share={progress} size="large" testId="download-ring" />}
      {state === "done" ? (
        <Check aria-hidden className="size-4" strokeWidth={3} />
      ) : (
        <ArrowDown
          aria-hidden
          className={twMerge("size-4", state === "none" && "rounded-full outline outline-2 outline-offset-4 outline-current")}
        />
      )}
    </button>
  );
}
