import { useEffect, useRef, useState } from "react";
import { queryOptions, useQuery, useQueryClient } from "@tanstack/react-query";
import type { PlaylistActivityEntry, PlaylistHealth, SnapshotList } from "../../../api/contracts";
import * as api from "../../../api/endpoints";
import { Modal } from "../../../components/Modal";
import { Tab, TabList, TabPanel, Tabs } from "../../../components/Tabs";
import { useUIStore } from "../../../components/ui-store";
import { answerOf, runChange, type ChangeSpec } from "../../../query/change";
import { playlistTouches, showTrackCount } from "../../library";
import {
  activityObject,
  activityText,
  FRESHNESS,
  healthSentence,
  minutesText,
  relativeTime,
  sinceText,
  SNAPSHOT_REASONS,
  tracksWord,
} from "./playlist-format";

type Tab = "Health" | "Versions" | "Activity";
const TABS: readonly Tab[] = ["Health", "Versions", "Activity"];

/** The library-intelligence reads: null on any failure. */
async function orNull<T>(call: () => Promise<{ ok: true; value: T } | { ok: false }>): Promise<T | null> {
  try {
    const result = await call();
    return result.ok ? result.value : null;
  } catch {
    return null;
  }
}

/**
 * A clean-up and a restore rewrite the playlist's songs: the answered song
 * count shows in the library at once, and they settle the playlist's page, the
 * library and the profile pages that list it.
 */
const fixChange: ChangeSpec<
  { playlistId: string; removeDuplicates: boolean; removeUnavailable: boolean },
  { value: { removed: number; trackCount: number } }
> = {
  action: async ({ playlistId, ...body }) => answerOf(await api.fixPlaylistHealth(playlistId, body)),
  onSuccess: ({ value }, { playlistId }, client) => showTrackCount(client, playlistId, value.trackCount),
  touches: ({ playlistId }) => playlistTouches(playlistId),
  onFailure: () => useUIStore.getState().showError("Could not clean up this playlist"),
};

const restoreChange: ChangeSpec<{ playlistId: string; versionId: string }, { value: { trackCount: number; version: number } }> = {
  action: async ({ playlistId, versionId }) => answerOf(await api.restorePlaylistSnapshot(playlistId, versionId)),
  onSuccess: ({ value }, { playlistId }, client) => showTrackCount(client, playlistId, value.trackCount, value.version),
  touches: ({ playlistId }) => playlistTouches(playlistId),
  onFailure: () => useUIStore.getState().showError("Could not restore that version"),
};

/**
 * A playlist's saved versions, null when they cannot be read (only editors may).
 * Under the playlist's key, so a change that settles the playlist settles them too.
 */
const versionsQuery = (playlistId: string) =>
  queryOptions({
    queryKey: ["playlist", playlistId, "versions"] as const,
    queryFn: () => orNull(() => api.fetchPlaylistSnapshots(playlistId)),
  });

/** A saved version changes only the versions list: the answer is the new list. */
const saveVersionChange: ChangeSpec<{ playlistId: string; label: string | null }, { value: SnapshotList }> = {
  action: async ({ playlistId, label }) => answerOf(await api.savePlaylistSnapshot(playlistId, label)),
  onSuccess: ({ value }, { playlistId }, client) => client.setQueryData(versionsQuery(playlistId).queryKey, value),
  touches: ({ playlistId }) => [versionsQuery(playlistId).queryKey],
  onFailure: () => useUIStore.getState().showError("Could not save a version"),
};

export interface PlaylistInsightsDialogProps {
  playlistId: string;
  isOpen: boolean;
  onClose: () => void;
  /** Grows with each playlist-change notice of this playlist. */
  changeNonce: number;
}

export function PlaylistInsightsDialog({ isOpen, ...props }: PlaylistInsightsDialogProps) {
  // Mounted only while open, so every opening starts on "Health".
  if (!isOpen) return null;
  return <InsightsTabs {...props} />;
}

