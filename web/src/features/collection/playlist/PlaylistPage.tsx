import { useCallback, useMemo, useRef, useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useNavigate } from "react-router";
import { Heart, MoreHorizontal } from "lucide-react";
import { toTrack, type PlaylistDetailWithBlend, type Track } from "../../../api/contracts";
import { isUuid, ownTrackId, pathSegment, shortId } from "../../../api/ids";
import { resolveArtworkUrl } from "../../../api/images";
import { LoadState, queryFrame } from "../../../components/fallbacks";
import { AppLink } from "../../../components/AppLink";
import { ContextMenu } from "../../../components/ContextMenu";
import { Modal } from "../../../components/Modal";
import {
  collectionRadio,
  copyServiceLink,
  EntityHeader,
  EntityTrackList,
  PlayEntityButton,
  ShuffleEntityButton,
} from "..";
import { useContextMenu, type MenuItem } from "../../../components/context-menu";
import { DownloadCollectionButton } from "../../offline";
import { playerStore } from "../../player";
import { changeOptions, runChange } from "../../../query/change";
import { playlistQuery } from "../../../query/queries";
import {
  addSongChange,
  CreateFolderDialog,
  DeletePlaylistDialog,
  EditPlaylistDialog,
  flipPlaylistVisibility,
  movePlaylistToFolder,
  PlaylistDetailsForm,
  type PlaylistDetails,
  isTempRowId,
  TEMP_ROW_PREFIX,
  playlistChange,
  playlistDetailsChange,
  removePlaylistFromFolder,
  removeSongChange,
  savePlaylistCopy,
  setPlaylistPinned,
  setPlaylistTasteExcluded,
  toggleSavedPlaylist,
  useLibraryStore,
} from "../../library";
import { AddSongsPanel, type AddCandidate } from "./AddSongsPanel";
import { PlaylistInsightsDialog } from "./PlaylistInsightsDialog";
import { addedAtText, countAndDuration } from "./playlist-format";
import { useUIStore } from "../../../components/ui-store";

export const SAVE_ERRORS: Record<string, string> = {
  not_found: "This playlist is no longer available.",
  owner: "You already own this playlist.",
  rate_limited: "Too many changes at once. Try again in a moment.",
  unauthenticated: "Your session expired. Sign in again.",
};
export const SAVE_FAILED = "That change could not be saved.";
export const QUICK_EDIT_FAILED = "Failed to save changes. Please try again.";

interface ListCopy {
  tracks: Track[];
  /** "Date added" of the row at a position, formatted when the row is first drawn. */
  addedAt: (position: number) => string | null;
  playlistTrackIds: string[];
}

function listOf(data: PlaylistDetailWithBlend | undefined): ListCopy {
  const entries = data?.detail?.entries ?? [];
  const labels = new Map<number, string | null>();
  return {
    tracks: entries.map((entry) => toTrack(entry.track)),
    addedAt: (position) => {
      if (!labels.has(position)) {
        const entry = entries[position];
        labels.set(position, entry ? addedAtText(entry.addedAt) : null);
      }
      return labels.get(position) ?? null;
    },
    playlistTrackIds: entries.map((entry) => entry.playlistTrackId),
  };
}

const saveChange = playlistChange(toggleSavedPlaylist);
const quickEditChange = playlistDetailsChange(() => useUIStore.getState().showError(QUICK_EDIT_FAILED));

export interface PlaylistPageProps {
  id: string;
  /** Grows with every playlist-change notice of this playlist. */
  changeNonce?: number;
}

/** "/playlist/:id": a playlist or a Blend's playlist. */
export function PlaylistPage({ id, changeNonce = 0 }: PlaylistPageProps) {
  const query = useQuery(playlistQuery(id));
  return (
    <section data-screen="PlaylistScreen" className="pb-16">
      <LoadState {...queryFrame(query)}>
        {query.data?.detail ? <PlaylistView id={id} data={query.data} changeNonce={changeNonce} /> : null}
      </LoadState>
    </section>
  );
}

