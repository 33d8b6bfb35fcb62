// The Sound Capsule: one month's recap ("/capsule"), its daily minutes
// ("/capsule/:periodKey/time-listened") and its ranked artists and songs.

import { useEffect, useRef, type ReactNode } from "react";
import { Navigate, useParams, useSearchParams } from "react-router";
import { useQuery } from "@tanstack/react-query";
import { ChevronLeft, ChevronRight, Loader2, MoreHorizontal, Music, Play, TrendingDown, TrendingUp } from "lucide-react";
import type { CapsuleArtist, CapsuleMonths, CapsulePayload, CapsuleResponse, CapsuleTrack } from "../../../api/account-contracts";
import { resolveArtworkUrl } from "../../../api/images";
import { LoadState, queryFrame, RouteFallback } from "../../../components/fallbacks";
import { AppLink } from "../../../components/AppLink";
import { useFocusAfterRemoval } from "../../../components/keep-focus";
import { ContextMenu } from "../../../components/ContextMenu";
import { useTrackMenu } from "../../collection";
import { useContextMenu } from "../../../components/context-menu";
import { recoveryInterval } from "../../../query/client";
import { capsuleMonthsQuery, capsuleQuery } from "../../../query/queries";
import { usePlayerStore } from "../../player";
import { ArtistContextMenu } from "../../collection";
import { monthLabel, monthTitle, neighbourMonths, normaliseMonthKey } from "../months";
import { muted } from "../ui";
import {
  artistMinutesText,
  capsuleHref,
  capsulePageHref,
  capsuleTrackToTrack,
  comparison,
  dailyChart,
  firstLetter,
  POLL_INTERVAL_MS,
  rankedArtistHref,
  rankedArtistId,
  rankedTrackContext,
  readyPayload,
  stripItems,
} from "./model";
import { numberText } from "../../../lib/intl";

/** While the month is being prepared (the capsule query asks again every 3 s). */
function PreparingView({ subject }: { subject: string }) {
  return (
    <div data-testid="capsule-preparing" className="flex flex-col items-center gap-3 rounded-xl bg-ink/5 px-6 py-16 text-center">
      <Loader2 aria-hidden className="size-8 animate-spin text-accent-bright" />
      <h2 className="text-2xl font-bold">Cooking your stats...</h2>
      <p className={`max-w-md text-sm ${muted}`}>Our background workers are crunching your listening history for {subject}.</p>
    </div>
  );
}

/**
 * A capsule still being prepared is asked for again every 3 s (not while the window is hidden); a
 * failure is asked again as every screen's is.
 */
function useCapsule(periodKey: string) {
  return useQuery({
    ...capsuleQuery(periodKey),
    refetchInterval: (query) =>
      query.state.data !== undefined && readyPayload(query.state.data) === null ? POLL_INTERVAL_MS : recoveryInterval(query),
  });
}

/**
 * The month list follows a month being prepared: its minutes and statuses change as the service works, so
 * it is asked for again with the capsule's poll and once more when that month turns ready.
 */
function useCapsuleMonths(periodKey: string, capsule: CapsuleResponse | undefined) {
  const state = capsule === undefined ? null : readyPayload(capsule) === null ? "preparing" : "ready";
  const months = useQuery({
    ...capsuleMonthsQuery(),
    refetchInterval: (query) => (state === "preparing" ? POLL_INTERVAL_MS : recoveryInterval(query)),
  });
  const { refetch } = months;
  // The month last seen being prepared; its turning ready is what the list has not caught up with.
  const prepared = useRef<string | null>(null);
  useEffect(() => {
    if (state === "preparing") prepared.current = periodKey;
    else if (state === "ready" && prepared.current === periodKey) {
      prepared.current = null;
      void refetch();
    }
  }, [periodKey, state, refetch]);
  return months;
}

/** The loading and error frame over the capsule query. */
function CapsuleFrame({ query, children }: { query: ReturnType<typeof useCapsule>; children: () => ReactNode }) {
  if (query.isPending) return <RouteFallback />;
  const frame = queryFrame(query);
  if (frame.error) return <LoadState {...frame} />;
  return <>{children()}</>;
}

const page = "flex flex-col gap-8 px-8 pb-16 pt-6";

