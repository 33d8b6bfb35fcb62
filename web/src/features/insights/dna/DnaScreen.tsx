import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { m } from "framer-motion";
import { useQuery } from "@tanstack/react-query";
import { Pause, Play, RotateCcw } from "lucide-react";
import type { DnaEvolution, DnaMonth } from "../../../api/account-contracts";
import { AppLink } from "../../../components/AppLink";
import { AnchoredList } from "../../../components/Popover";
import { GenreLandscape } from "../landscape/GenreLandscape";
import { buildLandscapeModel, genreNames } from "../landscape/model";
import { recoveryInterval } from "../../../query/client";
import { loadDnaEvolution } from "../requests";
import { Avatar } from "../ui";
import {
  DNA_MOODS,
  TRAITS,
  archetypeLabel,
  changeMark,
  chooserEntries,
  clockTop,
  genreRows,
  headerLine,
  monthText,
  moodPoint,
  moveHighlight,
  percentText,
  sparkline,
  spoke,
  timelineStep,
} from "./dnaModel";
import { numberText } from "../../../lib/intl";

const POLL_MS = 1500;
const TIMELINE_MS = 900;
const muted = "text-fg-muted";
const BRAND = "rgb(var(--qvn-accent))";
const WARNING = "#ffb020";

type Evolution = { status: "loading" } | { status: "loaded"; value: DnaEvolution } | { status: "failed" };

/** The evolution's one key; it is asked again every 1.5 s while months are still being computed. */
const DNA_EVOLUTION_KEY = ["dna", "evolution"] as const;

function useDnaEvolution(onFirstSuccess: (value: DnaEvolution) => void): Evolution {
  const query = useQuery({
    queryKey: DNA_EVOLUTION_KEY,
    queryFn: ({ signal }) => loadDnaEvolution({ signal }),
    // Polling pauses while the window is hidden (refetchIntervalInBackground stays off); a failure
    // is asked again as every screen's is.
    refetchInterval: (q) => ((q.state.data?.pendingMonths ?? 0) > 0 ? POLL_MS : recoveryInterval(q)),
  });
  const first = useRef(onFirstSuccess);
  useEffect(() => {
    first.current = onFirstSuccess;
  });
  const seen = useRef(false);
  const value = query.data;
  useEffect(() => {
    if (value === undefined || seen.current) return;
    seen.current = true;
    first.current(value);
  }, [value]);
  if (value !== undefined) return { status: "loaded", value };
  return query.isError ? { status: "failed" } : { status: "loading" };
}

export function DnaScreen() {
  const [selected, setSelected] = useState(0);
  const evolution = useDnaEvolution((value) => setSelected(Math.max(0, value.months.length - 1)));
  return (
    <div data-screen="DnaScreen" className="px-8 pb-16 pt-6">
      {evolution.status === "loading" ? (
        <div aria-busy="true" aria-label="Mapping your listening" className="animate-pulse space-y-6">
          <div className="h-24 rounded-lg bg-ink/5" />
          <div className="h-[380px] rounded-lg bg-ink/5" />
        </div>
      ) : evolution.status === "failed" ? (
        <p role="alert" className={`py-24 text-center ${muted}`}>
          Could not load your Music DNA. Try again in a moment.
        </p>
      ) : evolution.value.months.length === 0 ? (
        <div className="py-24 text-center">
          <h1 className="text-2xl font-bold">Your Music DNA starts with your first song</h1>
          <p className={`mt-2 ${muted}`}>Listen for a while and come back: every month adds a ridge to your landscape.</p>
        </div>
      ) : (
        <DnaPage evolution={evolution.value} selected={selected} setSelected={setSelected} />
      )}
    </div>
  );
}

