// "/search?q=…": the full results of the query in the address, filterable by
// kind; without a query, the genres to browse.

import { useState, type MouseEvent } from "react";
import { useQuery } from "@tanstack/react-query";
import { useSearchParams } from "react-router";
import { AlertCircle, Loader2, Play } from "lucide-react";
import type { SearchResponse, SearchResult, Track } from "../../api/contracts";
import { pathSegment } from "../../api/ids";
import { resolveArtworkUrl } from "../../api/images";
import { AppLink } from "../../components/AppLink";
import { ContextMenu } from "../../components/ContextMenu";
import { LoadState, queryFrame } from "../../components/fallbacks";
import { useContextMenu } from "../../components/context-menu";
import { CollectionArtwork, EntityCard, entityTint, TrackRow, usePlayById, useTrackGrid, useTrackMenu } from "../collection";
import { genresQuery, UNREAD_GENRES } from "../../query/queries";
import { usePlayerStore, type PlaybackContext } from "../player";
import { describeResult, isPlayableSong } from "./suggestions";
import { isSearchable, useSearch } from "./useSearch";

type Kind = "tracks" | "artists" | "albums" | "playlists";
const KINDS: readonly (readonly [Kind, string])[] = [
  ["tracks", "Songs"],
  ["artists", "Artists"],
  ["albums", "Albums"],
  ["playlists", "Playlists"],
];
const SONGS_SHOWN = 10;
const CARDS_SHOWN = 5;

/** The song a result stands for. */
export function resultTrack(result: SearchResult): Track {
  const track: Track = {
    id: result.id,
    title: result.title,
    artists: result.artists.map((a) => ({ id: a.id, name: a.name })),
    albumId: result.albumId,
    albumTitle: result.albumTitle,
    artworkUrl: result.artworkUrl,
    durationMs: result.durationMs ?? 0,
    isExplicit: result.isExplicit,
  };
  if (result.encodedTrack !== undefined) track.encodedTrack = result.encodedTrack;
  if (result.isrc !== undefined) track.isrc = result.isrc;
  return track;
}

/** Whether an answer holds any result. */
export function hasResults(answer: SearchResponse): boolean {
  return answer.topResult !== null || KINDS.some(([kind]) => answer[kind].length > 0);
}

function useCanControl(): boolean {
  return usePlayerStore((s) => s.jam === null || s.jam.canControlPlayback);
}

export const GENRES_UNREAD = "Couldn't load the genres.";

function BrowseAll() {
  const genres = useQuery(genresQuery());
  // A failed read answers an empty list of its own: that is no "no genres".
  const frame = queryFrame(genres);
  if (genres.data === UNREAD_GENRES) frame.error = { message: GENRES_UNREAD };
  return (
    <section className="flex flex-col gap-4">
      <h2 className="text-2xl font-bold">Browse all</h2>
      <LoadState {...frame}>
      <ul className="grid grid-cols-[repeat(auto-fill,minmax(180px,1fr))] gap-4">
        {(genres.data ?? []).map((genre) => (
          <li key={genre.slug}>
            <AppLink
              href={`/genre/${pathSegment(genre.slug)}`}
              // A dark tint in either theme: the name reads as on artwork.
              data-on-media=""
              className="relative block aspect-[4/3] overflow-hidden rounded-lg p-4 text-xl font-bold text-fg hover:brightness-110"
              style={{ backgroundColor: entityTint(genre.slug) }}
            >
              {genre.name}
              {genre.artworkUrl && (
                <img
                  src={resolveArtworkUrl(genre.artworkUrl, 160)}
                  alt=""
                  className="absolute -bottom-2 -right-4 size-24 rotate-[25deg] rounded object-cover shadow-lg"
                />
              )}
            </AppLink>
          </li>
        ))}
      </ul>
      </LoadState>
    </section>
  );
}

