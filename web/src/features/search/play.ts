// Playing a song result straight away.

import { useCallback } from "react";
import type { SearchResult } from "../../api/contracts";
import { fetchTrackDetail, shortId } from "../../api/endpoints";
import { playerStore, type PlaybackContext } from "../player";

export function usePlaySearchResult() {
  return useCallback((result: SearchResult, context: PlaybackContext) => {
    const id = shortId(result.id);
    if (id === "" || id.length > 128) return;
    void fetchTrackDetail(id).then((answer) => {
      if (answer.ok) playerStore.getState().playTrack(answer.value.track, { context });
    });
  }, []);
}
