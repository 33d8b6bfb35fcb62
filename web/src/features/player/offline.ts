// What the player needs of the offline download manager: a local copy's
// playable address and whether Offline Mode is on. The signed-in layout
// installs the page's download manager here when it mounts (app/offline.ts);
// before that there is no copy of anything and Offline Mode is off.

export interface OfflineAccess {
  /** The playable address of a downloaded copy, or null. */
  playableUri(trackId: string): string | null;
  offlineMode(): boolean;
}

const noOffline: OfflineAccess = {
  playableUri: () => null,
  offlineMode: () => false,
};

let access: OfflineAccess = noOffline;

export function installOfflineAccess(next: OfflineAccess | null): void {
  access = next ?? noOffline;
}

export function offlineAccess(): OfflineAccess {
  return access;
}

/** A downloaded copy's address; an empty one counts as none. */
export function offlineUri(source: OfflineAccess, trackId: string): string | null {
  let uri: string | null;
  try {
    uri = source.playableUri(trackId);
  } catch {
    return null;
  }
  return typeof uri === "string" && uri !== "" ? uri : null;
}
