// "/stats": the user's listening over a chosen period, from one stats answer.

import { useMemo, useState, type ReactNode } from "react";
import { useLocation, useNavigate, useSearchParams } from "react-router";
import { keepPreviousData, useQuery } from "@tanstack/react-query";
import { m } from "framer-motion";
import { Check, ChevronDown, Flame, Sparkles, TrendingDown, TrendingUp } from "lucide-react";
import type { StatsArtist, StatsPeriod, StatsResponse } from "../../../api/account-contracts";
import { resolveArtworkUrl } from "../../../api/images";
import { LoadState, queryFrame, RouteFallback } from "../../../components/fallbacks";
import { AppLink } from "../../../components/AppLink";
import { AnchoredList } from "../../../components/Popover";
import { useComboboxList } from "../../../components/combobox";
import { EntityCard, EntityTrackList, CollectionArtwork } from "../../collection";
import { statsQuery } from "../../../query/queries";
import { formatListeningTime, formatSessionLength } from "../durations";
import { Avatar, Card, EmptyCard, Figure, localTime, muted } from "../ui";
import {
  artistHref,
  buildHeatmap,
  dayPartSummary,
  deltaHint,
  dnaSummary,
  heatTip,
  hourBars,
  hourLabel,
  initials,
  listeningStyleText,
  PERIODS,
  periodLabel,
  periodOf,
  rankText,
  resized,
  shiftLabel,
  statsTrackToTrack,
  trackHref,
  WEEKDAYS,
  type Heatmap,
} from "./model";
import { numberText } from "../../../lib/intl";

const INSIGHT_LINKS = [
  {
    href: "/dna",
    title: "Music DNA Evolution",
    text: "Your genres over the months as a landscape you can turn, with how your mood, discovery and habits moved.",
  },
  {
    href: "/time-machine",
    title: "Time Machine",
    text: "Travel to any day, week, month or year and hear what you were playing then.",
  },
  {
    href: "/radio",
    title: "Radio & recommendations",
    text: "Your endless stations, their tuning, and how familiar, varied or new your recommendations are.",
  },
] as const;

export function StatsScreen() {
  const [params] = useSearchParams();
  const period = periodOf(params.get("period"));
  // Another period's figures stay up while its own load, so the page (and the focus on the period
  // picker) stays where it is.
  const stats = useQuery({ ...statsQuery(period), placeholderData: keepPreviousData });
  if (stats.isPending) return <RouteFallback />;
  const frame = queryFrame(stats);
  if (frame.error || stats.data === undefined) return <LoadState {...frame} />;
  return <StatsPage stats={stats.data} period={period} loading={stats.isPlaceholderData} />;
}

function PeriodMenu({ period }: { period: StatsPeriod }) {
  const [open, setOpen] = useState(false);
  const [params] = useSearchParams();
  const { pathname } = useLocation();
  const navigate = useNavigate();
  const choose = (value: StatsPeriod) => {
    setOpen(false);
    if (value === period) return;
    const next = new URLSearchParams(params);
    next.set("period", value);
    void navigate(`${pathname}?${next.toString()}`);
  };

  const current = PERIODS.findIndex((p) => p.value === period);
  const list = useComboboxList({
    options: PERIODS,
    open,
    onOpenChange: setOpen,
    onChoose: (p) => choose(p.value),
    kind: "select",
    openAt: current,
  });

  return (
    <AnchoredList
      open={open}
      onOpenChange={(opening) => !opening && list.show(false)}
      align="end"
      className="w-40 rounded-lg bg-elevated p-1 shadow-xl ring-1 ring-ink/10"
      anchor={
        <button
          type="button"
          {...list.combobox}
          aria-label="Period"
          className="flex items-center gap-2 rounded-full bg-ink/10 px-4 py-2 text-sm font-semibold hover:bg-ink/15"
        >
          {periodLabel(period)}
          <ChevronDown aria-hidden className="size-4" />
        </button>
      }
    >
      <ul {...list.list} aria-label="Period">
        {PERIODS.map((p, index) => (
          <li
            key={p.value}
            {...list.option(index)}
            className={`flex cursor-default items-center justify-between rounded px-3 py-2 text-sm ${
              index === list.active ? "bg-ink/10" : ""
            }`}
          >
            {p.label}
            {p.value === period && <Check aria-hidden className="size-4 text-accent-bright" />}
          </li>
        ))}
      </ul>
    </AnchoredList>
  );
}