function SongRows({ results, query }: { results: readonly SearchResult[]; query: string }) {
  const player = usePlayById();
  const menu = useContextMenu();
  const trackMenu = useTrackMenu();
  const context: PlaybackContext = { type: "search", id: null, label: query };
  const tracks = results.map(resultTrack);
  const contextTracks = results.filter(isPlayableSong).map(resultTrack);
  // No header row: the rows are the whole grid.
  const { gridRef, onKeyDown, onFocus, rowProps } = useTrackGrid(results.length, 0);
  return (
    // eslint-disable-next-line jsx-a11y/interactive-supports-focus -- the grid's rows hold its one Tab stop (roving tabindex), not the grid itself
    <div ref={gridRef} role="grid" aria-label="Songs" aria-rowcount={results.length} onKeyDown={onKeyDown} onFocus={onFocus} className="@container">
      <div role="rowgroup">
        {results.map((result, index) => (
          <TrackRow
            key={`${result.id}-${index}`}
            index={index}
            track={tracks[index]!}
            variant="track"
            showArtwork
            contextTracks={contextTracks}
            playbackContext={context}
            isUnavailable={!result.isPlayable}
            {...rowProps(index)}
            onPlay={() => void player.play(result.id, context, "track")}
            onRequestMenu={(event: MouseEvent, track, info) => menu.open(event, trackMenu(track, { placement: "row", ...info }))}
          />
        ))}
      </div>
      {player.errorMessage && (
        <p role="alert" className="px-2 text-sm text-danger">
          {player.errorMessage}
        </p>
      )}
      <ContextMenu state={menu.state} onClose={menu.close} />
    </div>
  );
}

function TopResult({ result }: { result: SearchResult }) {
  const player = usePlayById();
  const canControl = useCanControl();
  return (
    // Beside the songs a tall card; above them (a narrow page) a row, its artwork small; on the
    // narrowest page the artwork above the title again, as no row would leave the title room.
    <div
      className="group flex flex-col items-stretch gap-4 rounded-lg bg-ink/5 p-5 hover:bg-ink/10 @sm:flex-row @sm:items-center @3xl:flex-col @3xl:items-stretch"
      data-testid="top-result"
    >
      <CollectionArtwork
        artworkUrl={result.artworkUrl}
        shape={result.entityType === "artist" ? "circle" : "square"}
        size={200}
        className="w-24 shrink-0 @3xl:w-auto"
      />
      {/* The play button sits beside the title and the subtitle, never over them. */}
      <div className="flex min-w-0 flex-1 items-end gap-4 @3xl:flex-none">
        <div className="flex min-w-0 flex-1 flex-col gap-2 @3xl:gap-4">
          <AppLink href={result.href} className="truncate text-2xl font-black hover:underline @3xl:text-3xl">
            {result.title}
          </AppLink>
          <p className="text-sm text-fg-muted">{describeResult(result)}</p>
        </div>
        {isPlayableSong(result) && canControl && (
          <button
            type="button"
            aria-label={`Play ${result.title}`}
            onClick={() => void player.play(result.id, { type: "search", id: null, label: result.title }, "track")}
            className="flex size-12 shrink-0 items-center justify-center rounded-full bg-accent-bright text-on-accent shadow-lg"
          >
            <Play aria-hidden className="size-5" fill="currentColor" />
          </button>
        )}
      </div>
      {player.errorMessage && (
        <p role="alert" className="text-sm text-danger">
          {player.errorMessage}
        </p>
      )}
    </div>
  );
}

function Cards({ title, results }: { title: string; results: readonly SearchResult[] }) {
  if (results.length === 0) return null;
  return (
    <section className="flex flex-col gap-2" aria-label={title}>
      <h2 className="text-2xl font-bold">{title}</h2>
      <ul className="grid grid-cols-[repeat(auto-fill,minmax(170px,1fr))] gap-2">
        {results.map((result) => (
          <li key={`${result.entityType}:${result.id}`}>
            <EntityCard
              kind={result.entityType === "track" ? "album" : result.entityType}
              entityId={result.providerId}
              href={result.href}
              title={result.title}
              subtitle={describeResult(result)}
              artworkUrl={result.artworkUrl}
              shape={result.entityType === "artist" ? "circle" : "square"}
            />
          </li>
        ))}
      </ul>
    </section>
  );
}