function DnaPage({
  evolution,
  selected,
  setSelected,
}: {
  evolution: DnaEvolution;
  selected: number;
  setSelected: (index: number) => void;
}) {
  const { months, pendingMonths } = evolution;
  const model = useMemo(() => buildLandscapeModel(months, genreNames(months)), [months]);
  const shown = Math.min(selected, months.length - 1);
  const [compare, setCompare] = useState<number | null>(null);
  const [playing, setPlaying] = useState(false);
  const [turning, setTurning] = useState(false);
  const [reset, setReset] = useState(0);
  const compared = compare !== null && compare !== shown ? (months[compare] ?? null) : null;
  const month = months[shown]!;
  const colourOf = (slug: string | undefined) => model.genres.find((g) => g.slug === slug)?.color;

  // While playing, the selection steps forward every 900 ms and stops at the last month.
  const position = useRef(shown);
  useEffect(() => {
    position.current = shown;
  });
  useEffect(() => {
    if (!playing) return;
    const timer = setInterval(() => {
      const { next, stop } = timelineStep(position.current, months.length);
      setSelected(next);
      if (stop) setPlaying(false);
    }, TIMELINE_MS);
    return () => clearInterval(timer);
  }, [playing, months.length, setSelected]);

  const togglePlay = () => {
    if (playing) return setPlaying(false);
    if (months.length < 2) return;
    if (shown >= months.length - 1) setSelected(0);
    setPlaying(true);
  };

  return (
    <>
      <header className="flex flex-wrap items-end justify-between gap-4">
        <div>
          <p className="text-xs font-bold uppercase tracking-widest">Music DNA</p>
          <h1 className="text-4xl font-black">How your taste moved</h1>
          <p className={`mt-1 ${muted}`}>{headerLine(months, pendingMonths)}</p>
        </div>
        <AppLink href="/time-machine" className="text-sm font-bold hover:underline">
          Open the Time Machine
        </AppLink>
      </header>

      <section aria-label="Landscape" className="mt-6 grid gap-6 lg:grid-cols-[minmax(0,1fr)_14rem]">
        {/* The landscape draws light lines and labels: a dark stage in either theme. */}
        <div data-on-media="" className="h-[380px] overflow-hidden rounded-xl bg-surface">
          <div className="size-full bg-black/30">
            <GenreLandscape
              model={model}
              selected={shown}
              compare={compared ? compare : null}
              autoRotate={turning}
              onInteract={() => setTurning(false)}
              resetSignal={reset}
            />
          </div>
        </div>
        <div className="space-y-4 text-sm">
          <ul aria-label="Genres shown" className="space-y-1">
            {model.genres.map((genre) => (
              <li key={genre.slug} className="flex items-center gap-2">
                <span aria-hidden className="size-2.5 rounded-full" style={{ background: genre.color }} />
                {genre.name}
              </li>
            ))}
          </ul>
          <label className="flex items-center gap-2">
            <input type="checkbox" checked={turning} onChange={(e) => setTurning(e.target.checked)} />
            Turn slowly
          </label>
          <button
            type="button"
            onClick={() => setReset((n) => n + 1)}
            className="flex items-center gap-1 rounded-full border border-ink/30 px-3 py-1 hover:border-ink"
          >
            <RotateCcw className="size-3.5" aria-hidden />
            Reset the view
          </button>
          <p className={`text-xs ${muted}`}>Drag to turn · scroll to zoom · double-click to reset</p>
        </div>
      </section>

      <section aria-label="Timeline" className="mt-6 flex flex-wrap items-center gap-4">
        <button
          type="button"
          onClick={togglePlay}
          aria-label={playing ? "Pause the timeline" : "Play the timeline"}
          className="flex size-10 items-center justify-center rounded-full bg-ink text-paper"
        >
          {playing ? <Pause className="size-4" aria-hidden /> : <Play className="size-4" aria-hidden />}
        </button>
        <div className="min-w-64 flex-1">
          <input
            type="range"
            aria-label="Month"
            min={0}
            max={months.length - 1}
            value={shown}
            aria-valuetext={monthText(month.periodKey)}
            onChange={(e) => {
              setPlaying(false);
              setSelected(Number(e.target.value));
            }}
            className="w-full accent-accent"
          />
          <div className={`flex justify-between text-xs ${muted}`}>
            <span>{monthText(months[0]!.periodKey, "short")}</span>
            <span className="font-bold text-fg">{monthText(month.periodKey)}</span>
            <span>{monthText(months[months.length - 1]!.periodKey, "short")}</span>
          </div>
        </div>
        <CompareChooser
          entries={chooserEntries(months, shown, (m) => colourOf(m.genres[0]?.slug) ?? "#5a5a5a")}
          value={compare}
          onChange={setCompare}
        />
      </section>

      <m.div
        key={`${shown}:${compared ? compare : ""}`}
        initial={{ opacity: 0, y: 8 }}
        animate={{ opacity: 1, y: 0 }}
        className="mt-8 grid gap-6 md:grid-cols-2 xl:grid-cols-3"
      >
        <MonthCard month={month} compared={compared} />
        <GenresCard month={month} compared={compared} colourOf={colourOf} />
        <MoodCard months={months} shown={shown} compare={compared ? compare : null} month={month} />
        <TraitsCard months={months} shown={shown} compared={compared} />
        <ClockCard month={month} compared={compared} />
        <ArtistsCard month={month} />
      </m.div>
    </>
  );
}

