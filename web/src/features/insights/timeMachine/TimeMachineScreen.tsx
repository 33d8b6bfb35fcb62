import { useState, type ReactNode } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { m } from "framer-motion";
import { ChevronLeft, ChevronRight, Music, Play, Shuffle } from "lucide-react";
import type { TimeMachine } from "../../../api/account-contracts";
import { resolveArtworkUrl } from "../../../api/images";
import { AppLink } from "../../../components/AppLink";
import { busyButton } from "../../../components/keep-focus";
import { Tab, TabList, TabPanel, Tabs } from "../../../components/Tabs";
import { playerStore } from "../../player";
import { localDateOf } from "../local-days";
import { loadTimeMachine, loadTimeMachineDay } from "../requests";
import { Avatar, localTime } from "../ui";
import { useKeyedLoad } from "../use-load";
import { DatePicker } from "./DatePicker";
import {
  GRANULARITIES,
  answerTrack,
  barHeights,
  barTarget,
  earlierYears,
  figures,
  heatGrid,
  parseGranularity,
  periodTitle,
  realDateOr,
  shuffled,
  timelineHeading,
  timelineLabels,
  travelPath,
  type Granularity,
} from "./model";

const muted = "text-fg-muted";
const pill = "rounded-full px-4 py-1.5 text-sm font-bold";

function loadKeyed(key: string, signal: AbortSignal): Promise<TimeMachine> {
  const [g, date, today] = JSON.parse(key) as [Granularity, string, string];
  // A day is the user's own day; longer periods are the service's.
  return g === "day" ? loadTimeMachineDay(date, today, { signal }) : loadTimeMachine(g, date, today, { signal });
}

export function TimeMachineScreen() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const [today] = useState(() => localDateOf(new Date()));
  const granularity = parseGranularity(params.get("g"));
  const date = params.get("date") ?? today;
  const loaded = useKeyedLoad("time-machine", JSON.stringify([granularity, date, today]), loadKeyed);
  const answer = loaded.status === "loaded" ? loaded.value : null;
  const title = answer ? periodTitle(granularity, answer.start) : "";
  const travel = (g: Granularity, d: string) => void navigate(travelPath(g, d), { replace: true });
  const pickerValue = realDateOr(date, answer ? realDateOr(answer.start, today) : today);

  return (
    <div data-screen="TimeMachineScreen" className="px-8 pb-16 pt-6">
      {/* Each period loads from the service: the arrow keys only move between the tabs, Enter or Space travels. */}
      <Tabs value={granularity} onChange={(g) => travel(g, date)} manual>
        <header className="space-y-4">
          <p className="text-xs font-bold uppercase tracking-widest">Time Machine</p>
          <h1 className="min-h-12 text-4xl font-black">{title}</h1>
          <div className="flex flex-wrap items-center gap-2">
            <StepButton label="Earlier" to={answer?.previousDate ?? null} loading={loaded.status === "loading"} onStep={(d) => travel(granularity, d)}>
              <ChevronLeft className="size-4" aria-hidden />
            </StepButton>
            <DatePicker
              value={pickerValue}
              min={answer?.firstDate ?? null}
              max={today}
              onChange={(picked) => travel(granularity, picked)}
            />
            <StepButton label="Later" to={answer?.nextDate ?? null} loading={loaded.status === "loading"} onStep={(d) => travel(granularity, d)}>
              <ChevronRight className="size-4" aria-hidden />
            </StepButton>
          </div>
          <TabList label="Period" className="flex gap-1">
            {GRANULARITIES.map((g) => (
              <Tab
                key={g.value}
                value={g.value}
                className={`${pill} ${g.value === granularity ? "bg-ink text-paper" : "bg-ink/10 hover:bg-ink/15"}`}
              >
                {g.label}
              </Tab>
            ))}
          </TabList>
          <div className="flex flex-wrap items-center gap-2">
            <button type="button" onClick={() => travel(granularity, today)} className={`${pill} border border-ink/30`}>
              Today
            </button>
            {answer?.firstDate && (
              <button
                type="button"
                onClick={() => travel("day", answer.firstDate!)}
                className={`${pill} border border-ink/30`}
              >
                Your first day
              </button>
            )}
            {granularity === "day" &&
              answer &&
              earlierYears(date, answer.firstDate).map((e) => (
                <button key={e.date} type="button" onClick={() => travel("day", e.date)} className={`${pill} bg-ink/10`}>
                  {e.year}
                </button>
              ))}
            <AppLink href="/dna" className="ml-auto text-sm font-bold hover:underline">
              Music DNA →
            </AppLink>
          </div>
        </header>

        <TabPanel>
          {loaded.status === "loading" ? (
            <div aria-busy="true" aria-label="Travelling" className="mt-8 animate-pulse space-y-4">
              <div className="h-24 rounded-lg bg-ink/5" />
              <div className="h-48 rounded-lg bg-ink/5" />
            </div>
          ) : loaded.status === "failed" ? (
            <p role="alert" className={`py-24 text-center ${muted}`}>
              Could not open this moment. Try again in a moment.
            </p>
          ) : (
            <m.div
              key={`${granularity}:${loaded.value.start}`}
              initial={{ opacity: 0, y: 8 }}
              animate={{ opacity: 1, y: 0 }}
              className="mt-8"
            >
              <Period answer={loaded.value} granularity={granularity} title={title} travel={travel} />
            </m.div>
          )}
        </TabPanel>
      </Tabs>
    </div>
  );
}