function InsightsTabs({ playlistId, onClose, changeNonce }: Omit<PlaylistInsightsDialogProps, "isOpen">) {
  const [tab, setTab] = useState<Tab>("Health");
  return (
    <Modal isOpen onClose={onClose} title="Playlist insights" className="max-w-[40rem]">
      <Tabs value={tab} onChange={setTab}>
        <TabList label="Insights" className="mb-4 flex gap-2">
          {TABS.map((name) => (
            <Tab
              key={name}
              value={name}
              className={`rounded-full px-4 py-1.5 text-sm font-bold ${tab === name ? "bg-ink text-paper" : "bg-ink/10"}`}
            >
              {name}
            </Tab>
          ))}
        </TabList>
        <TabPanel>
          {tab === "Health" && <HealthTab playlistId={playlistId} />}
          {tab === "Versions" && <VersionsTab playlistId={playlistId} />}
          {tab === "Activity" && <ActivityTab playlistId={playlistId} changeNonce={changeNonce} />}
        </TabPanel>
      </Tabs>
    </Modal>
  );
}

function Empty({ title, text }: { title: string; text: string }) {
  return (
    <div className="py-8 text-center">
      <p className="font-bold">{title}</p>
      <p className="text-sm text-fg-muted">{text}</p>
    </div>
  );
}

function HealthTab({ playlistId }: { playlistId: string }) {
  const client = useQueryClient();
  const [health, setHealth] = useState<PlaylistHealth | null | undefined>(undefined);
  const [busy, setBusy] = useState(false);
  const [reloads, setReloads] = useState(0);
  useEffect(() => {
    let active = true;
    void orNull(() => api.fetchPlaylistHealth(playlistId)).then((value) => active && setHealth(value));
    return () => {
      active = false;
    };
  }, [playlistId, reloads]);
  const load = () => {
    setHealth(undefined);
    setReloads((n) => n + 1);
  };

  if (health === undefined) return <p className="py-8 text-center text-sm">Checking every track…</p>;
  if (health === null) return <Empty title="Could not check this playlist" text="Try again in a moment." />;
  const duplicates = health.duplicates.reduce((sum, group) => sum + Math.max(0, group.tracks.length - 1), 0);
  const unavailable = health.unavailable.length;
  const total = duplicates + unavailable;
  const ringColour = health.score >= 80 ? "text-accent" : health.score >= 55 ? "text-warning" : "text-danger";

  const fix = async (removeDuplicates: boolean, removeUnavailable: boolean) => {
    setBusy(true);
    const fixed = await runChange(fixChange, { playlistId, removeDuplicates, removeUnavailable }, client);
    setBusy(false);
    if (fixed.ok) {
      const { removed } = fixed.value;
      useUIStore.getState().showToast(removed === 0 ? "Nothing to remove" : `Removed ${removed} ${tracksWord(removed)}. A version was saved first.`);
    }
    load();
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex items-center gap-6">
        <div className={`flex size-24 flex-col items-center justify-center rounded-full border-4 border-current ${ringColour}`}>
          <span className="text-2xl font-black">{health.score}</span>
          <span className="text-xs">health</span>
        </div>
        <dl className="grid flex-1 grid-cols-2 gap-2 text-sm">
          <dt className="text-fg-muted">Duplicates</dt>
          <dd>{duplicates}</dd>
          <dt className="text-fg-muted">Unavailable</dt>
          <dd>{unavailable}</dd>
          <dt className="text-fg-muted">Freshness</dt>
          <dd>{FRESHNESS[health.freshness.label]}</dd>
          <dt className="text-fg-muted">You played</dt>
          <dd>{`${Math.round(health.freshness.playedRecentlyRatio * 100)}%`}</dd>
        </dl>
      </div>
      <p className="text-sm">{healthSentence(health.freshness)}</p>
      {health.duplicates.length > 0 && (
        <section>
          <h3 className="mb-1 font-bold">Same song more than once</h3>
          <ul className="text-sm">
            {health.duplicates.map((group) =>
              group.tracks.map((entry, index) => (
                <li key={`${group.key}-${entry.playlistTrackId}`} className="flex justify-between gap-2">
                  <span className="truncate">{`${entry.title} · ${entry.artistNames}`}</span>
                  <span className="text-fg-muted">{index === 0 ? "kept" : "extra"}</span>
                </li>
              )),
            )}
          </ul>
        </section>
      )}
      {unavailable > 0 && (
        <section>
          <h3 className="mb-1 font-bold">No longer available</h3>
          <ul className="text-sm">
            {health.unavailable.map((entry) => (
              <li key={entry.playlistTrackId} className="truncate">{`${entry.title} · ${entry.artistNames}`}</li>
            ))}
          </ul>
        </section>
      )}
      {total === 0 ? (
        <p className="text-sm">No duplicates or dead tracks.</p>
      ) : (
        health.canFix && (
          <div className="flex gap-2">
            <button
              type="button"
              disabled={busy}
              onClick={() => void fix(duplicates > 0, unavailable > 0)}
              className="rounded-full bg-ink px-4 py-2 text-sm font-bold text-paper disabled:opacity-50"
            >
              {`Clean up ${total} ${tracksWord(total)}`}
            </button>
            {duplicates > 0 && unavailable > 0 && (
              <button
                type="button"
                disabled={busy}
                onClick={() => void fix(true, false)}
                className="rounded-full bg-ink/10 px-4 py-2 text-sm font-bold disabled:opacity-50"
              >
                Duplicates only
              </button>
            )}
          </div>
        )
      )}
    </div>
  );
}

