// Wire shapes shared by several route areas.
import type { Album, Artist, Playlist, Track } from './data/types.ts';
import type { World } from './world.ts';

export function catalogItemOfTrack(w: World, t: Track): object {
  const album = t.albumId ? w.findAlbum(t.albumId) : undefined;
  return {
    provider: t.provider,
    providerTrackId: t.shortId,
    entityType: 'track',
    title: t.title,
    subtitle: w.artistNames(t).join(', '),
    artistNames: w.artistNames(t),
    albumTitle: album?.title ?? null,
    artworkUrl: album?.artworkUrl ?? null,
    durationMs: t.durationMs,
    releaseYear: t.releaseYear,
    language: t.language,
    permaUrl: `${w.origin}/track/${t.shortId}`,
    downloadUrl: null,
  };
}

export function catalogItemOfAlbum(w: World, a: Album): object {
  const names = a.artistIds.map((id) => w.findArtist(id)?.name ?? 'Unknown artist');
  return {
    provider: a.provider,
    providerTrackId: a.shortId,
    entityType: 'album',
    title: a.title,
    subtitle: `${a.type === 'album' ? 'Album' : a.type === 'ep' ? 'EP' : a.type === 'single' ? 'Single' : 'Compilation'} · ${names.join(', ')}`,
    artistNames: names,
    albumTitle: a.title,
    artworkUrl: a.artworkUrl,
    durationMs: a.trackIds.reduce((n, id) => n + (w.findTrack(id)?.durationMs ?? 0), 0),
    releaseYear: a.releaseYear,
    language: a.language,
    permaUrl: `${w.origin}/album/${a.shortId}`,
  };
}

export function catalogItemOfPlaylist(w: World, p: Playlist): object {
  const owner = w.findUser(p.ownerId);
  return {
    provider: 'quorvane',
    providerTrackId: p.id,
    entityType: 'playlist',
    title: p.name,
    subtitle: p.description ?? `By ${owner?.displayName ?? 'Quorvane'}`,
    artistNames: [],
    albumTitle: null,
    artworkUrl: playlistArtwork(w, p),
    durationMs: null,
    releaseYear: null,
    language: null,
    permaUrl: `${w.origin}/playlist/${p.id}`,
  };
}

export function catalogArtist(a: Artist): object {
  return {
    provider: a.provider,
    providerArtistId: a.shortId,
    name: a.name,
    imageUrl: a.imageUrl,
    subtitle: `${a.monthlyListeners.toLocaleString('en-US')} monthly listeners`,
  };
}

/** The playlist's own picture, else its first track's artwork. */
export function playlistArtwork(w: World, p: Playlist): string | null {
  if (p.artworkUrl) return p.artworkUrl;
  const first = p.entries[0];
  return first ? w.artworkOf(w.track(first.trackId)) : null;
}

export function first4Artworks(w: World, p: Playlist): string[] {
  const out: string[] = [];
  for (const e of p.entries) {
    const art = w.artworkOf(w.track(e.trackId));
    if (art && !out.includes(art)) out.push(art);
    if (out.length === 4) break;
  }
  return out;
}

export const playlistDuration = (w: World, p: Playlist): number => p.entries.reduce((n, e) => n + w.track(e.trackId).durationMs, 0);
