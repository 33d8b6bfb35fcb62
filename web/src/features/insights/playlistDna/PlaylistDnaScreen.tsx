import { useMemo, useState } from "react";
import { useParams } from "react-router";
import { m } from "framer-motion";
import { ChevronLeft, Play, Radio } from "lucide-react";
import type { DnaTrack, PlaylistDna } from "../../../api/account-contracts";
import { pathSegment } from "../../../api/ids";
import { resolveArtworkUrl } from "../../../api/images";
import { AppLink } from "../../../components/AppLink";
import { formatDuration } from "../../collection";
import { isSameTrack, playerStore, usePlayerStore } from "../../player";
import { startRadio } from "../../radio";
import { loadPlaylistDna } from "../requests";
import { Avatar } from "../ui";
import { useKeyedLoad } from "../use-load";
import {
  MOOD_LABELS,
  MOOD_ORDER,
  MOOD_SWATCH,
  NO_FILTERS,
  artistLine,
  coverStack,
  filteredPlay,
  hasFilter,
  songLine,
  summaryLine,
  toggleFilter,
  visibleSongs,
  type DnaFilters,
} from "./dna";
import { PlaylistSongMap } from "./PlaylistSongMap";
import { moodColour } from "./songMap";
import { useScreenTitle } from "../../../components/screen-title";

const muted = "text-fg-muted";
const brand = "text-accent";

const loadDna = (id: string, signal: AbortSignal): Promise<PlaylistDna> => loadPlaylistDna(id, { signal });

export function PlaylistDnaScreen() {
  const { id = "" } = useParams();
  const loaded = useKeyedLoad("playlist-dna", id, loadDna);
  useScreenTitle(loaded.status === "loaded" ? `${loaded.value.playlist.title} DNA` : null);
  return (
    <div data-screen="PlaylistDnaScreen" className="px-8 pb-16 pt-6">
      {loaded.status === "loading" ? (
        <div aria-busy="true" aria-label="Loading" className="animate-pulse space-y-6">
          <div className="h-40 rounded-lg bg-ink/5" />
          <div className="h-[420px] rounded-lg bg-ink/5" />
        </div>
      ) : loaded.status === "failed" ? (
        <div role="alert" className="flex min-h-[40vh] flex-col items-center justify-center gap-2 text-center">
          <p className="text-xl font-bold">This playlist&apos;s DNA isn&apos;t available.</p>
          <p className={muted}>It may be private, empty, or no longer exist.</p>
        </div>
      ) : (
        <DnaView key={id} playlistId={id} dna={loaded.value} />
      )}
    </div>
  );
}

