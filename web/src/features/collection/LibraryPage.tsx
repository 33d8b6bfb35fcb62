import { useState } from "react";
import { useMutation, useQuery, useQueryClient } from "@tanstack/react-query";
import { useNavigate, useParams } from "react-router";
import { Folder, Plus } from "lucide-react";
import type { LibrarySnapshot, SmartFolderGroup, SmartFolders } from "../../api/contracts";
import * as api from "../../api/endpoints";
import { pathSegment } from "../../api/ids";
import { resolveArtworkUrl } from "../../api/images";
import { AppLink } from "../../components/AppLink";
import { ContextMenu } from "../../components/ContextMenu";
import { Modal } from "../../components/Modal";
import { Tab, TabList, TabPanel, Tabs } from "../../components/Tabs";
import { useUIStore } from "../../components/ui-store";

import { useContextMenu } from "../../components/context-menu";
import {
  CREATE_FAILED,
  createNamedPlaylist,
  CreateFolderDialog,
  DUPLICATE_NAME,
  LIBRARY_OFFLINE,
  libraryChange,
} from "../library";
import { libraryQuery } from "../../query/queries";
import { changeOptions, type ActionAnswer, type ChangeSpec } from "../../query/change";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { CardGrid, CardSection, entityCard, Page, plural, Section } from "./common";
import { LIKED_ARTWORK } from "./LikedPage";
import { useScreenTitle } from "../../components/screen-title";

const byName = (a: { name: string }, b: { name: string }) => a.name.localeCompare(b.name);
function pinnedThenName<T extends { name: string; isPinned: boolean }>(items: readonly T[]): T[] {
  return [...items].sort((a, b) => Number(b.isPinned) - Number(a.isPinned) || byName(a, b));
}

export const DIMENSIONS = [
  { key: "genre", label: "Genre" },
  { key: "language", label: "Language" },
  { key: "mood", label: "Mood" },
  { key: "artist", label: "Artist" },
] as const;
export type Dimension = (typeof DIMENSIONS)[number]["key"];

export const EMPTY_DIMENSION: Record<Dimension, string> = {
  genre: "Not enough to go on yet. Add more songs to your playlists.",
  language: "No playlist leans clearly towards one language yet.",
  mood: "Not enough to go on yet. Add more songs to your playlists.",
  artist: "No playlist is mostly one artist.",
};

export function LibraryScreen() {
  const query = useQuery(libraryQuery());
  const navigate = useNavigate();
  const menu = useContextMenu();
  const [folderDialog, setFolderDialog] = useState(false);
  const library = query.data;

  const newPlaylist = async () => {
    const created = await createNamedPlaylist();
    const ui = useUIStore.getState();
    if (!created.ok) {
      ui.showError(created.reason === "duplicate_name" ? DUPLICATE_NAME : CREATE_FAILED);
      return;
    }
    ui.showToast("Playlist added to your library");
    void navigate(`/playlist/${pathSegment(created.playlistId)}`);
  };

  return (
    <Page screen="LibraryScreen">
      <div className="flex items-center justify-between px-8 pb-4 pt-6">
        <h1 className="text-3xl font-bold tracking-tight">Your Library</h1>
        <button
          type="button"
          onClick={(event) =>
            menu.open(event, [
              { id: "playlist", label: "Playlist", onSelect: () => void newPlaylist() },
              { id: "blend", label: "Blend", onSelect: () => void navigate("/blend") },
              { id: "folder", label: "Folder", onSelect: () => setFolderDialog(true) },
              { id: "jam", label: "Jam", onSelect: () => void navigate("/jam") },
              { id: "import", label: "Import", onSelect: () => void navigate("/import") },
            ])
          }
          className="flex items-center gap-2 rounded-full bg-ink/10 px-4 py-2 text-sm font-bold hover:bg-ink/20"
        >
          <Plus aria-hidden className="size-4" />
          Create
        </button>
      </div>
      <LoadState {...queryFrame(query)} offlineMessage={LIBRARY_OFFLINE}>
        {library && <LibrarySections library={library} />}
      </LoadState>
      <ContextMenu state={menu.state} onClose={menu.close} />
      <CreateFolderDialog isOpen={folderDialog} onClose={() => setFolderDialog(false)} />
    </Page>
  );
}

