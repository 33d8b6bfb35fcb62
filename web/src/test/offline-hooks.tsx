// Test builds only: the offline downloads for end-to-end tests and screenshots: the page's
// manager, a download button mounted on its own, and a seeded index of every kind of entry.
import { createRoot, type Root } from "react-dom/client";
import type { Track } from "../api/contracts";
import { search } from "../api/endpoints";
import { DownloadCollectionButton, downloadManager, type DownloadCollectionButtonProps } from "../features/offline";
import { readIndexValue } from "../features/offline/read-index";

let buttonRoot: Root | null = null;

/** Renders a download button on its own at the top of the page, or renders it again with new props. */
function showDownloadButton(props: DownloadCollectionButtonProps): void {
  if (!buttonRoot) {
    const host = document.createElement("div");
    host.setAttribute("data-testid", "download-button-host");
    host.style.cssText = "position:fixed;top:60px;right:40px;z-index:500";
    document.body.append(host);
    buttonRoot = createRoot(host);
  }
  buttonRoot.render(<DownloadCollectionButton {...props} />);
}

const MIB = 1_048_576;

/**
 * Shows the Downloads screen with songs in every state and two collections: the page's index and
 * progress are replaced (nothing is downloaded or written for it).
 */
async function seedDownloads(): Promise<void> {
  const manager = downloadManager();
  await manager.start();
  const found = await search("a");
  if (!found.ok) throw new Error("search failed");
  const tracks: Track[] = found.value.tracks.slice(0, 14).map((item) => ({
    id: item.id,
    title: item.title,
    artists: item.artists,
    albumId: item.albumId,
    albumTitle: item.albumTitle,
    artworkUrl: item.artworkUrl,
    durationMs: item.durationMs ?? 0,
    isExplicit: item.isExplicit,
  }));
  const states = ["downloading", "downloading", "queued", "failed", "failed", ...Array(9).fill("done")] as const;
  const errors = ["No source to download this song from.", "This song can't be downloaded."];
  const now = Date.now();
  const first = tracks[0];
  const albumKey = `album:${first?.albumId ?? "seeded"}`;
  const entries = Object.fromEntries(
    tracks.map((track, i) => {
      const state = states[i] ?? "done";
      return [
        track.id,
        {
          track,
          state,
          pins: i < 6 ? [albumKey] : i < 10 ? ["liked"] : ["track"],
          fileName: state === "done" ? `${track.id}.audio` : null,
          bytes: state === "done" ? Math.round((3.2 + i * 0.7) * MIB) : 0,
          attempts: state === "failed" ? 3 : 0,
          error: state === "failed" ? (errors[i - 3] ?? null) : null,
          addedAt: now - i * 60_000,
        },
      ];
    }),
  );
  const index = readIndexValue({
    version: 1,
    tracks: entries,
    collections: {
      [albumKey]: {
        key: albumKey,
        kind: "album",
        title: first?.albumTitle ?? "Album",
        artworkUrl: first?.artworkUrl ?? null,
        trackIds: tracks.slice(0, 6).map((t) => t.id),
        addedAt: now,
      },
      liked: { key: "liked", kind: "liked", title: "Liked Songs", artworkUrl: null, trackIds: tracks.slice(6, 10).map((t) => t.id), addedAt: now - 1 },
    },
  });
  const progress = Object.create(null) as Record<string, number>;
  if (tracks[0]) progress[tracks[0].id] = 3_565_158;
  manager.store.setState({ index, progress, blocked: null });
}

export const offlineHooks = {
  manager: downloadManager,
  showDownloadButton,
  seedDownloads,
};
