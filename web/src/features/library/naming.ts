// Names of new, empty playlists.

const PREFIX = "My Playlist #";

/** "My Playlist #" + n, n = playlists + 1, growing while a playlist already has exactly that name. */
export function nextPlaylistName(playlists: readonly { name: string }[]): string {
  const names = new Set(playlists.map((playlist) => playlist.name));
  let n = playlists.length + 1;
  while (names.has(PREFIX + n)) n += 1;
  return PREFIX + n;
}