function LibrarySections({ library }: { library: LibrarySnapshot }) {
  const playlists = pinnedThenName(library.playlists);
  const folders = pinnedThenName(library.folders);
  const artists = pinnedThenName(library.artists);
  return (
    <>
      <CardSection
        title="Playlists"
        empty="Playlists you own or collaborate on will appear here."
        cards={[
          ...(library.likedTracksCount > 0
            ? [
                entityCard("playlist", { id: "liked-songs", title: "Liked Songs", artworkUrl: LIKED_ARTWORK }, `Playlist · ${library.likedTracksCount} songs`, {
                  href: "/liked",
                  playKind: "liked",
                }),
              ]
            : []),
          ...playlists.map((playlist) =>
            entityCard(
              "playlist",
              playlist,
              playlist.isCollaborative
                ? `Collaborative · ${playlist.trackCount} songs`
                : `${playlist.isOwned ? "By you" : "Shared"} · ${playlist.trackCount} songs`,
              { title: playlist.name, first4Artworks: playlist.first4Artworks },
            ),
          ),
        ]}
      />
      <SmartFoldersSection library={library} />
      <Section title="Folders">
        {folders.length === 0 ? (
          <p className="text-sm text-fg-muted">Your playlist folders will appear here.</p>
        ) : (
          <CardGrid>
            {folders.map((folder) => (
              <FolderCard key={folder.id} id={folder.id} name={folder.name} />
            ))}
          </CardGrid>
        )}
      </Section>
      <CardSection title="Saved albums" empty="Albums you save will appear here." cards={library.albums.map((album) => entityCard("album", album, "Album"))} />
      <CardSection title="Following" empty="Artists you follow will appear here." cards={artists.map((artist) => entityCard("artist", artist, "Artist"))} />
    </>
  );
}

/** A folder's card: a link, no play button and no menu. */
function FolderCard({ id, name }: { id: string; name: string }) {
  return (
    <AppLink
      href={`/folder/${pathSegment(id)}`}
      className="flex flex-col gap-2 rounded-lg p-3 transition-colors hover:bg-ink/10"
    >
      <span className="flex aspect-square items-center justify-center rounded-md bg-ink/10">
        <Folder aria-hidden className="size-1/3 text-fg-muted" />
      </span>
      <span className="truncate font-semibold">{name}</span>
      <span className="text-sm text-fg-muted">Folder</span>
    </AppLink>
  );
}

const SMART_FOLDERS_KEY = ["library", "smart-folders"] as const;

type Organized = { folders: { added: number }[] };

/** Files the playlists into folders by one dimension; settles the library (smart folders included). */
const organizeChange: ChangeSpec<Dimension, Organized> = {
  ...libraryChange(async (dimension: Dimension): Promise<ActionAnswer<Organized>> => {
    const result = await api.autoOrganizeLibrary(dimension);
    return result.ok ? { ok: true, folders: result.value.folders } : { ok: false, reason: result.failure.code };
  }),
  onFailure: () => useUIStore.getState().showError("Could not organize your library"),
};

