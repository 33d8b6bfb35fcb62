// Artwork kept next to the downloaded songs: one ".art" file per done song
// with artwork, fetched by the shell, and the table that makes every artwork
// image of such a song load the local copy.

import { imageUrl, replaceArtworkOverrides, setArtworkOverride } from "../../api/images";
import { invoke } from "../../desktop/bridge";
import { offlineAssetUrl } from "./files";
import type { OfflineIndex } from "./model";

export const ARTWORK_STEM_LENGTH = 160;

/**
 * The artwork file of a track: its id with every character other than ASCII
 * letters, digits, "_" and "-" replaced by "_", cut to 160 characters (Unicode
 * scalar values, as the shell counts them), and ".art".
 */
export function artworkFileName(trackId: string): string {
  const stem = Array.from(trackId)
    .slice(0, ARTWORK_STEM_LENGTH)
    .map((ch) => (/^[A-Za-z0-9_-]$/.test(ch) ? ch : "_"))
    .join("");
  return `${stem}.art`;
}

/** The address the artwork is saved from: the large size of the picture, through the image proxy. */
export function artworkSource(remote: string): string {
  return imageUrl(remote.replace(/150x150|50x50/, "500x500"), 512);
}

export interface ArtworkSyncDeps {
  listFiles(): Promise<string[]>;
  removeFile(fileName: string): Promise<unknown>;
  /** Saves the artwork of a track; answers the file name. */
  saveArtwork(trackId: string, url: string): Promise<string>;
  /** The offline directory, read once per page. */
  directory(): Promise<string | null>;
  assetUrl(directory: string | null, fileName: string): string;
  replaceOverrides(pairs: [string, string][]): void;
  setOverride(remote: string, local: string): void;
}

async function syncOnce(index: OfflineIndex, deps: ArtworkSyncDeps): Promise<void> {
  let files: string[];
  try {
    const listed = await deps.listFiles();
    files = Array.isArray(listed) ? listed.filter((name): name is string => typeof name === "string") : [];
  } catch {
    files = [];
  }
  const present = new Set(files);
  const wanted = new Map<string, { trackId: string; remote: string }>();
  for (const id of Object.keys(index.tracks)) {
    const entry = index.tracks[id];
    const remote = entry?.track.artworkUrl;
    if (entry?.state !== "done" || typeof remote !== "string" || remote === "") continue;
    wanted.set(artworkFileName(id), { trackId: id, remote });
  }

  const directory = await deps.directory();
  const pairs: [string, string][] = [];
  if (directory !== null) {
    for (const [name, { remote }] of wanted) {
      if (present.has(name)) pairs.push([remote, deps.assetUrl(directory, name)]);
    }
  }
  deps.replaceOverrides(pairs);

  await Promise.allSettled(
    files.filter((name) => name.endsWith(".art") && !wanted.has(name)).map((name) => deps.removeFile(name)),
  );

  for (const [name, { trackId, remote }] of wanted) {
    if (present.has(name)) continue;
    try {
      const saved = await deps.saveArtwork(trackId, artworkSource(remote));
      if (directory !== null && typeof saved === "string" && saved !== "") {
        deps.setOverride(remote, deps.assetUrl(directory, saved));
      }
    } catch {
      // no local artwork this time; the remote picture still shows
    }
  }
}

/**
 * The artwork sync: one run at a time; a request made while one runs replaces
 * any request already waiting, and the newest waiting index runs next.
 */
export function createArtworkSync(deps: ArtworkSyncDeps): (index: OfflineIndex) => Promise<void> {
  let waiting: OfflineIndex | null = null;
  let running: Promise<void> | null = null;
  return (index) => {
    waiting = index;
    running ??= (async () => {
      while (waiting !== null) {
        const next: OfflineIndex = waiting;
        waiting = null;
        await syncOnce(next, deps).catch(() => {});
      }
      running = null;
    })();
    return running;
  };
}

let directoryRead: Promise<string | null> | null = null;

export function artworkSyncDeps(readDirectory: () => Promise<string | null>): ArtworkSyncDeps {
  return {
    listFiles: () => invoke<string[]>("offline_files"),
    removeFile: (fileName) => invoke("offline_remove", { fileName }),
    saveArtwork: (trackId, url) => invoke<string>("offline_save_artwork", { trackId, url }),
    directory: () => {
      directoryRead ??= readDirectory();
      return directoryRead;
    },
    assetUrl: offlineAssetUrl,
    replaceOverrides: (pairs) => replaceArtworkOverrides(pairs),
    setOverride: setArtworkOverride,
  };
}
