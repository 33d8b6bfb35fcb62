import { useRef, useState } from "react";
import { shortId } from "../../api/ids";
import { toggleFollowArtistAction, useLibraryStore, type LibraryState } from "../library";
import { useUIStore } from "../../components/ui-store";

export const FOLLOW_FAILED = "Failed to update follow status.";
export const FOLLOW_ERROR = "An error occurred.";

export interface FollowArtistButtonProps {
  artistId: string;
  artistName: string;
  imageUrl?: string | null;
  initialIsFollowing?: boolean;
}

function matches(artist: { id: string; name: string }, artistId: string, artistName: string): boolean {
  return (
    shortId(artist.id) === shortId(artistId) || artist.name.trim().toLowerCase() === artistName.trim().toLowerCase()
  );
}

type Snapshot = Pick<LibraryState, "artists" | "sidebarOrder">;

/** "Follow" / "Following": follows the library store when it holds artists; changes show at once. */
export function FollowArtistButton({ artistId, artistName, imageUrl = null, initialIsFollowing = false }: FollowArtistButtonProps) {
  const [shown, setShown] = useState<boolean | null>(null);
  const running = useRef(false);
  const storeFollowing = useLibraryStore((s) =>
    s.artists.length === 0 ? null : s.artists.some((artist) => matches(artist, artistId, artistName)),
  );
  const following = shown ?? storeFollowing ?? initialIsFollowing;

  const press = async () => {
    if (running.current) return;
    running.current = true;
    const before = following;
    setShown(!before);
    const store = useLibraryStore.getState();
    const saved: Snapshot = { artists: store.artists, sidebarOrder: store.sidebarOrder };
    const bare = shortId(artistId);
    if (before) {
      const gone = store.artists.filter((artist) => matches(artist, artistId, artistName));
      const ids = new Set([`artist:${artistId}`, `artist:${bare}`, ...gone.map((artist) => `artist:${artist.id}`)]);
      useLibraryStore.setState({
        artists: store.artists.filter((artist) => !gone.includes(artist)),
        sidebarOrder: store.sidebarOrder?.filter((id) => !ids.has(id)) ?? null,
      });
    } else if (!store.artists.some((artist) => matches(artist, artistId, artistName))) {
      useLibraryStore.setState({
        artists: [{ id: bare, name: artistName, imageUrl: imageUrl ?? "", isPinned: false }, ...store.artists],
        sidebarOrder: store.sidebarOrder === null ? null : [`artist:${bare}`, ...store.sidebarOrder],
      });
    }
    try {
      const result = await toggleFollowArtistAction({ artistId, artistName, imageUrl, isFollowing: before });
      if (!result.ok) {
        useLibraryStore.setState(saved);
        setShown(before);
        useUIStore.getState().showError(FOLLOW_FAILED);
      }
    } catch {
      useLibraryStore.setState(saved);
      setShown(before);
      useUIStore.getState().showError(FOLLOW_ERROR);
    } finally {
      running.current = false;
      // From now on the store (when it holds artists) tells the state again.
      if (useLibraryStore.getState().artists.length > 0) setShown(null);
    }
  };

  return (
    <button
      type="button"
      aria-pressed={following}
      onClick={() => void press()}
      className="rounded-full border border-ink/40 px-4 py-1.5 text-sm font-bold hover:scale-105 hover:border-white"
    >
      {following ? "Following" : "Follow"}
    </button>
  );
}
