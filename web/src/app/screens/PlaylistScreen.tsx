import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useParams } from "react-router";
import { useUIStore } from "../../components/ui-store";
import { useSession } from "../../query/session";
import { playlistChangeNotice, useConnectState, usePlaylistChanged } from "../../features/connect";
import { PlaylistPage } from "../../features/collection/playlist/PlaylistPage";

/** "/playlist/:id"; a change of this playlist made elsewhere refetches it (and tells who, when it was someone else). */
export function PlaylistScreen() {
  const { id = "" } = useParams();
  const queryClient = useQueryClient();
  // The Connect hello names this user; before it (or without it) the signed-in user stands in.
  const connectUserId = useConnectState((state) => state.userId);
  const sessionUserId = useSession().user?.id ?? null;
  const viewerId = connectUserId ?? sessionUserId;
  const [changeNonce, setChangeNonce] = useState(0);
  usePlaylistChanged((change) => {
    if (change.playlistId !== id) return;
    void queryClient.invalidateQueries({ queryKey: ["playlist", id] });
    const notice = playlistChangeNotice(change, viewerId);
    if (notice !== null) useUIStore.getState().showToast(notice);
    setChangeNonce((n) => n + 1);
  });
  return <PlaylistPage key={id} id={id} changeNonce={changeNonce} />;
}