/**
 * "Earlier" or "Later". While the period loads its step is not known yet: the button does nothing
 * but stays focusable, so that the focus stays on it after a press; a period without a step turns
 * it off.
 */
function StepButton({
  label,
  to,
  loading,
  onStep,
  children,
}: {
  label: string;
  to: string | null;
  loading: boolean;
  onStep: (date: string) => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      aria-label={label}
      disabled={to === null && !loading}
      {...busyButton(to === null, () => {
        if (to !== null) onStep(to);
      })}
      className="flex size-9 items-center justify-center rounded-full bg-ink/10 hover:bg-ink/15 disabled:opacity-30 aria-disabled:opacity-30"
    >
      {children}
    </button>
  );
}

function Period({
  answer,
  granularity,
  title,
  travel,
}: {
  answer: TimeMachine;
  granularity: Granularity;
  title: string;
  travel: (g: Granularity, date: string) => void;
}) {
  if (answer.totals.plays === 0) {
    return (
      <div className="py-16 text-center">
        <h2 className="text-2xl font-bold">Silence on this {granularity}</h2>
        <p className={`mt-2 ${muted}`}>
          {answer.firstDate === null
            ? "Play something and it will be here to come back to."
            : "Nothing was played here. Step through time with the arrows, or pick a date."}
        </p>
      </div>
    );
  }
  const context = { type: "playlist" as const, id: "time-machine", label: `Time Machine · ${title}` };
  const topTracks = answer.topTracks.map(answerTrack);
  const playTop = (index: number, list = topTracks) => {
    const track = list[index];
    if (track) playerStore.getState().playTrack(track, { context, contextTracks: list });
  };
  const history = answer.history.map(answerTrack);

  return (
    <div className="space-y-10">
      <dl className="grid grid-cols-3 gap-4 md:grid-cols-6">
        {figures(answer).map((f) => (
          <div key={f.label} className="rounded-lg bg-ink/5 p-4">
            <dt className={`text-xs ${muted}`}>{f.label}</dt>
            <dd className="text-2xl font-black tabular-nums">{f.value}</dd>
          </div>
        ))}
      </dl>

      {answer.timeline.length > 0 && <Timeline answer={answer} granularity={granularity} travel={travel} />}
      {granularity === "year" && answer.days.length > 0 && <YearGrid answer={answer} travel={travel} />}

      <section aria-label="Most played">
        <div className="mb-3 flex items-center gap-3">
          <h2 className="text-2xl font-bold">Most played</h2>
          <button
            type="button"
            onClick={() => playTop(0)}
            className={`${pill} flex items-center gap-1 bg-accent-bright text-on-accent`}
          >
            <Play className="size-4" aria-hidden /> Play all
          </button>
          <button
            type="button"
            onClick={() => playTop(0, shuffled(topTracks))}
            className={`${pill} flex items-center gap-1 border border-ink/30`}
          >
            <Shuffle className="size-4" aria-hidden /> Shuffle
          </button>
        </div>
        <ol>
          {answer.topTracks.slice(0, 25).map((song, i) => (
            <li key={`${song.providerTrackId}:${i}`}>
              <button
                type="button"
                onClick={() => playTop(i)}
                className="flex w-full items-center gap-3 rounded p-2 text-left hover:bg-ink/10"
              >
                <span className={`w-6 text-right tabular-nums ${muted}`}>{i + 1}</span>
                <Artwork url={song.artworkUrl} />
                <span className="min-w-0 flex-1">
                  <span className="block truncate">{song.title}</span>
                  <span className={`block truncate text-sm ${muted}`}>{song.artistNames.join(", ")}</span>
                </span>
                <span className={`tabular-nums text-sm ${muted}`}>{song.plays}×</span>
              </button>
            </li>
          ))}
        </ol>
      </section>

      <div className="grid gap-8 md:grid-cols-2">
        <section aria-label="Artists">
          <h2 className="mb-3 text-2xl font-bold">Artists</h2>
          <ol className="space-y-2">
            {answer.topArtists.slice(0, 8).map((artist, i) => (
              <li key={`${artist.name}:${i}`} className="flex items-center gap-3">
                <span className={`w-6 text-right tabular-nums ${muted}`}>{i + 1}</span>
                <Avatar url={artist.imageUrl ?? null} fallback={artist.name.charAt(0).toUpperCase()} size={40} width={96} />
                <span className="min-w-0 flex-1 truncate">{artist.name}</span>
                <span className={`text-sm ${muted}`}>{artist.minutes} min</span>
              </li>
            ))}
          </ol>
        </section>
        {answer.topGenres.length > 0 && (
          <section aria-label="Genres">
            <h2 className="mb-3 text-2xl font-bold">Genres</h2>
            <ul className="space-y-1">
              {answer.topGenres.map((genre) => (
                <li key={genre.slug} className="flex justify-between">
                  <span>{genre.name}</span>
                  <span className={muted}>{Math.round(genre.share * 100)}%</span>
                </li>
              ))}
            </ul>
          </section>
        )}
      </div>

      {answer.history.length > 0 && (
        <section aria-label="Every play, in order">
          <h2 className="mb-3 text-2xl font-bold">Every play, in order</h2>
          <ol>
            {answer.history.map((play, i) => (
              <li key={`${play.playedAt}:${i}`}>
                <button
                  type="button"
                  onClick={() =>
                    playerStore.getState().playTrack(history[i]!, { context, contextTracks: history.slice(i) })
                  }
                  className="flex w-full items-center gap-3 rounded p-2 text-left hover:bg-ink/10"
                >
                  <span className={`w-12 tabular-nums text-sm ${muted}`}>{localTime(play.playedAt)}</span>
                  <Artwork url={play.artworkUrl} />
                  <span className="min-w-0 flex-1">
                    <span className="block truncate">{play.title}</span>
                    <span className={`block truncate text-sm ${muted}`}>{play.artistNames.join(", ")}</span>
                  </span>
                  {play.skipped && <span className={`text-xs ${muted}`}>↷ skipped</span>}
                </button>
              </li>
            ))}
          </ol>
        </section>
      )}
    </div>
  );
}