function CompareChooser({
  entries,
  value,
  onChange,
}: {
  entries: ReturnType<typeof chooserEntries>;
  value: number | null;
  onChange: (value: number | null) => void;
}) {
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  const current = Math.max(
    0,
    entries.findIndex((e) => e.value === value),
  );
  const chosen = entries[current]!;

  const openAt = () => {
    setHighlight(current);
    setOpen(true);
  };
  const pick = (index: number) => {
    const entry = entries[index];
    if (!entry || entry.disabled) return;
    onChange(entry.value);
    setOpen(false);
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (!open) {
      if (event.key === "ArrowDown" || event.key === "Enter" || event.key === " ") {
        event.preventDefault();
        openAt();
      }
      return;
    }
    if (event.key === "ArrowDown" || event.key === "ArrowUp") {
      event.preventDefault();
      setHighlight((h) => moveHighlight(entries, h, event.key === "ArrowDown" ? 1 : -1));
    } else if (event.key === "Enter") {
      event.preventDefault();
      pick(highlight);
    } else if (event.key === "Escape") {
      event.preventDefault();
      setOpen(false);
    }
  };

  return (
    <AnchoredList
      open={open}
      onOpenChange={setOpen}
      align="end"
      anchor={
        <button
          type="button"
          role="combobox"
          aria-label="Compare with"
          aria-expanded={open}
          aria-haspopup="listbox"
          aria-controls="dna-compare-list"
          aria-activedescendant={open ? `dna-compare-${highlight}` : undefined}
          onClick={() => (open ? setOpen(false) : openAt())}
          onKeyDown={onKeyDown}
          className="min-w-48 rounded-md bg-ink/10 px-3 py-2 text-left text-sm hover:bg-ink/15"
        >
          {chosen.value === null ? "Compare with…" : `Compare with ${chosen.label}`}
        </button>
      }
    >
      <ul
        id="dna-compare-list"
        role="listbox"
        aria-label="Compare with"
        className="max-h-72 w-64 overflow-auto rounded-md bg-highlight py-1 shadow-xl"
      >
        {entries.map((entry, i) => (
          // eslint-disable-next-line jsx-a11y/click-events-have-key-events -- the options' keys are the combobox's (aria-activedescendant); a click picks one
          <li
            key={entry.value ?? "none"}
            id={`dna-compare-${i}`}
            role="option"
            aria-selected={i === current}
            aria-disabled={entry.disabled || undefined}
            onPointerDown={(e) => e.preventDefault()}
            onClick={() => pick(i)}
            className={`flex items-center justify-between gap-2 px-3 py-1.5 text-sm ${
              entry.disabled ? "opacity-40" : "cursor-pointer"
            } ${i === highlight ? "bg-ink/10" : ""}`}
          >
            <span className="flex items-center gap-2">
              {entry.colour && (
                <span aria-hidden className="size-2 rounded-full" style={{ background: entry.colour }} />
              )}
              {entry.label}
            </span>
            <span className="text-xs text-fg-dim">{entry.hint}</span>
          </li>
        ))}
      </ul>
    </AnchoredList>
  );
}

function Card({ title, children }: { title: string; children: React.ReactNode }) {
  return (
    <section aria-label={title} className="rounded-xl bg-ink/5 p-5">
      <h2 className="mb-3 font-bold">{title}</h2>
      {children}
    </section>
  );
}

function Change({ mark }: { mark: ReturnType<typeof changeMark> }) {
  if (!mark) return null;
  return (
    <span className="ml-1 text-xs font-bold" style={{ color: mark.up ? BRAND : WARNING }}>
      {mark.text}
    </span>
  );
}

