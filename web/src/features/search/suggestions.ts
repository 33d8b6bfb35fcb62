// What the search box lists while the user types: up to three query texts
// (the typed one first) and six results, and which words show in bold.

import type { SearchResponse, SearchResult } from "../../api/contracts";

export const MAX_QUERY_ENTRIES = 3;
export const MAX_RESULT_ENTRIES = 6;
const PER_KIND = { tracks: 4, artists: 3, albums: 2, playlists: 2 } as const;

export type SuggestionEntry =
  | { kind: "query"; id: string; label: string }
  | { kind: "result"; id: string; result: SearchResult };

const KIND_WORD: Record<SearchResult["entityType"], string> = {
  track: "Song",
  artist: "Artist",
  album: "Album",
  playlist: "Playlist",
};

/** The subtitle of a result: its kind's word, and for songs and albums the artists. */
export function describeResult(result: SearchResult): string {
  const word = KIND_WORD[result.entityType];
  if (result.entityType === "artist" || result.entityType === "playlist") return word;
  const names = result.artists.length > 0 ? result.artists.map((a) => a.name).join(", ") : result.subtitle;
  return names.trim() === "" ? word : `${word} · ${names}`;
}

/** Whether a result can be played straight away. */
export function isPlayableSong(result: SearchResult): boolean {
  return result.entityType === "track" && result.isPlayable;
}

const words = (text: string) => text.toLowerCase().split(/\s+/).filter((w) => w !== "");

/** Every typed word but the last is a whole word of the candidate; the last begins one or occurs anywhere. */
function matchesTyped(candidate: string, typed: readonly string[]): boolean {
  const own = words(candidate);
  const whole = candidate.toLowerCase();
  const last = typed[typed.length - 1];
  if (last === undefined) return false;
  for (const word of typed.slice(0, -1)) if (!own.includes(word)) return false;
  return own.some((w) => w.startsWith(last)) || whole.includes(last);
}

/** The results the box may list, best score first, each once. */
function rankedResults(answer: SearchResponse): SearchResult[] {
  const picked: SearchResult[] = [];
  const seen = new Set<string>();
  const take = (result: SearchResult) => {
    const key = `${result.entityType}:${result.id}`;
    if (seen.has(key)) return;
    seen.add(key);
    picked.push(result);
  };
  if (answer.topResult) take(answer.topResult);
  answer.tracks.slice(0, PER_KIND.tracks).forEach(take);
  answer.artists.slice(0, PER_KIND.artists).forEach(take);
  answer.albums.slice(0, PER_KIND.albums).forEach(take);
  answer.playlists.slice(0, PER_KIND.playlists).forEach(take);
  // Array.prototype.sort is stable: equal scores keep their order.
  return picked.sort((a, b) => b.score - a.score);
}

/** The suggestion entries for `query` from `answer`: query texts first, then results. */
export function buildSuggestions(query: string, answer: SearchResponse | null): SuggestionEntry[] {
  const typed = query.trim().replace(/\s+/g, " ");
  if (typed === "") return [];
  const results = answer ? rankedResults(answer) : [];
  const queries: SuggestionEntry[] = [{ kind: "query", id: `query:${typed.toLowerCase()}`, label: typed }];
  const typedWords = words(typed);
  for (const result of results) {
    if (queries.length >= MAX_QUERY_ENTRIES) break;
    const artist = result.artists[0]?.name;
    const candidate = result.entityType === "track" && artist ? `${result.title} ${artist}` : result.title;
    const lower = candidate.toLowerCase();
    if (queries.some((entry) => entry.kind === "query" && entry.label.toLowerCase() === lower)) continue;
    if (!matchesTyped(candidate, typedWords)) continue;
    queries.push({ kind: "query", id: `query:${lower}`, label: candidate });
  }
  const resultEntries: SuggestionEntry[] = results
    .slice(0, MAX_RESULT_ENTRIES)
    .map((result) => ({ kind: "result", id: `${result.entityType}:${result.id}`, result }));
  return [...queries, ...resultEntries];
}

export interface TextPart {
  text: string;
  match: boolean;
}

function escapeForPattern(word: string): string {
  return word.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
}

/** `text` cut into parts, the typed words (taken literally, any case) marked. */
export function highlightParts(text: string, query: string): TextPart[] {
  const typed = words(query);
  if (typed.length === 0 || text === "") return [{ text, match: false }];
  const pattern = new RegExp(typed.sort((a, b) => b.length - a.length).map(escapeForPattern).join("|"), "gi");
  const parts: TextPart[] = [];
  let at = 0;
  for (const found of text.matchAll(pattern)) {
    const start = found.index;
    if (found[0] === "") continue;
    if (start > at) parts.push({ text: text.slice(at, start), match: false });
    parts.push({ text: found[0], match: true });
    at = start + found[0].length;
  }
  if (at < text.length) parts.push({ text: text.slice(at), match: false });
  return parts;
}
