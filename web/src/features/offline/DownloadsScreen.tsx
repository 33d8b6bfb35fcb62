import { useEffect, useMemo, useRef, useState, type ReactNode } from "react";
import { Heart, RotateCw, Trash2, WifiOff } from "lucide-react";
import { twMerge } from "tailwind-merge";
import type { Track } from "../../api/contracts";
import { artworkImageProps } from "../../api/images";
import { AppLink } from "../../components/AppLink";
import { useFocusAfterRemoval, type NoteRemoval } from "../../components/keep-focus";
import { Modal } from "../../components/Modal";
import { ProgressRing } from "../../components/ProgressRing";
import { Switch } from "../../components/Switch";
import { offlineFiles } from "./files";
import { formatSize } from "./format";
import { useOfflineStore } from "./hooks";
import { downloadManager } from "./instance";
import { type BlockedReason, type OfflineCollection, type OfflineEntry } from "./model";

export const SECTION_LIMIT = 100;
/** The size a downloading row's ring counts as full (it stops at 95 %). */
export const RING_FULL_BYTES = 8_000_000;

export const BLOCKED_TEXT: Record<BlockedReason, string> = {
  offline: "Waiting for a connection to carry on downloading.",
  wifi: "Waiting for Wi-Fi.",
  storage_full: "This computer is nearly full. Free up space or remove downloads.",
};

export const EMPTY_TEXT =
  "Nothing downloaded yet. Use the download button on an album, a playlist or Liked Songs, or choose Download in a song's menu.";
export const REMOVE_ALL_QUESTION = "Remove every downloaded song from this computer?";

/** The line under a song's title in the Downloads screen. */
export function entryStatusText(entry: OfflineEntry, received: number | undefined): string {
  switch (entry.state) {
    case "failed":
      return entry.error ?? "Could not be downloaded.";
    case "done":
      return `${entry.track.artists.map((artist) => artist.name).join(", ")} • ${formatSize(entry.bytes)}`;
    case "downloading":
      return received === undefined ? "Starting…" : `${formatSize(received)} downloaded`;
    default:
      return "Waiting";
  }
}

/** The share a downloading row's ring shows. */
export function ringShare(received: number | undefined): number {
  return Math.min(0.95, (received ?? 0) / RING_FULL_BYTES);
}

/** The summary line: done songs, and the free space when it is known. */
export function summaryText(doneCount: number, free: number | null): string {
  const songs = `${doneCount} ${doneCount === 1 ? "song" : "songs"}`;
  return free === null ? songs : `${songs} • ${formatSize(free)} free`;
}

/** The usage bar's share: total / (total + free), 0 without a free value, at least 2 % when above 0. */
export function usageShare(total: number, free: number | null): number {
  if (free === null || total + free <= 0) return 0;
  const share = total / (total + free);
  return share > 0 ? Math.max(0.02, share) : 0;
}

/** The page address of a stored collection. */
export function collectionHref(collection: OfflineCollection): string {
  if (collection.kind === "liked") return "/liked";
  const at = collection.key.indexOf(":");
  return `/${collection.kind}/${at < 0 ? collection.key : collection.key.slice(at + 1)}`;
}

const newestFirst = <T extends { addedAt: number }>(a: T, b: T) => b.addedAt - a.addedAt;

function Section({ title, action, children }: { title: string; action?: ReactNode; children: ReactNode }) {
  return (
    <section aria-label={title} className="space-y-2">
      <div className="flex items-center justify-between gap-4">
        <h2 className="text-lg font-bold">{title}</h2>
        {action}
      </div>
      {children}
    </section>
  );
}

function RemoveButton({ label, onClick, focus }: { label: string; onClick: () => void; focus: NoteRemoval }) {
  return (
    <button
      type="button"
      aria-label={label}
      data-remove=""
      onClick={(event) => {
        focus(event);
        onClick();
      }}
      className="rounded-full px-3 py-1 text-sm text-fg-muted hover:bg-ink/10 hover:text-fg"
    >
      Remove
    </button>
  );
}

function DownloadRow({ entry, received, focus }: { entry: OfflineEntry; received: number | undefined; focus: NoteRemoval }) {
  const { track } = entry;
  return (
    <li data-testid="download-row" data-state={entry.state} className="flex items-center gap-3 rounded-md px-2 py-1.5 hover:bg-ink/5">
      <img {...artworkImageProps(track.artworkUrl, 64)} alt="" className="size-10 shrink-0 rounded object-cover" />
      <div className="min-w-0 flex-1">
        <div className="truncate font-medium">{track.title}</div>
        <div className={twMerge("truncate text-sm text-fg-muted", entry.state === "failed" && "text-danger")}>
          {entryStatusText(entry, received)}
        </div>
      </div>
      {entry.state === "downloading" && <ProgressRing share={ringShare(received)} size="small" testId="row-ring" />}
      <RemoveButton label={`Remove ${track.title}`} focus={focus} onClick={() => void downloadManager().removeTracks([track.id])} />
    </li>
  );
}