function MonthCard({ month, compared }: { month: DnaMonth; compared: DnaMonth | null }) {
  return (
    <Card title={monthText(month.periodKey)}>
      <p className="text-2xl font-black">{archetypeLabel(month.archetype)}</p>
      <p className={`mt-1 text-sm ${muted}`}>
        {numberText(month.minutes)} minutes · {numberText(month.uniqueTracks)} songs ·{" "}
        {numberText(month.uniqueArtists)} artists
      </p>
      {compared && (
        <p className={`mt-1 text-sm ${muted}`}>
          vs {monthText(compared.periodKey)}: {numberText(compared.minutes)} minutes,{" "}
          {archetypeLabel(compared.archetype, true)}
        </p>
      )}
      {month.newArtists.length > 0 && (
        <div className="mt-4">
          <h3 className="text-sm font-bold">New to you</h3>
          <p className={`text-sm ${muted}`}>{month.newArtists.join(", ")}</p>
        </div>
      )}
    </Card>
  );
}

function GenresCard({
  month,
  compared,
  colourOf,
}: {
  month: DnaMonth;
  compared: DnaMonth | null;
  colourOf: (slug: string) => string | undefined;
}) {
  const rows = genreRows(month, compared);
  return (
    <Card title="Genres">
      {rows.length === 0 ? (
        <p className={`text-sm ${muted}`}>No genre data for this month&apos;s songs yet.</p>
      ) : (
        <ul className="space-y-2">
          {rows.map((row) => (
            <li key={row.slug}>
              <div className="flex justify-between text-sm">
                <span>{row.name}</span>
                <span>
                  {percentText(row.share)}
                  <Change mark={row.change} />
                </span>
              </div>
              <div className="mt-1 h-1.5 rounded-full bg-ink/10">
                <div
                  className="h-full rounded-full"
                  style={{ width: `${Math.max(2, row.share * 100)}%`, background: colourOf(row.slug) ?? "#1ed760" }}
                />
              </div>
            </li>
          ))}
        </ul>
      )}
      <p className={`mt-3 text-xs ${muted}`}>
        {percentText(month.genreCoverage)} of this month&apos;s listening has a known genre.
      </p>
    </Card>
  );
}

const QUADRANTS = [
  { x: 0, y: 0, colour: "#ff5a4e", label: "Intense" },
  { x: 50, y: 0, colour: "#ffd23f", label: "Upbeat" },
  { x: 0, y: 50, colour: "#7c8cff", label: "Melancholic" },
  { x: 50, y: 50, colour: "#28d7ff", label: "Calm" },
];

function MoodCard({
  months,
  shown,
  compare,
  month,
}: {
  months: readonly DnaMonth[];
  shown: number;
  compare: number | null;
  month: DnaMonth;
}) {
  const points = months.flatMap((m, index) => {
    const p = moodPoint(m);
    return p ? [{ ...p, index }] : [];
  });
  return (
    <Card title="Mood">
      <div className="flex gap-4">
        <svg viewBox="0 0 100 100" role="img" aria-label="Energy against positivity by month" className="size-40 shrink-0">
          {QUADRANTS.map((q) => (
            <g key={q.label}>
              <rect x={q.x} y={q.y} width={50} height={50} fill={q.colour} opacity={0.12} />
              <text x={q.x + 25} y={q.y + 8} textAnchor="middle" fontSize={5} className="fill-ink/50">
                {q.label}
              </text>
            </g>
          ))}
          <polyline
            points={points.map((p) => `${p.x},${p.y}`).join(" ")}
            fill="none"
            className="stroke-ink/25"
            strokeWidth={0.6}
          />
          {points.map((p) =>
            p.index === shown ? null : (
              <circle
                key={p.index}
                cx={p.x}
                cy={p.y}
                r={p.index === compare ? 2.6 : 1.4}
                className={p.index === compare ? "fill-ink" : "fill-ink/35"}
              />
            ),
          )}
          {points
            .filter((p) => p.index === shown)
            .map((p) => (
              <circle key="shown" cx={p.x} cy={p.y} r={3.6} fill={BRAND} />
            ))}
        </svg>
        <ul className="space-y-1 text-sm">
          {month.moods.map((m) => (
            <li key={m.mood} className="flex items-center gap-2">
              <span aria-hidden className="size-2.5 rounded-full" style={{ background: DNA_MOODS[m.mood].colour }} />
              {DNA_MOODS[m.mood].label} <span className={muted}>{percentText(m.share)}</span>
            </li>
          ))}
        </ul>
      </div>
      <p className={`mt-3 text-xs ${muted}`}>Energy and positivity are estimated from the genres you played.</p>
    </Card>
  );
}