function PlaylistView({ data, changeNonce }: { id: string; data: PlaylistDetailWithBlend; changeNonce: number }) {
  const detail = data.detail!;
  const blend = data.blend ?? null;
  const access = data.access;
  const isOwnerView = blend === null && access.canManageVisibility;
  const canEditSongs = access.canEdit;
  const queryClient = useQueryClient();
  const navigate = useNavigate();

  // Changes write the page data optimistically, so the list and the header always show it.
  const list = useMemo(() => listOf(data), [data]);
  const name = detail.name;
  const description = blend ? blend.description : detail.description;
  const saveDetails = useMutation(changeOptions(quickEditChange, queryClient));
  const addSongMutation = useMutation(changeOptions(addSongChange, queryClient));
  const removeSongMutation = useMutation(changeOptions(removeSongChange, queryClient));

  const storeCopy = useLibraryStore((s) => s.playlists.find((p) => p.id === detail.id) ?? null);
  const folder = useLibraryStore((s) => s.folders.find((f) => f.playlistIds.includes(detail.id)) ?? null);
  const folders = useLibraryStore((s) => s.folders);

  const [quickEdit, setQuickEdit] = useState(false);
  const [dialog, setDialog] = useState<"edit" | "delete" | "folder" | "insights" | null>(null);
  const menu = useContextMenu();

  const first4 = useMemo(
    () => list.tracks.map((t) => t.artworkUrl).filter((url): url is string => url !== null).slice(0, 4),
    [list.tracks],
  );

  const { mutate: removeSong } = removeSongMutation;
  const removeTrack = useCallback(
    // A failure is not reported: the row comes back.
    (playlistTrackId: string) => removeSong({ playlistId: detail.id, playlistTrackId }),
    [detail.id, removeSong],
  );
  // A row whose addition is unanswered has no id the service knows yet: it cannot be removed until then.
  const removableIds = useMemo(
    () => list.playlistTrackIds.map((ptid) => (isTempRowId(ptid) ? null : ptid)),
    [list.playlistTrackIds],
  );

  const [adding, setAdding] = useState<ReadonlySet<string>>(new Set());
  const presentIds = useMemo(() => new Set(list.tracks.map((t) => shortId(t.id))), [list.tracks]);
  const addSong = async (candidate: AddCandidate) => {
    const providerId = shortId(candidate.providerTrackId);
    const now = Date.now();
    const track: Track = {
      id: ownTrackId(providerId),
      title: candidate.title,
      artists: candidate.subtitle
        .split(",")
        .map((artist) => artist.trim())
        .filter((artist) => artist !== "")
        .map((artist) => ({ id: `quorvane:artist:${artist}`, name: artist })),
      albumId: null,
      albumTitle: null,
      artworkUrl: candidate.artworkUrl,
      durationMs: candidate.durationMs ?? 0,
      isExplicit: false,
    };
    setAdding((current) => new Set(current).add(providerId));
    // A failed addition is not reported: the temporary row goes again.
    await addSongMutation
      .mutateAsync({
        playlistId: detail.id,
        input: {
          providerTrackId: providerId,
          title: candidate.title,
          artistNames: candidate.subtitle,
          durationMs: candidate.durationMs ?? 0,
          artworkUrl: candidate.artworkUrl,
        },
        track,
        rowId: `${TEMP_ROW_PREFIX}${providerId}-${now}`,
        addedAt: new Date(now).toISOString(),
      })
      .catch(() => undefined);
    setAdding((current) => {
      const next = new Set(current);
      next.delete(providerId);
      return next;
    });
  };

  const moreItems = (): MenuItem[] => {
    const items: MenuItem[] = [
      { id: "radio", label: "Go to playlist radio", onSelect: () => collectionRadio("playlist", detail.id) },
      { id: "dna", label: "Playlist DNA", onSelect: () => void navigate(`/playlist/${pathSegment(detail.id)}/dna`) },
      {
        id: "queue",
        label: "Add to queue",
        onSelect: () => {
          if (list.tracks.length > 0) playerStore.getState().enqueueTracks(list.tracks, "user");
        },
      },
    ];
    if (isUuid(detail.id)) {
      items.push({ id: "insights", label: "Health, versions & activity", onSelect: () => setDialog("insights") });
    }
    if (isOwnerView) {
      // The library's copy when it has one, else the page's: the label and the change read the same value.
      const visibility = storeCopy?.visibility ?? detail.visibility;
      items.push(
        { id: "edit", label: "Edit details", disabled: !storeCopy, onSelect: () => storeCopy && setDialog("edit") },
        { id: "delete", label: "Delete", destructive: true, disabled: !storeCopy, onSelect: () => storeCopy && setDialog("delete") },
        {
          id: "visibility",
          label: visibility === "public" ? "Make private" : "Make public",
          onSelect: () => void flipPlaylistVisibility(detail.id, visibility),
        },
      );
    }
    if (storeCopy) {
      items.push({
        id: "taste",
        label: storeCopy.excludeFromTaste ? "Include in taste profile" : "Exclude from taste profile",
        onSelect: () => void setPlaylistTasteExcluded(detail.id, !storeCopy.excludeFromTaste),
      });
    }
    items.push({ id: "copy", label: "Save a copy", onSelect: () => void savePlaylistCopy(detail.id) });
    if (storeCopy) {
      items.push({
        id: "pin",
        label: storeCopy.isPinned ? "Unpin playlist" : "Pin playlist",
        onSelect: () => void setPlaylistPinned(detail.id, !storeCopy.isPinned),
      });
    }
    if (folder) {
      items.push({ id: "unfolder", label: "Remove from folder", onSelect: () => void removePlaylistFromFolder(detail.id, folder) });
    }
    if (storeCopy) {
      items.push({
        id: "move",
        label: "Move to folder",
        subItems: [
          ...folders.map((f) => ({ id: `folder-${f.id}`, label: f.name, onSelect: () => void movePlaylistToFolder(detail.id, f) })),
          { id: "new-folder", label: "+ Create folder", onSelect: () => setDialog("folder") },
        ],
      });
    }
    items.push(
      { id: "sep", label: "", separator: true },
      { id: "link", label: "Copy link to playlist", onSelect: () => void copyServiceLink(`/playlist/${pathSegment(detail.id)}`) },
    );
    return items;
  };

  const meta = blend ? [countAndDuration(detail.trackCount, detail.totalDurationMs)] : [detail.ownerDisplayName || "Unknown", countAndDuration(detail.trackCount, detail.totalDurationMs)];

  return (
    <>
      <EntityHeader
        tintSeed={detail.id}
        eyebrow={blend ? "Blend" : "Playlist"}
        title={name}
        artworkUrl={detail.artworkUrl}
        first4Artworks={first4}
        description={description}
        meta={meta}
        onEditClick={isOwnerView ? () => setQuickEdit(true) : undefined}
        ownerSlot={blend ? <BlendBadge blend={blend} /> : undefined}
      />
      <div className="flex items-center gap-4 px-8 py-4">
        <PlayEntityButton kind="playlist" entityId={detail.id} entityName={name} preloadedTracks={list.tracks} />
        <ShuffleEntityButton kind="playlist" entityId={detail.id} entityName={name} preloadedTracks={list.tracks} />
        <DownloadCollectionButton kind="playlist" id={detail.id} title={name} tracks={list.tracks} />
        {access.canSave && <SaveButton playlistId={detail.id} name={name} initialSaved={data.isSaved} />}
        <button
          type="button"
          aria-label={`More options for ${name}`}
          onClick={(event) => menu.open(event, moreItems())}
          className="text-fg-muted hover:text-fg"
        >
          <MoreHorizontal aria-hidden className="size-8" />
        </button>
      </div>
      {blend ? (
        <EntityTrackList
          tracks={list.tracks}
          variant="blend"
          contextId={detail.id}
          contextLabel={name}
          addedByLabels={list.playlistTrackIds.map((ptid) => blend.addedByLabels[ptid] ?? "Someone")}
          emptyTitle="This Blend is still building"
          emptyDescription="Once everyone has some listening history, the shared tracks appear here."
        />
      ) : (
        <EntityTrackList
          tracks={list.tracks}
          variant="playlist"
          contextId={detail.id}
          contextLabel={name}
          addedAtLabels={list.addedAt}
          playlistTrackIds={removableIds}
          onRemoveTrack={canEditSongs ? removeTrack : undefined}
        />
      )}
      {!blend && canEditSongs && (
        <AddSongsPanel suggestions={data.suggestions ?? []} presentIds={presentIds} addingIds={adding} onAdd={(c) => void addSong(c)} />
      )}
      <ContextMenu state={menu.state} onClose={menu.close} />
      {quickEdit && (
        <QuickEditDialog
          initialName={name}
          initialDescription={description ?? ""}
          onClose={() => setQuickEdit(false)}
          onSave={(next) => {
            setQuickEdit(false);
            saveDetails.mutate({ playlistId: detail.id, ...next });
          }}
        />
      )}
      {storeCopy && (
        // The page's fields: the library's copy can be older (a change made elsewhere refetches only the page),
        // and saving it unchanged would put the old name back.
        <EditPlaylistDialog
          isOpen={dialog === "edit"}
          onClose={() => setDialog(null)}
          playlistId={storeCopy.id}
          initialName={detail.name}
          initialDescription={detail.description}
          artworkUrl={detail.artworkUrl}
          first4Artworks={storeCopy.first4Artworks ?? first4}
        />
      )}
      {storeCopy && (
        <DeletePlaylistDialog
          isOpen={dialog === "delete"}
          onClose={() => setDialog(null)}
          playlistId={storeCopy.id}
          playlistName={detail.name}
        />
      )}
      <CreateFolderDialog isOpen={dialog === "folder"} onClose={() => setDialog(null)} />
      <PlaylistInsightsDialog
        playlistId={detail.id}
        isOpen={dialog === "insights"}
        onClose={() => setDialog(null)}
        changeNonce={changeNonce}
      />
    </>
  );
}