export function CapsuleScreen() {
  const [params] = useSearchParams();
  const periodKey = normaliseMonthKey(params.get("period"), new Date());
  const capsule = useCapsule(periodKey);
  const months = useCapsuleMonths(periodKey, capsule.data);
  const list = months.data?.months ?? [];
  // Only the month's body waits for its capsule: the month arrows and strip stay, so moving to
  // another month keeps the focus on the arrow or month that was pressed.
  return (
    <div className={page} data-screen="CapsuleScreen">
      <AppLink href="/stats" className="flex w-fit items-center gap-1 text-sm font-semibold hover:underline">
        <ChevronLeft aria-hidden className="size-4" />
        Your Sound Capsule
      </AppLink>
      <MonthNavigation periodKey={periodKey} months={list} />
      <CapsuleFrame query={capsule}>
        {() => {
          const payload = readyPayload(capsule.data);
          return payload === null ? <PreparingView subject={monthTitle(periodKey)} /> : <CapsuleBody periodKey={periodKey} payload={payload} />;
        }}
      </CapsuleFrame>
      <EarlierCapsules periodKey={periodKey} months={list} />
    </div>
  );
}

function MonthNavigation({ periodKey, months }: { periodKey: string; months: CapsuleMonths["months"] }) {
  const { older, newer } = neighbourMonths(
    months.map((m) => m.periodKey),
    periodKey,
  );
  const current = useRef<HTMLLIElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  // An arrow pressed to the first or last month turns into the inert mark: the focus goes to the heading.
  const noteArrowGoes = useFocusAfterRemoval(heading);
  useEffect(() => {
    current.current?.scrollIntoView?.({ behavior: "smooth", block: "nearest", inline: "center" });
  }, [periodKey]);
  const arrow = (target: string | null, label: string, icon: ReactNode) =>
    target === null ? (
      <span role="link" aria-label={label} aria-disabled="true" className="flex size-9 items-center justify-center rounded-full bg-ink/5 opacity-40">
        {icon}
      </span>
    ) : (
      <AppLink href={capsuleHref(target)} aria-label={label} onClick={noteArrowGoes} className="flex size-9 items-center justify-center rounded-full bg-ink/10 hover:bg-ink/20">
        {icon}
      </AppLink>
    );
  return (
    <nav aria-label="Sound Capsule months" className="flex flex-col gap-4">
      <div className="flex items-center gap-3">
        {arrow(older, "Previous month", <ChevronLeft aria-hidden className="size-5" />)}
        <h1 ref={heading} tabIndex={-1} className="text-4xl font-extrabold tracking-tight">
          {monthTitle(periodKey)}
        </h1>
        {arrow(newer, "Next month", <ChevronRight aria-hidden className="size-5" />)}
      </div>
      {months.length > 1 && (
        <ol className="flex gap-2 overflow-x-auto pb-2" data-testid="month-strip">
          {stripItems(months).map((item) => (
            <li key={item.key} ref={item.key === periodKey ? current : undefined} className="shrink-0">
              <AppLink
                href={capsuleHref(item.key)}
                aria-current={item.key === periodKey ? "page" : undefined}
                className={`flex flex-col rounded-lg px-3 py-2 text-sm ${
                  item.key === periodKey ? "bg-accent-bright text-on-accent" : "bg-ink/5 hover:bg-ink/10"
                }`}
              >
                <span className="font-semibold">{item.label}</span>
                <span className="text-xs opacity-80">{item.minutes}</span>
              </AppLink>
            </li>
          ))}
        </ol>
      )}
    </nav>
  );
}

function Picture({ url, width, className = "" }: { url: string | null; width: number; className?: string }) {
  return url ? (
    <img src={resolveArtworkUrl(url, width)} alt="" loading="lazy" className={`h-full w-full object-cover ${className}`} />
  ) : (
    <span data-testid="picture-placeholder" className="flex h-full w-full items-center justify-center bg-ink/10">
      <Music aria-hidden className="size-10 opacity-50" />
    </span>
  );
}

