// Import jobs as the screen shows them: progress, states and their words.

import type { ImportJob } from "../../api/account-contracts";

const FINISHED = new Set(["completed", "completed_with_errors", "failed"]);

export function isFinished(job: Pick<ImportJob, "status">): boolean {
  return FINISHED.has(job.status);
}

/** Percent done: rounded, at most 100; a job without a known size is 0 while queued, else 100. */
export function jobProgress(job: Pick<ImportJob, "status" | "totalTracks" | "processedTracks">): number {
  if (job.totalTracks <= 0) return job.status === "queued" ? 0 : 100;
  return Math.min(100, Math.round((job.processedTracks / job.totalTracks) * 100));
}

export type PlaylistState = "starting" | "importing" | "failed" | "imported" | "idle";

export function playlistState(
  playlistId: string,
  startingId: string | null,
  current: ImportJob | null,
  history: readonly ImportJob[],
): PlaylistState {
  if (startingId === playlistId) return "starting";
  if (current !== null && current.spotifyPlaylistId === playlistId) {
    if (!isFinished(current)) return "importing";
    if (current.status === "failed") return "failed";
  }
  const imported = history.some(
    (job) => job.spotifyPlaylistId === playlistId && (job.status === "completed" || job.status === "completed_with_errors"),
  );
  return imported ? "imported" : "idle";
}

export const PLAYLIST_BUTTON: Record<PlaylistState, string> = {
  starting: "Starting",
  importing: "Importing",
  failed: "Retry",
  imported: "Imported",
  idle: "Import",
};

const CARD_STATUS: Record<string, string> = {
  queued: "Queued",
  running: "Importing",
  completed: "Import complete",
  completed_with_errors: "Import finished with issues",
  failed: "Import failed",
};

const HISTORY_STATUS: Record<string, string> = {
  queued: "Queued",
  running: "Importing",
  completed: "Completed",
  completed_with_errors: "Partial",
  failed: "Failed",
};

export function cardStatus(status: string): string {
  return CARD_STATUS[status] ?? "Importing";
}

export function historyStatus(status: string): string {
  return HISTORY_STATUS[status] ?? "Importing";
}

/** A name between typographic quotes. */
export function quoted(name: string): string {
  return `“${name}”`;
}

/** The toast of a finished job and whether it is an error. */
export function finishedJobToast(job: ImportJob): { message: string; error: boolean } {
  const name = quoted(job.spotifyPlaylistName);
  if (job.status === "failed") return { message: `Import of ${name} failed.`, error: true };
  if (job.status === "completed_with_errors") {
    return {
      message: `Imported ${name} — ${job.matchedTracks} matched, ${job.unmatchedTracks} unavailable.`,
      error: false,
    };
  }
  return { message: `Imported ${name} — ${job.matchedTracks} tracks.`, error: false };
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];

/** "Mar 5, 2026" in UTC; empty for a date that cannot be read. */
export function historyDate(iso: string): string {
  const date = new Date(iso);
  if (iso === "" || Number.isNaN(date.getTime())) return "";
  return `${MONTHS[date.getUTCMonth()]} ${date.getUTCDate()}, ${date.getUTCFullYear()}`;
}

/** The history row's counts: "12 matched · 1 unavailable", and " · 2 failed" when some failed. */
export function historyCounts(job: ImportJob): string {
  const counts = `${job.matchedTracks} matched · ${job.unmatchedTracks} unavailable`;
  return job.failedTracks > 0 ? `${counts} · ${job.failedTracks} failed` : counts;
}

/** The pager's range: "41–45 of 45". */
export function pageRange(offset: number, shown: number, total: number): string {
  return `${offset + 1}–${Math.min(offset + shown, total)} of ${total}`;
}