function DnaView({ playlistId, dna }: { playlistId: string; dna: PlaylistDna }) {
  const [filters, setFilters] = useState<DnaFilters>(NO_FILTERS);
  const [selected, setSelected] = useState<number | null>(null);
  const visible = useMemo(() => visibleSongs(dna.tracks, filters), [dna, filters]);
  const visibleSet = useMemo(() => new Set(visible), [visible]);

  const playFiltered = (index: number) => {
    const play = filteredPlay(dna, playlistId, index, visible);
    if (play) playerStore.getState().playTrack(play.track, play.options);
  };
  const chip = (active: boolean) =>
    `flex items-center gap-2 rounded-full px-3 py-1 text-sm ${
      active ? "bg-ink text-paper" : "bg-ink/10 hover:bg-ink/15"
    }`;
  const moods = MOOD_ORDER.flatMap((mood) => {
    const share = dna.moods.find((m) => m.mood === mood)?.share ?? 0;
    return share > 0 ? [{ mood, share }] : [];
  });
  const genresByName = [...dna.genres].sort((a, b) => a.name.localeCompare(b.name)).slice(0, 6);
  const chosen = selected === null ? undefined : dna.tracks[selected];

  return (
    <>
      <DnaHeader playlistId={playlistId} dna={dna} />

      <div role="group" aria-label="Filters" className="mt-6 flex flex-wrap gap-2">
        <button type="button" className={chip(!hasFilter(filters))} onClick={() => setFilters(NO_FILTERS)}>
          All
        </button>
        {moods.map(({ mood, share }) => (
          <button
            key={mood}
            type="button"
            aria-pressed={filters.mood === mood}
            className={chip(filters.mood === mood)}
            onClick={() => setFilters((f) => toggleFilter(f, "mood", mood))}
          >
            <span
              aria-hidden
              className="size-2.5 rounded-full"
              style={{ background: moodColour(MOOD_SWATCH[mood][0], MOOD_SWATCH[mood][1], 1) }}
            />
            {MOOD_LABELS[mood]} {Math.round(share * 100)}%
          </button>
        ))}
        {genresByName.map((genre) => (
          <button
            key={genre.slug}
            type="button"
            aria-pressed={filters.genre === genre.slug}
            className={chip(filters.genre === genre.slug)}
            onClick={() => setFilters((f) => toggleFilter(f, "genre", genre.slug))}
          >
            {genre.name}
          </button>
        ))}
      </div>

      <div className="mt-6 grid gap-8 xl:grid-cols-[minmax(0,3fr)_minmax(18rem,2fr)]">
        <div className="min-w-0 space-y-6">
          <div>
            {/* The map draws light points and labels: a dark stage in either theme. */}
            <div data-on-media="" className="h-[420px] overflow-hidden rounded-xl bg-surface">
              <div className="size-full bg-black/30">
                <PlaylistSongMap tracks={dna.tracks} visible={visibleSet} selected={selected} onSelect={setSelected} />
              </div>
            </div>
            <div className={`mt-2 flex flex-wrap justify-between gap-2 text-xs ${muted}`}>
              <span>Drag to turn · scroll to zoom · double-click to reset</span>
              <span className="flex gap-3">
                <span>x · energy</span>
                <span>y · mood</span>
                <span>z · popularity</span>
              </span>
            </div>
          </div>
          {chosen && selected !== null && (
            <SelectedSong
              key={selected}
              track={chosen}
              dna={dna}
              onPlay={() => playFiltered(selected)}
              onSelect={setSelected}
            />
          )}
        </div>
        <DnaAside dna={dna} filters={filters} setFilters={setFilters} />
      </div>

      <SongList
        dna={dna}
        visible={visible}
        filtered={hasFilter(filters)}
        selected={selected}
        onSelect={setSelected}
        onPlay={playFiltered}
      />
    </>
  );
}

function DnaHeader({ playlistId, dna }: { playlistId: string; dna: PlaylistDna }) {
  const covers = coverStack(dna.tracks);
  return (
    <header className="flex flex-wrap items-end gap-8">
      <div className="relative h-48 w-56 shrink-0" aria-hidden>
        {covers
          .map((track, i) => (
            <img
              key={track.id}
              src={String(resolveArtworkUrl(track.artworkUrl, 192))}
              alt=""
              className="absolute left-4 top-0 size-40 rounded-md object-cover shadow-2xl"
              style={{
                transform: `translateX(${i * 14}px) rotate(${(i - (covers.length - 1) / 2) * 7}deg)`,
                zIndex: covers.length - i,
              }}
            />
          ))}
      </div>
      <div className="min-w-0 space-y-2">
        <AppLink
          href={`/playlist/${pathSegment(playlistId)}`}
          className={`flex items-center gap-1 text-sm ${muted} hover:text-fg`}
        >
          <ChevronLeft className="size-4" aria-hidden />
          {dna.playlist.title}
        </AppLink>
        <p className="text-xs font-bold uppercase tracking-widest">Playlist DNA</p>
        <h1 className="break-words text-4xl font-black">{dna.playlist.title}</h1>
        <p className={muted}>{summaryLine(dna)}</p>
        <button
          type="button"
          onClick={() => void startRadio("playlist", playlistId)}
          className="mt-2 flex items-center gap-2 rounded-full border border-ink/30 px-4 py-1.5 text-sm font-bold hover:border-ink"
        >
          <Radio className="size-4" aria-hidden />
          Playlist radio
        </button>
      </div>
    </header>
  );
}