function Artwork({ url }: { url: string | null }) {
  return url ? (
    <img src={String(resolveArtworkUrl(url, 96))} alt="" className="size-10 shrink-0 rounded object-cover" />
  ) : (
    <span aria-hidden className="flex size-10 shrink-0 items-center justify-center rounded bg-ink/10">
      <Music className="size-4" />
    </span>
  );
}

function Timeline({
  answer,
  granularity,
  travel,
}: {
  answer: TimeMachine;
  granularity: Granularity;
  travel: (g: Granularity, date: string) => void;
}) {
  const heights = barHeights(answer.timeline);
  return (
    <section aria-label={timelineHeading(granularity)}>
      <h2 className="mb-3 text-2xl font-bold">{timelineHeading(granularity)}</h2>
      <div className="flex h-40 items-end gap-1">
        {answer.timeline.map((entry, i) => {
          const target = entry.minutes > 0 ? barTarget(granularity, entry.key) : null;
          return (
            <button
              key={entry.key}
              type="button"
              title={`${entry.label}: ${entry.minutes} min`}
              aria-label={`${entry.label}: ${entry.minutes} min`}
              disabled={target === null}
              onClick={() => target && travel(target.granularity, target.date)}
              className={`flex-1 rounded-t ${entry.minutes > 0 ? "bg-accent" : "bg-ink/10"} disabled:cursor-default`}
              style={{ height: `${heights[i]}%` }}
            />
          );
        })}
      </div>
      <div className={`mt-1 flex justify-between text-xs ${muted}`}>
        {timelineLabels(answer.timeline).map((label, i) => (
          <span key={i}>{label}</span>
        ))}
      </div>
    </section>
  );
}

function YearGrid({ answer, travel }: { answer: TimeMachine; travel: (g: Granularity, date: string) => void }) {
  const grid = heatGrid(answer.start, answer.end, answer.days);
  return (
    <section aria-label="Every day of the year">
      <div className="grid grid-flow-col grid-rows-7 gap-[3px] overflow-x-auto" style={{ gridAutoColumns: "12px" }}>
        {Array.from({ length: grid.blanks }, (_, i) => (
          <span key={`blank${i}`} />
        ))}
        {grid.cells.map((cell) => (
          <button
            key={cell.date}
            type="button"
            title={`${cell.date}: ${cell.minutes} min`}
            aria-label={`${cell.date}: ${cell.minutes} min`}
            onClick={() => travel("day", cell.date)}
            className="size-3 rounded-sm"
            style={{ background: cell.colour }}
          />
        ))}
      </div>
    </section>
  );
}
