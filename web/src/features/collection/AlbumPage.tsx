import { useQuery } from "@tanstack/react-query";
import { Heart, MoreHorizontal } from "lucide-react";
import { useParams } from "react-router";
import { toTracks } from "../../api/contracts";
import { pathSegment, shortId } from "../../api/ids";
import { ContextMenu } from "../../components/ContextMenu";
import {
  addToPlaylistItem,
  collectionRadio,
  copyServiceLink,
  EntityHeader,
  EntityTrackList,
  formatDuration,
  PlayEntityButton,
} from "./";
import { useContextMenu, type MenuItem } from "../../components/context-menu";
import { toggleAlbumSaved, useLibraryStore } from "../library";
import { DownloadCollectionButton } from "../offline";
import { playerStore } from "../player";
import { albumQuery } from "../../query/queries";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { ArtistOwnerLine, CardSection, entityCard, Page, plural } from "./common";

export function AlbumScreen() {
  const { id = "" } = useParams();
  const query = useQuery(albumQuery(id));
  const album = query.data;
  const tracks = album ? toTracks(album.tracks) : [];
  const saved = useLibraryStore((s) => album !== undefined && s.albums.some((a) => a.id === album.id));
  const menu = useContextMenu();

  const toggleSave = () => {
    if (!album) return;
    void toggleAlbumSaved({ id: album.id, title: album.title, artworkUrl: tracks[0]?.artworkUrl ?? album.artworkUrl });
  };
  const items = (): MenuItem[] => {
    if (!album) return [];
    return [
      { id: "library", label: saved ? "Remove from Your Library" : "Add to Your Library", onSelect: toggleSave },
      addToPlaylistItem(() => tracks, useLibraryStore.getState().playlists),
      { id: "radio", label: "Go to album radio", onSelect: () => collectionRadio("album", album.id) },
      {
        id: "queue",
        label: "Add to queue",
        onSelect: () => tracks.forEach((track) => playerStore.getState().addToQueue(track)),
      },
      { id: "link", label: "Copy link to album", onSelect: () => void copyServiceLink(`/album/${pathSegment(shortId(album.id))}`) },
    ];
  };

  return (
    <Page screen="AlbumScreen">
      <LoadState {...queryFrame(query)}>
        {album && (
          <>
            <EntityHeader
              tintSeed={album.id}
              eyebrow={album.type}
              title={album.title}
              artworkUrl={album.artworkUrl}
              ownerSlot={<ArtistOwnerLine artist={album.artists[0]} />}
              meta={[
                ...(album.releaseYear !== null ? [String(album.releaseYear)] : []),
                plural(tracks.length, "song"),
                ...(album.totalDurationMs > 0 ? [formatDuration(album.totalDurationMs)] : []),
              ]}
            />
            <div className="flex items-center gap-4 px-8 py-4">
              <PlayEntityButton kind="album" entityId={album.id} entityName={album.title} preloadedTracks={tracks} />
              <DownloadCollectionButton kind="album" id={album.id} title={album.title} tracks={tracks} />
              <button
                type="button"
                aria-label={saved ? "Remove from Your Library" : "Save to Your Library"}
                aria-pressed={saved}
                onClick={toggleSave}
                className={saved ? "text-accent" : "text-fg-muted hover:text-fg"}
              >
                <Heart aria-hidden className="size-8" fill={saved ? "currentColor" : "none"} />
              </button>
              <button
                type="button"
                aria-label={`More options for ${album.title}`}
                onClick={(event) => menu.open(event, items())}
                className="text-fg-muted hover:text-fg"
              >
                <MoreHorizontal aria-hidden className="size-8" />
              </button>
            </div>
            <EntityTrackList tracks={tracks} variant="album" contextId={album.id} contextLabel={album.title} />
            <CardSection
              title="More like this"
              cards={album.similarAlbums.map((similar) =>
                entityCard("album", similar, similar.releaseYear !== null ? `${similar.releaseYear} · ${similar.type}` : similar.type),
              )}
            />
            {album.label && <p className="px-8 py-4 text-xs text-fg-muted">{album.label}</p>}
          </>
        )}
      </LoadState>
      <ContextMenu state={menu.state} onClose={menu.close} />
    </Page>
  );
}
