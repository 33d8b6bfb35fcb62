// The rules of the playlist DNA screen that need no screen: the filters and
// the songs they leave, the texts, the cover stack and the song as played.

import type { DnaTrack, PlaylistDna } from "../../../api/account-contracts";
import type { Track } from "../../../api/contracts";
import { artistIdFromName, ownTrackId } from "../../../api/ids";

export type Mood = DnaTrack["mood"];

export const MOOD_ORDER: readonly Mood[] = ["energetic", "happy", "calm", "melancholic"];

export const MOOD_LABELS: Readonly<Record<Mood, string>> = {
  energetic: "Energetic",
  happy: "Happy",
  calm: "Calm",
  melancholic: "Melancholic",
};

/** Where each mood's swatch sits on the colour scale (energy, valence). */
export const MOOD_SWATCH: Readonly<Record<Mood, readonly [number, number]>> = {
  energetic: [0.85, 0.3],
  happy: [0.8, 0.8],
  calm: [0.3, 0.6],
  melancholic: [0.25, 0.2],
};

export interface DnaFilters {
  genre: string | null;
  mood: Mood | null;
  artist: string | null;
}

export const NO_FILTERS: DnaFilters = { genre: null, mood: null, artist: null };

export function hasFilter(filters: DnaFilters): boolean {
  return filters.genre !== null || filters.mood !== null || filters.artist !== null;
}

/** The indexes of the songs that pass every active filter, in playlist order. */
export function visibleSongs(tracks: readonly DnaTrack[], filters: DnaFilters): number[] {
  const shown: number[] = [];
  tracks.forEach((t, i) => {
    if (filters.genre !== null && !t.genres.includes(filters.genre)) return;
    if (filters.mood !== null && t.mood !== filters.mood) return;
    if (filters.artist !== null && !t.artistNames.includes(filters.artist)) return;
    shown.push(i);
  });
  return shown;
}

/** Pressing an active chip turns its filter off; an inactive one sets it. */
export function toggleFilter<K extends keyof DnaFilters>(filters: DnaFilters, key: K, value: DnaFilters[K]): DnaFilters {
  return { ...filters, [key]: filters[key] === value ? null : value };
}

/** "24 songs · 5 genres · 12+ artists" */
export function summaryLine(dna: PlaylistDna): string {
  const artists = dna.artists.length >= 12 ? "12+" : String(dna.artists.length);
  return `${dna.tracks.length} songs · ${dna.genres.length} genres · ${artists} artists`;
}

const plural = (count: number, word: string) => `${count} ${word}${count === 1 ? "" : "s"}`;

/** "Calm · energy 30 · mood 60 · 1 listener · you played it 4× · estimated" */
export function songLine(track: DnaTrack): string {
  return (
    `${MOOD_LABELS[track.mood]} · energy ${Math.round(track.energy * 100)} · mood ${Math.round(track.valence * 100)}` +
    ` · ${plural(track.listeners, "listener")} · you played it ${track.plays}×` +
    (track.estimated ? " · estimated" : "")
  );
}

export function artistLine(artist: PlaylistDna["artists"][number]): string {
  return `${plural(artist.count, "song")} · ${Math.round(artist.share * 100)}%`;
}

/** Up to four covers for the header: the most played first, then the most popular. */
export function coverStack(tracks: readonly DnaTrack[]): DnaTrack[] {
  return tracks
    .filter((t) => t.artworkUrl !== null)
    .sort((a, b) => b.plays - a.plays || b.popularity - a.popularity)
    .slice(0, 4);
}

/** A song of the playlist as the player plays it. */
export function dnaTrackToTrack(track: DnaTrack): Track {
  return {
    id: ownTrackId(track.id),
    title: track.title,
    artists: track.artistNames.map((name) => ({ id: artistIdFromName(name), name })),
    albumId: null,
    albumTitle: null,
    artworkUrl: track.artworkUrl,
    durationMs: track.durationMs,
    isExplicit: track.isExplicit,
  };
}

/** What `playFiltered` hands the player: the picked song with the visible songs as its context. */
export function filteredPlay(dna: PlaylistDna, playlistId: string, index: number, visible: readonly number[]) {
  const picked = dna.tracks[index];
  if (!picked) return null;
  const contextTracks = (visible.length > 0 ? visible.map((i) => dna.tracks[i]!) : [picked]).map(dnaTrackToTrack);
  return {
    track: dnaTrackToTrack(picked),
    options: {
      context: { type: "playlist" as const, id: playlistId, label: `${dna.playlist.title} · DNA` },
      contextTracks,
    },
  };
}
