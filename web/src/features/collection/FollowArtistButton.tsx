import { useMemo, useState } from "react";
import { useMutation, useQueryClient } from "@tanstack/react-query";
import { shortId } from "../../api/ids";
import { changeOptions, THROWN_REASON } from "../../query/change";
import { followArtistChange, useLibraryStore } from "../library";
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

/** "Follow" / "Following": follows the library store when it holds artists; changes show at once. */
export function FollowArtistButton({ artistId, artistName, imageUrl = null, initialIsFollowing = false }: FollowArtistButtonProps) {
  const [shown, setShown] = useState<boolean | null>(null);
  const storeFollowing = useLibraryStore((s) =>
    s.artists.length === 0 ? null : s.artists.some((artist) => matches(artist, artistId, artistName)),
  );
  const following = shown ?? storeFollowing ?? initialIsFollowing;
  const change = useMemo(
    () =>
      followArtistChange((reason) => {
        setShown(null);
        useUIStore.getState().showError(reason === THROWN_REASON ? FOLLOW_ERROR : FOLLOW_FAILED);
      }),
    [],
  );
  const follow = useMutation(changeOptions(change, useQueryClient()));

  const press = () => {
    if (follow.isPending) return;
    const before = following;
    setShown(!before);
    follow.mutate(
      { artistId, artistName, imageUrl, isFollowing: before },
      {
        // From now on the store (when it holds artists) tells the state again.
        onSettled: () => {
          if (useLibraryStore.getState().artists.length > 0) setShown(null);
        },
        onError: () => setShown(before),
      },
    );
  };

  return (
    <button
      type="button"
      aria-pressed={following}
      onClick={press}
      className="rounded-full border border-ink/40 px-4 py-1.5 text-sm font-bold hover:scale-105 hover:border-ink"
    >
      {following ? "Following" : "Follow"}
    </button>
  );
}