function CollectionRow({ collection, done, focus }: { collection: OfflineCollection; done: number; focus: NoteRemoval }) {
  return (
    <li data-testid="download-collection" className="flex items-center gap-3 rounded-md px-2 py-1.5 hover:bg-ink/5">
      <AppLink
        href={collectionHref(collection)}
        aria-label={`Open ${collection.title}`}
        className="flex min-w-0 flex-1 items-center gap-3"
      >
        {collection.artworkUrl ? (
          <img {...artworkImageProps(collection.artworkUrl, 64)} alt="" className="size-12 shrink-0 rounded object-cover" />
        ) : (
          <span
            aria-hidden
            className="flex size-12 shrink-0 items-center justify-center rounded bg-gradient-to-br from-indigo-700 to-sky-300 text-fg"
          >
            <Heart className="size-5" fill="currentColor" />
          </span>
        )}
        <span className="min-w-0">
          <span className="block truncate font-medium">{collection.title}</span>
          <span className="block truncate text-sm text-fg-muted">
            {done} of {collection.trackIds.length} downloaded
          </span>
        </span>
      </AppLink>
      <RemoveButton
        label={`Remove ${collection.title}`}
        focus={focus}
        onClick={() => void downloadManager().removeCollection(collection.key)}
      />
    </li>
  );
}

function SettingRow({ label, hint, checked, onChange }: { label: string; hint: string; checked: boolean; onChange: (on: boolean) => void }) {
  return (
    <div className="flex items-center justify-between gap-6 py-2">
      <div>
        <div className="font-medium">{label}</div>
        <div className="text-sm text-fg-muted">{hint}</div>
      </div>
      <Switch label={label} checked={checked} onChange={onChange} />
    </div>
  );
}

/** The free space of the offline directory's disk, read on mount and whenever the done count changes. */
function useFreeSpace(doneCount: number): number | null {
  const [free, setFree] = useState<number | null>(null);
  useEffect(() => {
    let live = true;
    void offlineFiles.freeBytes().then((bytes) => {
      if (live) setFree(bytes);
    });
    return () => {
      live = false;
    };
  }, [doneCount]);
  return free;
}

/** The Downloads screen: what is on this computer, what is on its way, and the download settings. */
/** The list of downloaded songs; the app hands in the collection track list. */
export type DownloadedTrackList = (props: { tracks: Track[] }) => ReactNode;