function VersionsTab({ playlistId }: { playlistId: string }) {
  const client = useQueryClient();
  const list = useQuery(versionsQuery(playlistId)).data;
  const [label, setLabel] = useState("");
  const [busy, setBusy] = useState(false);

  if (list === undefined) return <p className="py-8 text-center text-sm">Loading versions…</p>;
  if (list === null)
    return <Empty title="Versions are for editors" text="Only people who can edit this playlist see its saved versions." />;

  const save = async () => {
    setBusy(true);
    const trimmed = label.trim();
    const saved = await runChange(saveVersionChange, { playlistId, label: trimmed === "" ? null : trimmed }, client);
    setBusy(false);
    if (!saved.ok) return;
    setLabel("");
    useUIStore.getState().showToast("Version saved");
  };
  // A restore settles the playlist, and with it its versions.
  const restore = async (versionId: string) => {
    setBusy(true);
    const restored = await runChange(restoreChange, { playlistId, versionId }, client);
    setBusy(false);
    if (!restored.ok) return;
    useUIStore.getState().showToast(`Restored ${restored.value.trackCount} tracks. The previous list was saved.`);
  };

  return (
    <div className="flex flex-col gap-4">
      <div className="flex gap-2">
        <input
          value={label}
          onChange={(event) => setLabel(event.target.value.slice(0, 60))}
          placeholder="Name this version (optional)"
          aria-label="Name this version (optional)"
          className="min-w-0 flex-1 rounded bg-ink/10 px-3 py-2 text-sm"
        />
        <button
          type="button"
          disabled={busy}
          onClick={() => void save()}
          className="rounded-full bg-ink px-4 py-2 text-sm font-bold text-paper disabled:opacity-50"
        >
          Save
        </button>
      </div>
      {list.snapshots.length === 0 ? (
        <Empty title="No versions yet" text="Quorvane saves one automatically before you remove or move songs." />
      ) : (
        <ul className="flex flex-col gap-3">
          {list.snapshots.map((snapshot) => {
            const since = sinceText(snapshot.addedSince, snapshot.removedSince);
            const line = [
              relativeTime(snapshot.createdAt),
              `${snapshot.trackCount} tracks`,
              minutesText(snapshot.totalDurationMs),
              ...(snapshot.createdByName ? [snapshot.createdByName] : []),
            ].join(" · ");
            return (
              <li key={snapshot.id} className="flex items-center justify-between gap-4 rounded bg-ink/5 p-3">
                <div className="min-w-0">
                  <p className="truncate font-bold">{snapshot.label ?? SNAPSHOT_REASONS[snapshot.reason]}</p>
                  <p className="text-xs text-fg-muted">{line}</p>
                  {since && <p className="text-xs text-fg-muted">{since}</p>}
                </div>
                {list.canRestore && (
                  <button
                    type="button"
                    disabled={busy}
                    onClick={() => void restore(snapshot.id)}
                    className="rounded-full bg-ink/10 px-3 py-1.5 text-sm font-bold disabled:opacity-50"
                  >
                    Restore
                  </button>
                )}
              </li>
            );
          })}
        </ul>
      )}
    </div>
  );
}