function SelectedSong({
  track,
  dna,
  onPlay,
  onSelect,
}: {
  track: DnaTrack;
  dna: PlaylistDna;
  onPlay: () => void;
  onSelect: (index: number) => void;
}) {
  const nowPlaying = usePlayerStore((s) => s.nowPlaying?.id ?? null);
  const playing = isSameTrack(nowPlaying, track.id);
  const similar = track.similar.flatMap((i) => (dna.tracks[i] ? [{ index: i, song: dna.tracks[i] }] : []));
  return (
    <m.section
      aria-label="Selected song"
      initial={{ opacity: 0, y: 12 }}
      animate={{ opacity: 1, y: 0 }}
      className="rounded-xl bg-ink/5 p-5"
    >
      <div className="flex gap-5">
        {track.artworkUrl ? (
          <img src={String(resolveArtworkUrl(track.artworkUrl, 160))} alt="" className="size-28 shrink-0 rounded-md object-cover" />
        ) : (
          <div className="size-28 shrink-0 rounded-md" style={{ background: moodColour(track.energy, track.valence, 0.6) }} />
        )}
        <div className="min-w-0 space-y-1">
          <h2 className={`truncate text-2xl font-bold ${playing ? brand : ""}`}>{track.title}</h2>
          <p className={`truncate ${muted}`}>{track.artistNames.join(", ")}</p>
          <p className={`text-sm ${muted}`}>{songLine(track)}</p>
          <div className="flex gap-2 pt-2">
            <button
              type="button"
              onClick={onPlay}
              className="flex items-center gap-1 rounded-full bg-accent-bright px-4 py-1.5 text-sm font-bold text-on-accent"
            >
              <Play className="size-4" aria-hidden />
              Play
            </button>
            <button
              type="button"
              onClick={() => void startRadio("track", track.id)}
              className="flex items-center gap-1 rounded-full border border-ink/30 px-4 py-1.5 text-sm font-bold hover:border-ink"
            >
              <Radio className="size-4" aria-hidden />
              Song radio
            </button>
          </div>
        </div>
      </div>
      {similar.length > 0 && (
        <div className="mt-5">
          <h3 className="mb-2 text-sm font-bold">Closest in this playlist</h3>
          <ul className="space-y-1">
            {similar.map(({ index, song }) => (
              <li key={index}>
                <button
                  type="button"
                  onClick={() => onSelect(index)}
                  className="flex w-full items-center gap-3 rounded p-1 text-left hover:bg-ink/10"
                >
                  <SongThumb track={song} />
                  <span className="min-w-0">
                    <span className="block truncate text-sm">{song.title}</span>
                    <span className={`block truncate text-xs ${muted}`}>{song.artistNames.join(", ")}</span>
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </div>
      )}
    </m.section>
  );
}

function SongThumb({ track }: { track: DnaTrack }) {
  return track.artworkUrl ? (
    <img src={String(resolveArtworkUrl(track.artworkUrl, 96))} alt="" className="size-10 shrink-0 rounded object-cover" />
  ) : (
    <span className="size-10 shrink-0 rounded" style={{ background: moodColour(track.energy, track.valence, 0.5) }} />
  );
}

const METERS = [
  ["Energy", (d: PlaylistDna) => d.averages.energy, "From calm to wired"],
  ["Mood", (d: PlaylistDna) => d.averages.valence, "From dark to bright"],
  ["Popularity", (d: PlaylistDna) => d.averages.popularity, "Among Quorvane listeners"],
  ["Variety", (d: PlaylistDna) => d.diversity, "Spread across genres and artists"],
  ["Flow", (d: PlaylistDna) => d.cohesion, "How alike neighbouring songs are"],
] as const;

function DnaAside({
  dna,
  filters,
  setFilters,
}: {
  dna: PlaylistDna;
  filters: DnaFilters;
  setFilters: (update: (f: DnaFilters) => DnaFilters) => void;
}) {
  return (
    <aside className="min-w-0 space-y-8">
      <section aria-label="What it says">
        <h2 className="mb-3 text-xl font-bold">What it says</h2>
        <ul className="space-y-1">
          {dna.insights.map((line, i) => (
            <li key={i} className={muted}>
              {line}
            </li>
          ))}
        </ul>
        <dl className="mt-4 space-y-3">
          {METERS.map(([label, read, hint]) => {
            const value = Math.round(read(dna) * 100);
            return (
              <div key={label} className="grid grid-cols-[1fr_auto] text-sm">
                <dt className="font-bold">{label}</dt>
                <dd>{value}</dd>
                <dd className="col-span-2">
                  <div aria-hidden className="mt-1 h-1.5 rounded-full bg-ink/10">
                    <div className="h-full rounded-full bg-accent" style={{ width: `${value}%` }} />
                  </div>
                  <p className={`mt-1 text-xs ${muted}`}>{hint}</p>
                </dd>
              </div>
            );
          })}
        </dl>
      </section>

      <section aria-label="Top artists">
        <h2 className="mb-3 text-xl font-bold">Top artists</h2>
        <ul className="space-y-1">
          {dna.artists.slice(0, 6).map((artist) => (
            <li key={artist.name}>
              <button
                type="button"
                aria-pressed={filters.artist === artist.name}
                onClick={() => setFilters((f) => toggleFilter(f, "artist", artist.name))}
                className={`flex w-full items-center gap-3 rounded p-1 text-left hover:bg-ink/10 ${
                  filters.artist === artist.name ? "bg-ink/10" : ""
                }`}
              >
                <Avatar url={artist.imageUrl ?? null} fallback={artist.name.charAt(0).toUpperCase()} size={40} width={96} />
                <span className="min-w-0">
                  <span className="block truncate text-sm">{artist.name}</span>
                  <span className={`block text-xs ${muted}`}>{artistLine(artist)}</span>
                </span>
              </button>
            </li>
          ))}
        </ul>
      </section>

      {dna.genres.length > 0 && (
        <section aria-label="Genres">
          <h2 className="mb-3 text-xl font-bold">Genres</h2>
          <ul className="space-y-2">
            {dna.genres.slice(0, 8).map((genre) => (
              <li key={genre.slug}>
                <button
                  type="button"
                  aria-pressed={filters.genre === genre.slug}
                  onClick={() => setFilters((f) => toggleFilter(f, "genre", genre.slug))}
                  className="w-full text-left"
                >
                  <span className="flex justify-between text-sm">
                    <span className={filters.genre === genre.slug ? brand : ""}>{genre.name}</span>
                    <span className={muted}>{Math.round(genre.share * 100)}%</span>
                  </span>
                  <span className="mt-1 block h-1.5 rounded-full bg-ink/10">
                    <span
                      className="block h-full rounded-full bg-ink/60"
                      style={{ width: `${Math.max(3, genre.share * 100)}%` }}
                    />
                  </span>
                </button>
              </li>
            ))}
          </ul>
        </section>
      )}
    </aside>
  );
}

function SongList({
  dna,
  visible,
  filtered,
  selected,
  onSelect,
  onPlay,
}: {
  dna: PlaylistDna;
  visible: readonly number[];
  filtered: boolean;
  selected: number | null;
  onSelect: (index: number) => void;
  onPlay: (index: number) => void;
}) {
  return (
    <section aria-label="Songs" className="mt-10">
      <h2 className="mb-3 text-xl font-bold">{filtered ? `${visible.length} songs match` : "Songs"}</h2>
      <ul>
        {visible.map((index) => {
          const track = dna.tracks[index]!;
          return (
            <li key={index}>
              <button
                type="button"
                aria-current={selected === index ? "true" : undefined}
                onClick={() => onSelect(index)}
                onDoubleClick={() => onPlay(index)}
                className={`flex w-full items-center gap-3 rounded p-2 text-left hover:bg-ink/10 ${
                  selected === index ? "bg-ink/10" : ""
                }`}
              >
                <span
                  aria-hidden
                  className="size-3 shrink-0 rounded-full border-2"
                  style={{ borderColor: moodColour(track.energy, track.valence, 0.85) }}
                />
                <SongThumb track={track} />
                <span className="min-w-0 flex-1">
                  <span className="block truncate">{track.title}</span>
                  <span className={`block truncate text-sm ${muted}`}>{track.artistNames.join(", ")}</span>
                </span>
                <span className={`tabular-nums text-sm ${muted}`}>{formatDuration(track.durationMs)}</span>
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}