function SmartFoldersSection({ library }: { library: LibrarySnapshot }) {
  const query = useQuery({
    queryKey: SMART_FOLDERS_KEY,
    queryFn: async ({ signal }) => {
      const result = await api.fetchSmartFolders({ signal });
      return result.ok ? result.value : null;
    },
  });
  const [dimension, setDimension] = useState<Dimension>("genre");
  const [open, setOpen] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const organizeMutation = useMutation(changeOptions(organizeChange, useQueryClient()));
  const busy = organizeMutation.isPending;
  const smart: SmartFolders | null | undefined = query.data;
  if (smart === null || (smart !== undefined && smart.playlistCount < 2)) return null;
  const groups: SmartFolderGroup[] = smart ? smart[dimension] : [];
  const eligible = groups.filter((group) => group.playlistIds.length >= 2);
  const tabLabel = DIMENSIONS.find((d) => d.key === dimension)!.label;
  const openGroup = groups.find((group) => group.key === open) ?? null;

  const organize = async () => {
    const result = await organizeMutation.mutateAsync(dimension).then(
      (answer) => answer,
      () => null,
    );
    setConfirming(false);
    if (result === null) return;
    const folders = result.folders;
    const filed = folders.reduce((sum, folder) => sum + folder.added, 0);
    useUIStore.getState().showToast(`${plural(folders.length, "folder")} ready, ${filed} playlists filed`);
  };

  return (
    <Section
      title="Smart folders"
      action={
        <div className="flex items-center gap-3 text-sm">
          <AppLink href="/archive" className="hover:underline">
            Music archive
          </AppLink>
          <button
            type="button"
            disabled={eligible.length === 0}
            onClick={() => setConfirming(true)}
            className="rounded-full bg-ink/10 px-3 py-1.5 font-bold disabled:opacity-50"
          >
            Auto-organize
          </button>
        </div>
      }
    >
      <span className="mb-2 inline-block rounded bg-accent/20 px-1.5 text-xs font-bold">Smart</span>
      <Tabs
        value={dimension}
        onChange={(next) => {
          setDimension(next);
          setOpen(null);
        }}
      >
        <TabList label="Group playlists by" className="mb-3 flex flex-wrap gap-2">
          {DIMENSIONS.map((d) => (
            <Tab
              key={d.key}
              value={d.key}
              className={`rounded-full px-3 py-1 text-sm ${dimension === d.key ? "bg-ink text-paper" : "bg-ink/10"}`}
            >
              {smart ? `${d.label} ${smart[d.key].length}` : d.label}
            </Tab>
          ))}
        </TabList>
        <TabPanel>
          {smart === undefined ? (
            <div className="flex flex-col gap-2">
              {Array.from({ length: 5 }, (_, i) => (
                <div key={i} className="h-12 animate-pulse rounded bg-ink/5" />
              ))}
            </div>
          ) : groups.length === 0 ? (
            <p className="text-sm text-fg-muted">{EMPTY_DIMENSION[dimension]}</p>
          ) : (
            <>
              <CardGrid>
                {groups.map((group) => (
                  <button
                    key={group.key}
                    type="button"
                    aria-expanded={open === group.key}
                    onClick={() => setOpen((current) => (current === group.key ? null : group.key))}
                    className="flex flex-col gap-2 rounded-lg p-3 text-left hover:bg-ink/10"
                  >
                    <Collage urls={group.artworkUrls} />
                    <span className="truncate font-semibold">{group.label}</span>
                    <span className="text-sm text-fg-muted">{plural(group.playlistIds.length, "playlist")}</span>
                  </button>
                ))}
              </CardGrid>
              {openGroup && (
                <ul className="mt-3 flex flex-col gap-1">
                  {openGroup.playlistIds.map((playlistId) => {
                    const known = library.playlists.find((p) => p.id === playlistId);
                    const artwork = known?.artworkUrl ?? known?.first4Artworks?.[0] ?? null;
                    return (
                      <li key={playlistId}>
                        <AppLink href={`/playlist/${pathSegment(playlistId)}`} className="flex items-center gap-3 rounded p-2 hover:bg-ink/5">
                          {artwork ? (
                            <img src={resolveArtworkUrl(artwork, 64)} alt="" className="size-10 rounded object-cover" />
                          ) : (
                            <span className="size-10 rounded bg-ink/10" />
                          )}
                          <span className="min-w-0 flex-1 truncate">{known?.name ?? "Playlist"}</span>
                          <span className="text-sm text-fg-muted">
                            {known ? `${known.trackCount} songs` : "Saved playlist"}
                          </span>
                        </AppLink>
                      </li>
                    );
                  })}
                </ul>
              )}
            </>
          )}
        </TabPanel>
      </Tabs>
      <Modal isOpen={confirming} onClose={() => setConfirming(false)} title={`Auto-organize by ${tabLabel.toLowerCase()}`}>
        <p className="mb-3 text-sm text-fg-muted">
          Creates a folder for each group with two or more playlists, or adds to a folder with the same name. Nothing is
          deleted, and playlists stay where they are too.
        </p>
        <ul className="mb-4 text-sm">
          {eligible.map((group) => (
            <li key={group.key} className="flex justify-between">
              <span>{group.label}</span>
              <span>{`${group.playlistIds.length} playlists`}</span>
            </li>
          ))}
        </ul>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={() => setConfirming(false)} className="rounded-full px-4 py-2 text-sm font-bold">
            Cancel
          </button>
          <button
            type="button"
            disabled={busy}
            onClick={() => void organize()}
            className="rounded-full bg-ink px-4 py-2 text-sm font-bold text-paper disabled:opacity-50"
          >
            {`Create ${plural(eligible.length, "folder")}`}
          </button>
        </div>
      </Modal>
    </Section>
  );
}

function Collage({ urls }: { urls: readonly string[] }) {
  if (urls.length >= 4) {
    return (
      <span className="grid aspect-square grid-cols-2 overflow-hidden rounded-md">
        {urls.slice(0, 4).map((url, i) => (
          <img key={i} src={resolveArtworkUrl(url, 128)} alt="" className="size-full object-cover" />
        ))}
      </span>
    );
  }
  if (urls.length > 0) return <img src={resolveArtworkUrl(urls[0]!, 256)} alt="" className="aspect-square rounded-md object-cover" />;
  return (
    <span className="flex aspect-square items-center justify-center rounded-md bg-ink/10">
      <Folder aria-hidden className="size-1/3" />
    </span>
  );
}

export function FolderScreen() {
  const { id = "" } = useParams();
  const query = useQuery(libraryQuery());
  const library = query.data;
  const folder = library?.folders.find((f) => f.id === id);
  useScreenTitle(folder?.name);
  const inside = library && folder ? library.playlists.filter((p) => folder.playlistIds.includes(p.id)) : [];
  return (
    <Page screen="FolderScreen">
      <LoadState {...queryFrame(query)} offlineMessage={LIBRARY_OFFLINE}>
        {library && (
          <>
            <div className="px-8 pb-4 pt-6">
              <p className="text-sm">Folder</p>
              <h1 className="text-4xl font-black tracking-tight">{folder?.name ?? "Folder"}</h1>
            </div>
            <CardSection
              title="Playlists"
              empty="Move playlists into this folder from the sidebar."
              cards={inside.map((playlist) =>
                entityCard("playlist", playlist, `${playlist.trackCount} songs`, { first4Artworks: playlist.first4Artworks }),
              )}
            />
          </>
        )}
      </LoadState>
    </Page>
  );
}