function CapsuleBody({ periodKey, payload }: { periodKey: string; payload: CapsulePayload }) {
  if (payload.minutes === 0 && payload.topTrack === null) {
    return (
      <div className="flex flex-col items-center gap-2 rounded-xl bg-ink/5 px-6 py-16 text-center">
        <h2 className="text-2xl font-bold">Nothing played this month yet</h2>
        <p className={`text-sm ${muted}`}>Your capsule fills in as you listen.</p>
      </div>
    );
  }
  const artist = payload.topArtist;
  const track = payload.topTrack;
  const delta = payload.rankDelta;
  const card = "flex flex-col gap-3 rounded-xl bg-ink/5 p-5 hover:bg-ink/10";
  return (
    <div className="grid gap-4 lg:grid-cols-3">
      <AppLink href={capsulePageHref(periodKey, "time-listened")} className={card}>
        <span className={`text-sm font-semibold ${muted}`}>Time listened</span>
        <span className="text-5xl font-extrabold text-accent-bright">{numberText(payload.minutes)}</span>
        <span className="text-lg font-semibold">minutes</span>
      </AppLink>
      <AppLink href={capsulePageHref(periodKey, "artists")} className={card}>
        <span className={`flex items-center gap-2 text-sm font-semibold ${muted}`}>
          Top Artist
          {delta?.trend === "up" && (
            <span className="flex items-center gap-1 text-accent-bright" data-testid="rank-trend">
              <TrendingUp aria-label="Rising" className="size-4" />
              {delta.positions}
            </span>
          )}
          {delta?.trend === "down" && (
            <span className="flex items-center gap-1 text-warning" data-testid="rank-trend">
              <TrendingDown aria-label="Falling" className="size-4" />
              {delta.positions}
            </span>
          )}
        </span>
        <span className="relative aspect-square overflow-hidden rounded-lg">
          <Picture url={artist?.imageUrl ?? null} width={1000} />
          {payload.insights.length > 0 && artist?.imageUrl && (
            <span data-on-media="" className="absolute inset-x-0 bottom-0 bg-gradient-to-t from-black/80 to-transparent p-4 text-sm font-semibold">
              {payload.insights[0]}
            </span>
          )}
        </span>
        <span className="truncate text-lg font-bold">{artist?.name ?? "Unknown"}</span>
      </AppLink>
      <AppLink href={capsulePageHref(periodKey, "tracks")} className={card}>
        <span className={`text-sm font-semibold ${muted}`}>Top Track</span>
        <span className="aspect-square overflow-hidden rounded-lg">
          <Picture url={track?.artworkUrl ?? null} width={1000} />
        </span>
        <span className="truncate text-lg font-bold">{track?.title ?? "Unknown"}</span>
      </AppLink>
    </div>
  );
}

