// The library snapshot is read in the background whenever a user is signed in.

import { loadAndApplyLibrarySnapshot } from "./read-cache";

/** Starts the snapshot load of a signed-in user; its failure is ignored. */
export function startLibraryAtSignIn(): void {
  void loadAndApplyLibrarySnapshot().catch(() => {});
}