function StatsPage({ stats, period, loading }: { stats: StatsResponse; period: StatsPeriod; loading: boolean }) {
  const topTracks = stats.topMusic.tracks;
  const tracks = useMemo(() => topTracks.map(statsTrackToTrack), [topTracks]);
  return (
    // A container: the columns follow the room the page has, which an open side panel takes from the window.
    <div className="@container flex flex-col gap-10 px-8 pb-16 pt-6" data-screen="StatsScreen" aria-busy={loading}>
      <header className="flex flex-wrap items-end justify-between gap-4">
        <div className="flex flex-col gap-1">
          <span className={`text-xs font-bold uppercase tracking-widest ${muted}`}>Profile Overview</span>
          <h1 className="text-3xl font-extrabold tracking-tight @xl:text-4xl">Your Listening Stats</h1>
          <p className={`text-sm ${muted}`}>Deep personal music intelligence driven by your history.</p>
          <p className={`text-xs ${muted}`}>Updated {localTime(stats.generatedAt)}</p>
        </div>
        <PeriodMenu period={period} />
      </header>

      <nav aria-label="More insights" className="grid grid-cols-1 gap-4 @2xl:grid-cols-3">
        {INSIGHT_LINKS.map((link) => (
          <AppLink key={link.href} href={link.href} className="flex flex-col gap-1 rounded-xl bg-ink/5 p-4 hover:bg-ink/10">
            <span className="font-bold">{link.title}</span>
            <span className={`text-sm ${muted}`}>{link.text}</span>
          </AppLink>
        ))}
      </nav>

      <section aria-labelledby="stats-what" className="flex flex-col gap-6">
        <h2 id="stats-what" className="text-2xl font-bold">
          What You Listen To
        </h2>
        <div className="grid grid-cols-2 gap-4 @2xl:grid-cols-4">
          <Figure label="Listening time" value={formatListeningTime(stats.overview.totalMsPlayed)} hint={deltaHint(stats.comparisons.msPlayedDelta)} />
          <Figure label="Tracks played" value={numberText(stats.overview.plays)} hint={deltaHint(stats.comparisons.playsDelta)} />
          <Figure label="Distinct artists" value={numberText(stats.overview.uniqueArtists)} hint="Unique artists across this period." />
          <Figure label="Distinct tracks" value={numberText(stats.overview.uniqueTracks)} hint="Unique songs across this period." />
        </div>
        <Card title="Top Tracks" subtitle="Ranked by plays in the selected period.">
          {tracks.length === 0 ? (
            <EmptyCard title="No track data yet" />
          ) : (
            <EntityTrackList tracks={tracks} contextLabel="Top Tracks" variant="track" />
          )}
        </Card>
        <Card title="Top Artists" subtitle="Ranked by time listened.">
          <div className="grid grid-cols-2 gap-2 @md:grid-cols-3 @4xl:grid-cols-6">
            {stats.topMusic.artists.slice(0, 6).map((artist, index) => (
              <TopArtistCard key={`${artist.name}-${index}`} artist={artist} />
            ))}
          </div>
        </Card>
      </section>

      <section aria-labelledby="stats-how" className="flex flex-col gap-6">
        <h2 id="stats-how" className="text-2xl font-bold">
          How You Listen
        </h2>
        <WhenYouListen hours={stats.timeAnalysis.hours} />
        <div className="grid grid-cols-1 gap-4 @2xl:grid-cols-2">
          <Card title="Sessions">
            <div className="grid grid-cols-2 gap-3">
              <Figure label="Total Sessions" value={numberText(stats.sessions.count)} />
              <Figure label="Average Session" value={formatSessionLength(stats.sessions.averageMs)} />
            </div>
            <h4 className="font-semibold">Peak Times</h4>
            <div className="grid grid-cols-2 gap-3">
              <Figure label="Most Active Day" value={WEEKDAYS[stats.timeAnalysis.mostActiveWeekday] ?? "—"} />
              <Figure label="Most Active Hour" value={hourLabel(stats.timeAnalysis.mostActiveHour)} />
            </div>
          </Card>
          <ListeningStyle stats={stats} />
        </div>
        <MusicDna stats={stats} />
        <HeatmapCard entries={stats.heatmap} />
      </section>

      <section aria-labelledby="stats-moves" className="flex flex-col gap-6">
        <h2 id="stats-moves" className="text-2xl font-bold">
          How Your Taste Moves
        </h2>
        <div className="grid grid-cols-1 gap-4 @2xl:grid-cols-2">
          <NewDiscoveries stats={stats} />
          <OnRepeat stats={stats} />
        </div>
        <TasteEvolution stats={stats} />
      </section>
    </div>
  );
}

