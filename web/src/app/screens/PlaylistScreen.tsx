import { useState } from "react";
import { useQueryClient } from "@tanstack/react-query";
import { useParams } from "react-router";
import { useUIStore } from "../../components/ui-store";
import { describePlaylistChange, useConnectState, usePlaylistChanged } from "../../features/connect";
import { PlaylistPage } from "./playlist/PlaylistPage";

/** "/playlist/:id"; a change of this playlist made elsewhere refetches it (and tells who, when it was someone else). */
export function PlaylistScreen() {
  const { id = "" } = useParams();
  const queryClient = useQueryClient();
  const userId = useConnectState((state) => state.userId);
  const [changeNonce, setChangeNonce] = useState(0);
  usePlaylistChanged((change) => {
    if (change.playlistId !== id) return;
    void queryClient.invalidateQueries({ queryKey: ["playlist", id] });
    if (change.actorId !== null && change.actorId !== userId) {
      useUIStore.getState().showToast(describePlaylistChange(change));
    }
    setChangeNonce((n) => n + 1);
  });
  return <PlaylistPage key={id} id={id} changeNonce={changeNonce} />;
}