function ActivityTab({ playlistId, changeNonce }: { playlistId: string; changeNonce: number }) {
  const [entries, setEntries] = useState<PlaylistActivityEntry[] | null | undefined>(undefined);
  const [cursor, setCursor] = useState<string | null>(null);
  const [loadingMore, setLoadingMore] = useState(false);
  // Each first-page load starts a new list; an older page asked for by the list before belongs to that one.
  const list = useRef(0);

  useEffect(() => {
    let active = true;
    list.current += 1;
    void orNull(() => api.fetchPlaylistActivity(playlistId, null)).then((page) => {
      if (!active) return;
      setEntries(page?.entries ?? null);
      setCursor(page?.nextCursor ?? null);
    });
    return () => {
      active = false;
    };
  }, [playlistId, changeNonce]);

  if (entries === undefined) return <p className="py-8 text-center text-sm">Loading activity…</p>;
  if (entries === null) return <Empty title="Activity unavailable" text="Try again in a moment." />;
  if (entries.length === 0) return <Empty title="No changes yet" text="Additions, removals and restores show up here." />;

  const more = async () => {
    if (cursor === null || loadingMore) return;
    setLoadingMore(true);
    const asked = list.current;
    const page = await orNull(() => api.fetchPlaylistActivity(playlistId, cursor));
    setLoadingMore(false);
    if (page === null || asked !== list.current) return;
    setEntries((current) => [...(current ?? []), ...page.entries]);
    setCursor(page.nextCursor);
  };

  return (
    <div className="flex flex-col gap-3">
      <ul className="flex flex-col gap-3">
        {entries.map((entry) => {
          const name = entry.actorName ?? "Someone";
          const object = activityObject(entry);
          return (
            <li key={entry.id} className="flex gap-3">
              {entry.actorAvatarUrl ? (
                <img src={entry.actorAvatarUrl} alt="" className="size-8 rounded-full object-cover" />
              ) : (
                <span className="flex size-8 items-center justify-center rounded-full bg-ink/10 text-sm font-bold">
                  {name.charAt(0).toUpperCase()}
                </span>
              )}
              <div className="min-w-0 text-sm">
                <p>
                  <strong>{name}</strong> {activityText(entry.operation)} {object}
                  {entry.trackArtistNames ? ` · ${entry.trackArtistNames}` : ""}
                </p>
                <p className="text-xs text-fg-muted">
                  {`${relativeTime(entry.createdAt)} · ${entry.trackCountAfter} tracks after`}
                </p>
              </div>
            </li>
          );
        })}
      </ul>
      {cursor !== null && (
        <button
          type="button"
          onClick={() => void more()}
          className="self-center rounded-full bg-ink/10 px-4 py-1.5 text-sm font-bold"
        >
          {loadingMore ? "Loading…" : "Show older"}
        </button>
      )}
    </div>
  );
}