function BlendBadge({ blend }: { blend: NonNullable<PlaylistDetailWithBlend["blend"]> }) {
  return (
    <span className="mr-2 flex flex-wrap items-center gap-2">
      <span className="rounded bg-ink/20 px-1.5 text-xs font-bold">Blend</span>
      <span className="flex -space-x-2">
        {blend.participants.map((person) => (
          <AppLink key={person.userId} href={`/user/${pathSegment(person.handle)}`} aria-label={person.displayName}>
            {person.avatarUrl ? (
              <img src={resolveArtworkUrl(person.avatarUrl, 64)} alt="" className="size-6 rounded-full border border-black object-cover" />
            ) : (
              <span className="flex size-6 items-center justify-center rounded-full border border-black bg-ink/30 text-xs font-bold">
                {person.displayName.charAt(0).toUpperCase()}
              </span>
            )}
          </AppLink>
        ))}
      </span>
      <span>{blend.participants.map((person) => person.displayName).join(", ")}</span>
      {blend.tasteMatchPercent !== null && <span>{`${Math.round(blend.tasteMatchPercent)}% Taste Match`}</span>}
    </span>
  );
}

function SaveButton({ playlistId, name, initialSaved }: { playlistId: string; name: string; initialSaved: boolean }) {
  const [saved, setSaved] = useState(initialSaved);
  const [seen, setSeen] = useState(initialSaved);
  if (seen !== initialSaved) {
    setSeen(initialSaved);
    setSaved(initialSaved);
  }
  const [error, setError] = useState<string | null>(null);
  const running = useRef(false);
  const press = async () => {
    if (running.current) return;
    running.current = true;
    const before = saved;
    setSaved(!before);
    setError(null);
    const result = await runChange(saveChange, { playlistId });
    running.current = false;
    if (!result.ok) {
      setSaved(before);
      setError(SAVE_ERRORS[result.reason] ?? SAVE_FAILED);
      return;
    }
    setSaved(result.isSaved);
  };
  return (
    <div className="relative flex flex-col">
      <button
        type="button"
        title={saved ? "Remove from your library" : "Save to your library"}
        aria-label={saved ? `Remove ${name} from your library` : `Save ${name} to your library`}
        aria-pressed={saved}
        onClick={() => void press()}
        className={saved ? "text-accent" : "text-fg-muted hover:text-fg"}
      >
        <Heart aria-hidden className="size-8" fill={saved ? "currentColor" : "none"} />
      </button>
      {error && (
        <p role="alert" className="absolute left-0 top-10 w-64 text-sm text-danger">
          {error}
        </p>
      )}
    </div>
  );
}

function QuickEditDialog({
  initialName,
  initialDescription,
  onClose,
  onSave,
}: {
  initialName: string;
  initialDescription: string;
  onClose: () => void;
  onSave: (next: PlaylistDetails) => void;
}) {
  return (
    <Modal isOpen onClose={onClose} title="Edit details">
      <PlaylistDetailsForm initialName={initialName} initialDescription={initialDescription} onSave={onSave} />
    </Modal>
  );
}