export function DownloadsScreen({ TrackList }: { TrackList: DownloadedTrackList }) {
  const index = useOfflineStore((s) => s.index);
  const progress = useOfflineStore((s) => s.progress);
  const blocked = useOfflineStore((s) => s.blocked);
  const [confirming, setConfirming] = useState(false);
  const heading = useRef<HTMLHeadingElement>(null);
  const removalFocus = useFocusAfterRemoval(heading, "button[data-remove]");

  const entries = useMemo(() => Object.values(index.tracks).sort(newestFirst), [index.tracks]);
  const done = entries.filter((entry) => entry.state === "done");
  const active = entries.filter((entry) => entry.state === "queued" || entry.state === "downloading");
  const failed = entries.filter((entry) => entry.state === "failed");
  const collections = useMemo(() => Object.values(index.collections).sort(newestFirst), [index.collections]);
  const doneTracks = useMemo<Track[]>(
    () => entries.filter((entry) => entry.state === "done").map((entry) => entry.track),
    [entries],
  );
  const total = done.reduce((sum, entry) => sum + entry.bytes, 0);
  const free = useFreeSpace(done.length);
  const usage = usageShare(total, free);
  const { settings } = index;
  const manager = downloadManager();
  const empty = entries.length === 0 && collections.length === 0;

  return (
    <div data-screen="DownloadsScreen" className="space-y-8 px-8 pb-16 pt-6">
      <header className="space-y-3">
        <p className="text-sm font-semibold text-fg-muted">On this computer</p>
        <h1 ref={heading} tabIndex={-1} className="text-3xl font-bold tracking-tight">
          Downloads
        </h1>
        <div className="space-y-2">
          <p data-testid="downloads-summary" className="text-sm">
            <span className="font-semibold">{formatSize(total)}</span>
            <span className="text-fg-muted"> · {summaryText(done.length, free)}</span>
          </p>
          <div
            role="meter"
            aria-label="Space used by downloads"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={Math.round(usage * 100)}
            className="h-1.5 max-w-md overflow-hidden rounded-full bg-ink/10"
          >
            <div className="h-full rounded-full bg-accent-bright" style={{ width: `${usage * 100}%` }} />
          </div>
        </div>
      </header>

      {blocked !== null && (
        <p role="status" className="flex items-center gap-2 rounded-md bg-amber-500/15 px-4 py-3 text-sm text-warning">
          <WifiOff aria-hidden className="size-4 shrink-0" />
          {BLOCKED_TEXT[blocked]}
        </p>
      )}

      <div className="max-w-2xl divide-y divide-ink/10">
        <SettingRow
          label="Offline Mode"
          hint="Play only downloaded songs, even with a connection. Others are dimmed."
          checked={settings.offlineMode}
          onChange={(on) => void manager.updateSettings({ offlineMode: on })}
        />
        <SettingRow
          label="Offline Backup"
          hint={`Also keep the ${settings.backupLimit} songs you played last and queued next, so a dropped connection never stops the music.`}
          checked={settings.backupEnabled}
          onChange={(on) => void manager.updateSettings({ backupEnabled: on })}
        />
      </div>

      {empty ? (
        <p className="max-w-xl text-fg-muted">{EMPTY_TEXT}</p>
      ) : (
        <>
          {active.length > 0 && (
            <Section title={`Downloading • ${active.length}`}>
              <ul>
                {active.slice(0, SECTION_LIMIT).map((entry) => (
                  <DownloadRow key={entry.track.id} entry={entry} received={progress[entry.track.id]} focus={removalFocus} />
                ))}
              </ul>
            </Section>
          )}
          {failed.length > 0 && (
            <Section
              title={`Failed • ${failed.length}`}
              action={
                <button
                  type="button"
                  onClick={(event) => {
                    // The failed songs go back on their way and this section goes with them.
                    removalFocus(event);
                    void manager.retryFailed();
                  }}
                  className="inline-flex items-center gap-1.5 rounded-full border border-ink/20 px-3 py-1 text-sm font-semibold hover:border-ink/60"
                >
                  <RotateCw aria-hidden className="size-3.5" />
                  Retry all
                </button>
              }
            >
              <ul>
                {failed.slice(0, SECTION_LIMIT).map((entry) => (
                  <DownloadRow key={entry.track.id} entry={entry} received={undefined} focus={removalFocus} />
                ))}
              </ul>
            </Section>
          )}
          {collections.length > 0 && (
            <Section title="Albums and playlists">
              <ul>
                {collections.map((collection) => (
                  <CollectionRow
                    key={collection.key}
                    collection={collection}
                    done={collection.trackIds.filter((id) => index.tracks[id]?.state === "done").length}
                    focus={removalFocus}
                  />
                ))}
              </ul>
            </Section>
          )}
          {doneTracks.length > 0 && (
            <Section title={`Downloaded songs • ${doneTracks.length}`}>
              {/* A song's menu can remove it; with the last one the list goes, and the focus to the heading. */}
              <div onContextMenuCapture={removalFocus} onClickCapture={removalFocus}>
                <TrackList tracks={doneTracks} />
              </div>
            </Section>
          )}
          <div>
            <button
              type="button"
              onClick={(event) => {
                // Once all is removed this button goes: the focus it gets back from the dialog goes to the heading.
                removalFocus(event);
                setConfirming(true);
              }}
              className="inline-flex items-center gap-2 rounded-full border border-ink/20 px-4 py-2 text-sm font-semibold hover:border-ink/60"
            >
              <Trash2 aria-hidden className="size-4" />
              Remove all downloads
            </button>
          </div>
        </>
      )}

      <Modal isOpen={confirming} onClose={() => setConfirming(false)} title="Remove all downloads">
        <p className="text-sm text-fg-muted">{REMOVE_ALL_QUESTION}</p>
        <div className="mt-6 flex justify-end gap-3">
          <button
            type="button"
            onClick={() => setConfirming(false)}
            className="rounded-full px-4 py-2 text-sm font-semibold hover:bg-ink/10"
          >
            Cancel
          </button>
          <button
            type="button"
            onClick={() => {
              setConfirming(false);
              void manager.removeAll();
            }}
            className="rounded-full bg-ink px-4 py-2 text-sm font-semibold text-paper"
          >
            Remove all
          </button>
        </div>
      </Modal>
    </div>
  );
}