function TopArtistCard({ artist }: { artist: StatsArtist }) {
  const href = artistHref(artist.providerArtistId);
  const subtitle = formatListeningTime(artist.msPlayed ?? 0);
  const artwork = resized(artist.imageUrl, "500x500");
  if (href === null || artist.providerArtistId === null) {
    return (
      <div className="flex min-w-0 flex-col gap-2 p-3" data-testid="artist-card-unlinked">
        <CollectionArtwork artworkUrl={artwork} shape="circle" size={300} />
        <span className="truncate font-semibold">{artist.name}</span>
        <span className={`text-sm ${muted}`}>{subtitle}</span>
      </div>
    );
  }
  return (
    <EntityCard
      kind="artist"
      entityId={artist.providerArtistId}
      href={href}
      title={artist.name}
      subtitle={subtitle}
      artworkUrl={artwork}
      shape="circle"
    />
  );
}

function WhenYouListen({ hours }: { hours: readonly number[] }) {
  const bars = hourBars(hours);
  const summary = dayPartSummary(hours);
  return (
    <Card title="When You Listen">
      <p className="font-semibold">{summary.headline}</p>
      <p className={`text-sm ${muted}`}>{summary.detail}</p>
      <div className="flex h-40 items-end gap-1" role="img" aria-label="Listening by hour of the day">
        {bars.map((bar) => (
          <m.div
            key={bar.hour}
            title={bar.label}
            data-testid="hour-bar"
            data-highlighted={bar.highlighted || undefined}
            initial={{ height: 0 }}
            whileInView={{ height: `${bar.height}%` }}
            viewport={{ once: true }}
            transition={{ duration: 0.5, delay: bar.hour * 0.015 }}
            style={{ height: `${bar.height}%` }}
            className={`flex-1 rounded-t ${bar.highlighted ? "bg-accent-bright" : "bg-ink/20"}`}
          />
        ))}
      </div>
      <div className={`flex justify-between text-xs ${muted}`}>
        {["12 AM", "6 AM", "12 PM", "6 PM", "11 PM"].map((label) => (
          <span key={label}>{label}</span>
        ))}
      </div>
    </Card>
  );
}

function ListeningStyle({ stats }: { stats: StatsResponse }) {
  const style = stats.listeningStyle;
  const text = listeningStyleText(style);
  return (
    <Card title="Your Listening Style">
      <p className="text-xl font-bold">{text.heading}</p>
      <p className={`text-sm ${muted}`}>{text.text}</p>
      <div className="grid grid-cols-2 gap-3">
        <Figure label="New Artists" value={numberText(style.newArtists)} />
        {style.genresExplored > 0 && <Figure label="Genres Explored" value={numberText(style.genresExplored)} />}
        <Figure
          label="Discovery Rate"
          value={`${Math.round(style.discoveryRate)}%`}
          hint="Percentage of artists you listened to this period that you hadn't heard in the previous period."
        />
        <Figure label="Repeat Rate" value={`${Math.round(style.repeatRate)}%`} />
      </div>
    </Card>
  );
}

function MusicDna({ stats }: { stats: StatsResponse }) {
  const dna = dnaSummary(stats);
  return (
    <Card title="Music DNA">
      <p className="flex items-center gap-2 text-xl font-bold">
        <Sparkles aria-hidden className="size-5 text-accent-bright" />
        {dna.heading}
      </p>
      <p className={`text-sm ${muted}`}>{dna.text}</p>
      <dl className="grid grid-cols-2 gap-x-6 gap-y-2 text-sm">
        {dna.rows.map((row) => (
          <div key={row.label} className="flex justify-between gap-4 border-b border-ink/5 py-1">
            <dt className={muted}>{row.label}</dt>
            <dd className="font-semibold">{row.value}</dd>
          </div>
        ))}
      </dl>
    </Card>
  );
}

const LEVEL_CLASSES = ["bg-ink/5", "bg-emerald-900", "bg-emerald-700", "bg-emerald-500", "bg-emerald-300"] as const;

function HeatmapCard({ entries }: { entries: StatsResponse["heatmap"] }) {
  // The grid ends today; it is built once per answer.
  const heatmap: Heatmap = useMemo(() => buildHeatmap(new Date(), entries), [entries]);
  return (
    <Card title="Listening Heatmap">
      <div className="flex flex-wrap gap-6 text-sm">
        <span>
          <Flame aria-hidden className="mr-1 inline size-4 text-warning" />
          Longest Streak: <strong data-testid="longest-streak">{heatmap.longestStreak} days</strong>
        </span>
        <span>
          Current Streak: <strong data-testid="current-streak">{heatmap.currentStreak} days</strong>
        </span>
      </div>
      <div className="flex gap-[3px] overflow-x-auto pb-1" data-testid="heatmap">
        {heatmap.columns.map((column) => (
          <div key={column[0]!.key} className="flex flex-col gap-[3px]">
            {column.map((cell) => (
              <div
                key={cell.key}
                title={heatTip(cell)}
                data-date={cell.key}
                data-level={cell.level}
                className={`size-[11px] rounded-sm ${LEVEL_CLASSES[cell.level]}`}
              />
            ))}
          </div>
        ))}
      </div>
      <div className={`flex items-center gap-1 text-xs ${muted}`}>
        Less
        {LEVEL_CLASSES.map((cls) => (
          <span key={cls} className={`size-[11px] rounded-sm ${cls}`} />
        ))}
        More
      </div>
    </Card>
  );
}