function TraitsCard({
  months,
  shown,
  compared,
}: {
  months: readonly DnaMonth[];
  shown: number;
  compared: DnaMonth | null;
}) {
  const month = months[shown]!;
  return (
    <Card title="Traits over time">
      <ul className="space-y-3">
        {TRAITS.map((trait) => {
          const values = months.map((m) => m.traits[trait.key]);
          const line = sparkline(values);
          const dot = line.find((p) => p.index === shown);
          return (
            <li key={trait.key} className="flex items-center justify-between gap-3">
              <span className="w-28 text-sm" title={trait.hint}>
                {trait.label}
              </span>
              <span className="w-16 text-sm tabular-nums" title={trait.hint}>
                {percentText(month.traits[trait.key])}
                {compared && <Change mark={changeMark(month.traits[trait.key], compared.traits[trait.key])} />}
              </span>
              <svg viewBox="0 0 100 30" className="h-6 w-28" aria-hidden>
                <polyline
                  points={line.map((p) => `${p.x},${p.y}`).join(" ")}
                  fill="none"
                  className="stroke-ink/50"
                  strokeWidth={1.2}
                />
                {dot && <circle cx={dot.x} cy={dot.y} r={2.4} fill={BRAND} />}
              </svg>
            </li>
          );
        })}
      </ul>
    </Card>
  );
}

const WEEKDAYS = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"];

function ClockCard({ month, compared }: { month: DnaMonth; compared: DnaMonth | null }) {
  const top = clockTop(month, compared);
  const weekdayTop = Math.max(1, ...month.weekdays);
  return (
    <Card title="When you listened">
      <div className="flex gap-4">
        <svg viewBox="0 0 100 100" role="img" aria-label="Listening by hour of the day" className="size-40 shrink-0">
          {compared?.hours.map((value, h) => {
            const s = spoke(h, value, top);
            return <line key={`c${h}`} {...s} className="stroke-ink/15" strokeWidth={3} strokeLinecap="round" />;
          })}
          {month.hours.map((value, h) => {
            const s = spoke(h, value, top);
            return <line key={h} {...s} stroke={BRAND} strokeWidth={1.6} strokeLinecap="round" />;
          })}
          {[
            ["00", 50, 8],
            ["06", 94, 51.5],
            ["12", 50, 96],
            ["18", 6, 51.5],
          ].map(([label, x, y]) => (
            <text key={label} x={x} y={y} fontSize={5} textAnchor="middle" className="fill-ink/50">
              {label}
            </text>
          ))}
        </svg>
        <ul className="flex-1 space-y-1 text-xs">
          {WEEKDAYS.map((day, i) => (
            <li key={day} className="flex items-center gap-2">
              <span className="w-8">{day}</span>
              <span className="h-2 flex-1 rounded-full bg-ink/10">
                <span
                  className="block h-full rounded-full bg-ink/60"
                  style={{ width: `${((month.weekdays[i] ?? 0) / weekdayTop) * 100}%` }}
                />
              </span>
            </li>
          ))}
        </ul>
      </div>
    </Card>
  );
}

function ArtistsCard({ month }: { month: DnaMonth }) {
  return (
    <Card title="Top artists">
      <ol className="space-y-2">
        {month.artists.map((artist, i) => (
          <li key={`${artist.name}:${i}`} className="flex items-center gap-3 text-sm">
            <span className={`w-5 text-right tabular-nums ${muted}`}>{i + 1}</span>
            <Avatar url={artist.imageUrl ?? null} fallback={artist.name.charAt(0).toUpperCase()} size={36} width={96} />
            <span className="min-w-0 flex-1">
              <span className="block truncate">{artist.name}</span>
              <span className={`block text-xs ${muted}`}>
                {percentText(artist.share)} · {artist.plays} plays
              </span>
            </span>
          </li>
        ))}
      </ol>
    </Card>
  );
}

