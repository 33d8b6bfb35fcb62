import { useEffect, useMemo, useState } from "react";
import type { CatalogItem, SearchResult } from "../../../api/contracts";
import * as api from "../../../api/endpoints";
import { resolveArtworkUrl } from "../../../api/images";

export const SEARCH_DELAY_MS = 500;

/** An entry of the panel: from the page's suggestions or from the service search. */
export interface AddCandidate {
  providerTrackId: string;
  title: string;
  subtitle: string;
  artworkUrl: string | null;
  durationMs: number | null;
}

export function fromSuggestion(item: CatalogItem): AddCandidate {
  return {
    providerTrackId: item.providerTrackId,
    title: item.title,
    subtitle: item.subtitle,
    artworkUrl: item.artworkUrl,
    durationMs: item.durationMs,
  };
}

export function fromSearch(result: SearchResult): AddCandidate {
  return {
    providerTrackId: result.providerId,
    title: result.title,
    subtitle: result.subtitle,
    artworkUrl: result.artworkUrl,
    durationMs: result.durationMs,
  };
}

export interface AddSongsPanelProps {
  suggestions: readonly CatalogItem[];
  /** Provider track ids (last segments) of the songs in the list. */
  presentIds: ReadonlySet<string>;
  addingIds: ReadonlySet<string>;
  onAdd: (candidate: AddCandidate) => void;
}

/** "Let's find something for your playlist": suggestions, or a search 500 ms after the last keystroke. */
export function AddSongsPanel({ suggestions, presentIds, addingIds, onAdd }: AddSongsPanelProps) {
  const [text, setText] = useState("");
  const [results, setResults] = useState<{ query: string; items: AddCandidate[]; failure: string | null } | null>(null);
  // Grows with each "Try again"; a retry searches at once, typing waits again.
  const [retries, setRetries] = useState(0);
  const query = text.trim();

  useEffect(() => {
    if (query === "") return;
    let active = true;
    const timer = setTimeout(
      () => {
        void api.search(query).then((result) => {
          if (!active) return;
          setResults(
            result.ok
              ? { query, items: result.value.tracks.map(fromSearch), failure: null }
              : { query, items: [], failure: result.failure.message },
          );
        });
      },
      retries > 0 ? 0 : SEARCH_DELAY_MS,
    );
    return () => {
      active = false;
      clearTimeout(timer);
    };
  }, [query, retries]);

  const current = query !== "" && results?.query === query ? results : null;
  const list = useMemo(() => (query === "" ? suggestions.map(fromSuggestion) : (current?.items ?? null)), [query, suggestions, current]);

  return (
    <section className="mt-8 border-t border-ink/10 px-8 pt-6" aria-label="Add songs">
      <h2 className="mb-3 text-2xl font-bold">Let's find something for your playlist</h2>
      <input
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          setRetries(0);
        }}
        placeholder="Search for songs"
        aria-label="Search for songs"
        className="mb-4 w-full max-w-md rounded bg-ink/10 px-3 py-2 text-sm"
      />
      {current?.failure != null ? (
        <div role="alert" className="flex items-center gap-3 text-sm text-fg-muted">
          <p>{current.failure}</p>
          <button
            type="button"
            onClick={() => {
              setResults(null);
              setRetries((count) => count + 1);
            }}
            className="rounded-full border border-fg-muted px-4 py-1 font-bold text-fg"
          >
            Try again
          </button>
        </div>
      ) : list === null ? (
        <p className="text-sm text-fg-muted">Searching...</p>
      ) : list.length === 0 && query !== "" ? (
        <p className="text-sm text-fg-muted">{`No results found for "${query}"`}</p>
      ) : (
        <ul className="flex flex-col gap-1">
          {list.map((candidate) => {
            const present = presentIds.has(candidate.providerTrackId);
            const adding = addingIds.has(candidate.providerTrackId);
            return (
              <li key={candidate.providerTrackId} className="flex items-center gap-3 rounded p-2 hover:bg-ink/5">
                <img
                  src={resolveArtworkUrl(candidate.artworkUrl, 64) ?? undefined}
                  alt=""
                  className="size-10 shrink-0 rounded bg-ink/10 object-cover"
                />
                <div className="min-w-0 flex-1">
                  <p className="truncate">{candidate.title}</p>
                  <p className="truncate text-sm text-fg-muted">{candidate.subtitle}</p>
                </div>
                <button
                  type="button"
                  disabled={present || adding}
                  aria-label={`${present ? "Added" : adding ? "Adding..." : "Add"} ${candidate.title}`}
                  onClick={() => onAdd(candidate)}
                  className="rounded-full border border-ink/40 px-4 py-1 text-sm font-bold disabled:opacity-60"
                >
                  {present ? "Added" : adding ? "Adding..." : "Add"}
                </button>
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