function ArtistLine({ artist, meta }: { artist: StatsArtist; meta: ReactNode }) {
  const href = artistHref(artist.providerArtistId);
  const body = (
    <>
      <Avatar url={resized(artist.imageUrl, "150x150")} fallback={initials(artist.name)} />
      <span className="min-w-0 flex-1 truncate font-semibold">{artist.name}</span>
      {meta}
    </>
  );
  const className = "flex items-center gap-3 rounded-lg p-2 hover:bg-ink/5";
  return href === null ? (
    <div className={className}>{body}</div>
  ) : (
    <AppLink href={href} className={className}>
      {body}
    </AppLink>
  );
}

function NewDiscoveries({ stats }: { stats: StatsResponse }) {
  return (
    <Card title="New Discoveries" subtitle="Artists you've recently started listening to.">
      {stats.newDiscoveries.length === 0 ? (
        <EmptyCard title="No New Discoveries" text="Try exploring new genres or radios!" />
      ) : (
        <>
          <ul className="flex flex-col">
            {stats.newDiscoveries.map((artist, index) => (
              <li key={`${artist.name}-${index}`}>
                <ArtistLine
                  artist={artist}
                  meta={<span className={`text-sm ${muted}`}>{Math.round((artist.msPlayed ?? 0) / 60_000)} min</span>}
                />
              </li>
            ))}
          </ul>
          <p className={`text-xs ${muted}`}>{stats.listeningStyle.newArtists} new artists discovered</p>
        </>
      )}
    </Card>
  );
}

function OnRepeat({ stats }: { stats: StatsResponse }) {
  return (
    <Card title="On Repeat" subtitle="The songs you couldn't stop playing.">
      {stats.onRepeat.length === 0 ? (
        <EmptyCard title="No tracks on repeat" text="Listen to some songs multiple times!" />
      ) : (
        <ol className="flex flex-col">
          {stats.onRepeat.map((track, index) => (
            <li key={`${track.providerTrackId}-${index}`}>
              <AppLink href={trackHref(track.providerTrackId)} className="flex items-center gap-3 rounded-lg p-2 hover:bg-ink/5">
                <span className={`w-6 text-sm font-bold tabular-nums ${muted}`}>{rankText(index)}</span>
                <span className="flex size-10 shrink-0 items-center justify-center overflow-hidden rounded bg-ink/10">
                  {track.artworkUrl ? <img src={resolveArtworkUrl(track.artworkUrl, 150)} alt="" loading="lazy" className="h-full w-full object-cover" /> : "?"}
                </span>
                <span className="flex min-w-0 flex-1 flex-col">
                  <span className="truncate font-semibold">{track.title}</span>
                  <span className={`truncate text-sm ${muted}`}>{track.artistNames.join(", ")}</span>
                </span>
                <span className={`flex flex-col items-end text-xs ${muted}`}>
                  <span>{track.playCount} plays</span>
                  <span>{track.replayCount === null ? "replays" : `${track.replayCount} replays`}</span>
                </span>
              </AppLink>
            </li>
          ))}
        </ol>
      )}
    </Card>
  );
}

function TasteEvolution({ stats }: { stats: StatsResponse }) {
  const { risingArtists, decliningArtists } = stats.tasteEvolution;
  if (risingArtists.length === 0 && decliningArtists.length === 0) {
    return (
      <Card title="Taste evolution" label="Taste evolution">
        <EmptyCard title="No significant shifts yet" text="We need more listening history across different periods to detect trends." />
      </Card>
    );
  }
  const group = (title: string, artists: readonly StatsArtist[], rising: boolean) =>
    artists.length > 0 && (
      <Card title={title}>
        <ul className="flex flex-col">
          {artists.map((artist, index) => (
            <li key={`${artist.name}-${index}`}>
              <ArtistLine
                artist={artist}
                meta={
                  <span className={`flex items-center gap-1 text-sm font-bold ${rising ? "text-accent-bright" : "text-warning"}`}>
                    {rising ? <TrendingUp aria-hidden className="size-4" /> : <TrendingDown aria-hidden className="size-4" />}
                    {shiftLabel(artist)}
                  </span>
                }
              />
            </li>
          ))}
        </ul>
      </Card>
    );
  return (
    <div className="grid grid-cols-1 gap-4 @2xl:grid-cols-2">
      {group("Rising Artists", risingArtists, true)}
      {group("Cooled Off", decliningArtists, false)}
    </div>
  );
}