function EarlierCapsules({ periodKey, months }: { periodKey: string; months: CapsuleMonths["months"] }) {
  const earlier = months.filter((m) => m.periodKey !== periodKey);
  if (earlier.length === 0) return null;
  return (
    <section aria-labelledby="capsule-earlier" className="flex flex-col gap-4">
      <header className="flex items-baseline gap-3">
        <h2 id="capsule-earlier" className="text-2xl font-bold">
          Earlier capsules
        </h2>
        <span className={`text-sm ${muted}`}>{earlier.length} months</span>
      </header>
      <ul className="grid grid-cols-2 gap-4 md:grid-cols-4 xl:grid-cols-6">
        {earlier.map((month) => {
          const { month: name, year } = monthLabel(month.periodKey);
          return (
            <li key={month.periodKey}>
              <AppLink href={capsuleHref(month.periodKey)} className="flex flex-col gap-1 rounded-lg p-2 hover:bg-ink/5">
                <span className="aspect-square overflow-hidden rounded-lg">
                  <Picture url={month.topArtistImageUrl ?? month.topTrackArtworkUrl} width={256} />
                </span>
                <span className={`text-xs ${muted}`}>{year}</span>
                <span className="font-bold">{name}</span>
                <span className={`text-sm ${muted}`}>{numberText(month.minutes)} min</span>
                <span className={`truncate text-sm ${muted}`}>
                  {month.status === "ready" ? (month.topArtistName ?? " ") : "Being prepared"}
                </span>
              </AppLink>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

// ---------------------------------------------------------------------------
// Time listened

export function CapsuleTimeListenedScreen() {
  const periodKey = useParams().periodKey ?? "";
  const capsule = useCapsule(periodKey);
  return (
    <CapsuleFrame query={capsule}>
      {() => {
        const payload = readyPayload(capsule.data);
        return (
          <div className={page} data-screen="CapsuleTimeListenedScreen">
            <AppLink href={capsuleHref(periodKey)} className="flex w-fit items-center gap-1 text-sm font-semibold hover:underline">
              <ChevronLeft aria-hidden className="size-4" />
              Time listened
            </AppLink>
            {payload === null ? <PreparingView subject={periodKey} /> : <TimeListened periodKey={periodKey} payload={payload} />}
          </div>
        );
      }}
    </CapsuleFrame>
  );
}

function TimeListened({ periodKey, payload }: { periodKey: string; payload: CapsulePayload }) {
  const chart = dailyChart(payload);
  const compare = comparison(payload);
  return (
    <>
      <header className="flex flex-col gap-2">
        <h1 className="text-4xl font-extrabold tracking-tight">{monthTitle(periodKey)}</h1>
        <p className="text-lg">You listened to music for {payload.minutes} minutes this month.</p>
      </header>
      <section aria-label="Daily minutes" className="flex flex-col gap-3 rounded-xl bg-ink/5 p-5">
        <p className={`text-sm ${muted}`}>Daily average: {payload.dailyAverage}min</p>
        <div className="flex gap-2">
          <div className={`flex h-48 flex-col justify-between text-right text-xs ${muted}`}>
            <span>{chart.scale[0]}</span>
            <span>{chart.scale[1]}</span>
            <span>0</span>
          </div>
          <div className="relative flex h-48 flex-1 items-end gap-[2px]" data-testid="daily-chart">
            {chart.bars.map((bar) => (
              <div
                key={bar.day}
                title={bar.tip}
                data-highlighted={bar.highlighted || undefined}
                style={{ height: `${bar.height * 100}%` }}
                className={`flex-1 rounded-t ${bar.highlighted ? "bg-accent-bright" : "bg-ink/25"}`}
              />
            ))}
            <div
              data-testid="daily-average"
              className="pointer-events-none absolute inset-x-0 border-t border-dashed border-ink/60"
              style={{ bottom: `${chart.averageAt * 100}%` }}
            >
              <span className="absolute -top-5 right-0 text-xs">{payload.dailyAverage}</span>
            </div>
          </div>
        </div>
        <div className={`ml-8 flex justify-between text-xs ${muted}`}>
          {chart.dayLabels.map((label, index) => (
            <span key={index}>{label}</span>
          ))}
        </div>
      </section>
      <section aria-label="Compared with other listeners" className="flex flex-col items-center gap-4 rounded-xl bg-ink/5 p-6 md:flex-row">
        <svg viewBox="0 0 200 200" className="size-48 shrink-0" role="img" aria-label={compare.text}>
          <defs>
            <pattern id="capsule-stripes" width="8" height="8" patternUnits="userSpaceOnUse" patternTransform="rotate(45)">
              <rect width="4" height="8" className="fill-ink/35" />
            </pattern>
          </defs>
          <circle cx="100" cy="100" r={compare.solidRadius} fill="rgb(var(--qvn-accent-bright))" opacity="0.85" />
          <circle cx="100" cy="100" r={compare.stripedRadius} fill="url(#capsule-stripes)" className="stroke-ink/50" />
        </svg>
        <div className="flex flex-col gap-3">
          <p className="text-lg font-semibold">{compare.text}</p>
          <dl className="grid grid-cols-2 gap-4">
            <div>
              <dt className={`text-sm ${muted}`}>Your music time</dt>
              <dd className="text-2xl font-bold">{compare.yours}</dd>
            </div>
            <div>
              <dt className={`text-sm ${muted}`}>Quorvane average</dt>
              <dd className="text-2xl font-bold">{compare.average}</dd>
            </div>
          </dl>
        </div>
      </section>
    </>
  );
}

// ---------------------------------------------------------------------------
// Ranked lists

/** A ranked list of a ready month; a month not ready leads back to "/capsule". */
function RankedScreen({
  screen,
  title,
  render,
}: {
  screen: string;
  title: string;
  render: (payload: CapsulePayload) => { line: string; rows: ReactNode };
}) {
  const periodKey = useParams().periodKey ?? "";
  const capsule = useCapsule(periodKey);
  return (
    <CapsuleFrame query={capsule}>
      {() => {
        const payload = readyPayload(capsule.data);
        if (payload === null) return <Navigate to="/capsule" replace />;
        const { line, rows } = render(payload);
        return (
          <RankedPage periodKey={periodKey} title={title} screen={screen} line={line}>
            {rows}
          </RankedPage>
        );
      }}
    </CapsuleFrame>
  );
}

export function CapsuleArtistsScreen() {
  return (
    <RankedScreen
      screen="CapsuleArtistsScreen"
      title="Top artists"
      render={(payload) => ({
        line: `You listened to ${payload.totalUniqueArtists || payload.topArtists.length} artists this month.`,
        rows: payload.topArtists.map((artist, index) => <RankedArtistRow key={`${artist.name}-${index}`} artist={artist} rank={index + 1} />),
      })}
    />
  );
}

export function CapsuleTracksScreen() {
  return (
    <RankedScreen
      screen="CapsuleTracksScreen"
      title="Top songs"
      render={(payload) => ({
        line: `You played ${payload.totalUniqueTracks || payload.topTracks.length} different songs this month.`,
        rows: payload.topTracks.map((track, index) => (
          <RankedTrackRow key={`${track.providerTrackId}-${index}`} entry={track} rank={index + 1} />
        )),
      })}
    />
  );
}

function RankedPage({ periodKey, title, screen, line, children }: { periodKey: string; title: string; screen: string; line: string; children: ReactNode }) {
  return (
    <div className={page} data-screen={screen}>
      <AppLink href={capsuleHref(periodKey)} className="flex w-fit items-center gap-1 text-sm font-semibold hover:underline">
        <ChevronLeft aria-hidden className="size-4" />
        {monthTitle(periodKey)}
      </AppLink>
      <header className="flex flex-col gap-1">
        <h1 className="text-4xl font-extrabold tracking-tight">{title}</h1>
        <p className="text-lg">{line}</p>
      </header>
      <ol className="flex flex-col gap-1">{children}</ol>
    </div>
  );
}

function Rank({ rank }: { rank: number }) {
  return (
    <span className={`w-10 shrink-0 text-center font-extrabold tabular-nums ${rank <= 3 ? "text-3xl text-accent-bright" : `text-xl ${muted}`}`}>
      {rank}
    </span>
  );
}

const menuButton = "flex size-9 shrink-0 items-center justify-center rounded-full hover:bg-ink/10";

function RankedArtistRow({ artist, rank }: { artist: CapsuleArtist; rank: number }) {
  const image = artist.imageUrl?.replace("50x50", "150x150") ?? null;
  return (
    <li className="flex items-center gap-3 rounded-lg p-2 hover:bg-ink/5" data-testid="ranked-row">
      <Rank rank={rank} />
      <AppLink href={rankedArtistHref(artist)} className="flex min-w-0 flex-1 items-center gap-3">
        <span className="flex size-14 shrink-0 items-center justify-center overflow-hidden rounded-full bg-ink/10 text-lg font-bold">
          {image ? <img src={resolveArtworkUrl(image, 150)} alt="" loading="lazy" className="h-full w-full object-cover" /> : firstLetter(artist.name)}
        </span>
        <span className="flex min-w-0 flex-col">
          <span className="truncate font-semibold">{artist.name}</span>
          <span className={`text-sm ${muted}`}>{artistMinutesText(artist.msPlayed)}</span>
        </span>
      </AppLink>
      <ArtistContextMenu artistId={rankedArtistId(artist)} artistName={artist.name} imageUrl={artist.imageUrl} trigger="click">
        <button type="button" aria-label={`More options for ${artist.name}`} className={menuButton}>
          <MoreHorizontal aria-hidden className="size-5" />
        </button>
      </ArtistContextMenu>
    </li>
  );
}

function RankedTrackRow({ entry, rank }: { entry: CapsuleTrack; rank: number }) {
  const track = capsuleTrackToTrack(entry);
  const playTrack = usePlayerStore((s) => s.playTrack);
  const menu = useContextMenu();
  const buildMenu = useTrackMenu();
  const artwork = entry.artworkUrl?.replace("50x50", "150x150") ?? null;
  const play = () => playTrack(track, { context: rankedTrackContext(entry), contextTracks: [track] });
  const artists = entry.artistNames ? entry.artistNames.join(", ") : "Unknown";
  return (
    <li className="flex items-center gap-3 rounded-lg p-2 hover:bg-ink/5" data-testid="ranked-row">
      <Rank rank={rank} />
      {/* Named by what it shows, after the action. */}
      <button type="button" onClick={play} aria-label={`Play ${entry.title}, ${artists}`} className="group flex min-w-0 flex-1 items-center gap-3 text-left">
        <span className="relative size-14 shrink-0 overflow-hidden rounded">
          <Picture url={artwork} width={150} />
          <span className="absolute inset-0 flex items-center justify-center bg-black/40 opacity-0 group-hover:opacity-100">
            <Play aria-hidden className="size-6" fill="currentColor" />
          </span>
        </span>
        <span className="flex min-w-0 flex-col">
          <span className="truncate font-semibold">{entry.title}</span>{" "}
          <span className={`truncate text-sm ${muted}`}>{artists}</span>
        </span>
      </button>
      <button
        type="button"
        aria-label={`More options for ${entry.title}`}
        className={menuButton}
        onClick={(event) => menu.open(event, buildMenu(track, { placement: "recent" }))}
      >
        <MoreHorizontal aria-hidden className="size-5" />
      </button>
      <ContextMenu state={menu.state} onClose={menu.close} />
    </li>
  );
}