function Results({ answer, query }: { answer: SearchResponse; query: string }) {
  const [chosen, setChosen] = useState<{ answer: SearchResponse; kind: Kind | "all" }>({ answer, kind: "all" });
  // The answer whose songs are all shown: a new answer shows its first ten again.
  const [expanded, setExpanded] = useState<SearchResponse | null>(null);
  const allSongs = expanded === answer;
  // A new answer resets the filter; a kind without results counts as "All".
  const picked = chosen.answer === answer ? chosen.kind : "all";
  const kind = picked !== "all" && answer[picked].length > 0 ? picked : "all";
  const chips = KINDS.filter(([k]) => answer[k].length > 0);
  const titleOf = (k: Kind) => KINDS.find(([key]) => key === k)?.[1] ?? "";

  return (
    // A container: whether the top result sits beside the songs depends on the room the page has, which
    // an open side panel takes from the window.
    <div className="@container flex flex-col gap-8">
      <div role="group" aria-label="Filter results" className="flex flex-wrap gap-2">
        {([["all", "All"], ...chips] as const).map(([k, label]) => (
          <button
            key={k}
            type="button"
            aria-pressed={kind === k}
            onClick={() => setChosen({ answer, kind: k })}
            className={`rounded-full px-4 py-1.5 text-sm ${kind === k ? "bg-fg text-paper" : "bg-highlight hover:bg-ink/20"}`}
          >
            {label}
          </button>
        ))}
      </div>
      {kind === "all" ? (
        <>
          <div className="grid grid-cols-[minmax(0,1fr)] gap-6 @3xl:grid-cols-[minmax(0,2fr)_minmax(0,3fr)]">
            {answer.topResult && (
              <section className="flex flex-col gap-2" aria-label="Top result">
                <h2 className="text-2xl font-bold">Top result</h2>
                <TopResult result={answer.topResult} />
              </section>
            )}
            {answer.tracks.length > 0 && (
              <section className="flex min-w-0 flex-col gap-2" aria-label="Songs">
                <h2 className="text-2xl font-bold">Songs</h2>
                <SongRows results={allSongs ? answer.tracks : answer.tracks.slice(0, SONGS_SHOWN)} query={query} />
                {answer.tracks.length > SONGS_SHOWN && (
                  <button type="button" onClick={() => setExpanded(allSongs ? null : answer)} className="w-fit text-sm font-bold text-fg-muted hover:underline">
                    {allSongs ? "Show less" : "See more"}
                  </button>
                )}
              </section>
            )}
          </div>
          <Cards title="Artists" results={answer.artists.slice(0, CARDS_SHOWN)} />
          <Cards title="Albums" results={answer.albums.slice(0, CARDS_SHOWN)} />
          <Cards title="Playlists" results={answer.playlists.slice(0, CARDS_SHOWN)} />
        </>
      ) : kind === "tracks" ? (
        <section className="flex flex-col gap-2" aria-label="Songs">
          <h2 className="text-2xl font-bold">Songs</h2>
          <SongRows results={answer.tracks} query={query} />
        </section>
      ) : (
        <Cards title={titleOf(kind)} results={answer[kind]} />
      )}
    </div>
  );
}

export function SearchScreen() {
  const [params] = useSearchParams();
  const q = params.get("q") ?? "";
  const search = useSearch(q, 0);
  const busy = search.status === "debouncing" || search.status === "loading";
  const query = q.trim();

  return (
    <section className="flex flex-col gap-6 px-8 pb-16 pt-6" data-screen="SearchScreen">
      <h1 className="sr-only">Search</h1>
      {!isSearchable(q) ? (
        <BrowseAll />
      ) : (
        <>
          {busy && (
            <p role="status" className="flex items-center gap-2 text-sm text-fg-muted">
              <Loader2 aria-hidden className="size-4 animate-spin" /> Searching...
            </p>
          )}
          {search.status === "error" && (
            <p role="alert" className="flex items-center gap-2 rounded-md bg-danger/10 px-4 py-3 text-sm">
              <AlertCircle aria-hidden className="size-4 shrink-0 text-danger" />
              <span>{search.errorMessage}</span>
              {search.retryAfterSeconds !== null && search.errorMessage !== null && search.errorMessage.includes("too fast") && (
                <span className="font-bold">{`${search.retryAfterSeconds}s`}</span>
              )}
            </p>
          )}
          {busy && search.response === null && (
            <div data-testid="search-placeholder" className="flex flex-col gap-3">
              {Array.from({ length: 6 }, (_, i) => (
                <div key={i} className="h-12 animate-pulse rounded bg-highlight" />
              ))}
            </div>
          )}
          {search.response && search.response.degradedProviders.length > 0 && (
            <p className="text-sm text-warning">Some sources are slow right now. Showing everything else.</p>
          )}
          {search.response && search.status === "ready" && !hasResults(search.response) && (
            <div className="flex flex-col items-center gap-2 py-16 text-center">
              <h2 className="text-2xl font-bold">No results found for “{query}”</h2>
              <p className="text-sm text-fg-muted">Check the spelling, or try a different artist, song, or album.</p>
            </div>
          )}
          {/* One set of results per query: a play error told under one query's songs is not told under the next. */}
          {search.response && hasResults(search.response) && (
            <Results key={search.responseKey ?? ""} answer={search.response} query={query} />
          )}
        </>
      )}
    </section>
  );
}
