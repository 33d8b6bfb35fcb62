// The offline backup keeper: keeps the songs around the play position on the
// computer, so a dropped connection does not stop the music.

import type { Track } from "../../api/contracts";
import type { DownloadManager } from "./manager";
import { BACKUP_DELAY_MS } from "./model";

/** What the keeper reads of the player: its queue and position, and their changes. */
export interface QueueSource {
  getState(): { queue: readonly { track: Track }[]; queueIndex: number };
  subscribe(listener: () => void): () => void;
}

/** The queue from the current position to its end, then the items before it nearest first; each track once. */
export function backupList(queue: readonly { track: Track }[], queueIndex: number): Track[] {
  const position = Math.min(Math.max(0, queueIndex), queue.length);
  const ordered = [...queue.slice(position), ...queue.slice(0, position).reverse()];
  const seen = new Set<string>();
  const list: Track[] = [];
  for (const { track } of ordered) {
    if (seen.has(track.id)) continue;
    seen.add(track.id);
    list.push(track);
  }
  return list;
}

/**
 * After any change of the queue, its position or the backup setting, waits
 * 5 s (a new change restarts the wait), then syncs the backup. Answers the
 * function that stops it.
 */
export function startBackupKeeper(player: QueueSource, manager: DownloadManager): () => void {
  let timer: ReturnType<typeof setTimeout> | null = null;
  let { queue, queueIndex } = player.getState();
  let enabled = manager.store.getState().index.settings.backupEnabled;

  const schedule = () => {
    if (timer !== null) clearTimeout(timer);
    timer = setTimeout(() => {
      timer = null;
      const state = player.getState();
      void manager.syncBackup(backupList(state.queue, state.queueIndex));
    }, BACKUP_DELAY_MS);
  };

  const stopPlayer = player.subscribe(() => {
    const state = player.getState();
    if (state.queue === queue && state.queueIndex === queueIndex) return;
    queue = state.queue;
    queueIndex = state.queueIndex;
    schedule();
  });
  const stopSettings = manager.store.subscribe((state) => {
    const next = state.index.settings.backupEnabled;
    if (next === enabled) return;
    enabled = next;
    schedule();
  });
  return () => {
    stopPlayer();
    stopSettings();
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };
}
