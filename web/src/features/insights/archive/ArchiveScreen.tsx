// "/archive": one month of listening as a calendar, with its moments and,
// for any played day, every song in order.

import { useId, useState, type ReactNode } from "react";
import { useNavigate, useSearchParams } from "react-router";
import { m } from "framer-motion";
import { ChevronLeft, ChevronRight, Heart, ListMusic, Music, PencilLine } from "lucide-react";
import type { ArchiveDay, ArchiveMonth } from "../../../api/account-contracts";
import { entityPath } from "../../../api/ids";
import { resolveArtworkUrl } from "../../../api/images";
import { AppLink } from "../../../components/AppLink";
import { Modal } from "../../../components/Modal";
import { monthKeyOf, monthLabel, normaliseMonthKey, utcDateOf } from "../months";
import { loadArchiveDay, loadArchiveMonth } from "../requests";
import { muted, localTime } from "../ui";
import { useKeyedLoad, type Loaded } from "../use-load";
import {
  archiveHref,
  archiveNeighbours,
  buildCalendar,
  daysListening,
  eventLink,
  EVENT_LABELS,
  groupMoments,
  momentHeading,
  sheetTitle,
  WEEKDAY_HEADINGS,
  type ArchiveEvent,
  type CalendarTile,
} from "./model";
import { numberText } from "../../../lib/intl";

export const MONTH_FAILED = "Could not load this month. Try again in a moment.";
export const DAY_EMPTY = "Nothing to show for this day.";

/** Day sheets opened in this page: each opening has a number of its own, so it loads its day anew. */
let dayOpenings = 0;

export function ArchiveScreen() {
  const [params] = useSearchParams();
  const navigate = useNavigate();
  const now = new Date();
  const key = normaliseMonthKey(params.get("month"), now);
  const currentKey = monthKeyOf(now);
  const month = useKeyedLoad("archive-month", key, (k, signal) => loadArchiveMonth(k, { signal }));
  const [openDay, setOpenDay] = useState<{ date: string; opening: number } | null>(null);
  const openDayAt = (date: string) => {
    dayOpenings += 1;
    setOpenDay({ date, opening: dayOpenings });
  };
  const closeDay = () => setOpenDay(null);

  // The first month of listening is the account's, not the month's: while another month loads, the
  // one answered before still holds, so that "Previous month" does not turn off (and drop the focus)
  // under the key that was just pressed.
  const [firstKnown, setFirstKnown] = useState<string | null>(null);
  const answeredFirst = month.status === "loaded" ? month.value.firstPeriodKey : firstKnown;
  if (answeredFirst !== firstKnown) setFirstKnown(answeredFirst);
  const firstPeriodKey = month.status === "failed" ? null : answeredFirst;
  const { previous, next } = archiveNeighbours(key, firstPeriodKey, currentKey);
  const go = (target: string | null) => target !== null && void navigate(archiveHref(target), { replace: true });
  const { month: monthName, year } = monthLabel(key);

  return (
    <div className="flex flex-col gap-8 px-8 pb-16 pt-6" data-screen="ArchiveScreen">
      <header className="flex flex-wrap items-end justify-between gap-4">
        <div className="flex flex-col gap-1">
          <span className={`text-xs font-bold uppercase tracking-widest ${muted}`}>Music archive</span>
          <h1 className="text-4xl font-extrabold tracking-tight">
            {monthName} {year}
          </h1>
        </div>
        <div className="flex gap-2">
          <NavButton label="Previous month" disabled={previous === null} onClick={() => go(previous)}>
            <ChevronLeft aria-hidden className="size-5" />
          </NavButton>
          <NavButton label="Next month" disabled={next === null} onClick={() => go(next)}>
            <ChevronRight aria-hidden className="size-5" />
          </NavButton>
        </div>
      </header>
      {month.status === "failed" ? (
        <p role="alert" className={`rounded-xl bg-ink/5 p-6 ${muted}`}>
          {MONTH_FAILED}
        </p>
      ) : (
        <MonthBody monthKey={key} month={month} onOpenDay={openDayAt} />
      )}
      {openDay !== null && <DaySheet date={openDay.date} opening={openDay.opening} onClose={closeDay} />}
    </div>
  );
}

function NavButton({ label, disabled, onClick, children }: { label: string; disabled: boolean; onClick: () => void; children: ReactNode }) {
  return (
    <button
      type="button"
      aria-label={label}
      disabled={disabled}
      onClick={onClick}
      className="flex size-10 items-center justify-center rounded-full bg-ink/10 hover:bg-ink/20 disabled:opacity-40 disabled:hover:bg-ink/10"
    >
      {children}
    </button>
  );
}

function MonthBody({ monthKey, month, onOpenDay }: { monthKey: string; month: Loaded<ArchiveMonth>; onOpenDay: (date: string) => void }) {
  const data = month.status === "loaded" ? month.value : null;
  const dash = "—";
  const calendar = buildCalendar(monthKey, data?.days ?? [], utcDateOf(new Date()));
  const { month: monthName, year } = monthLabel(monthKey);
  return (
    <>
      <dl className="grid grid-cols-2 gap-4 lg:grid-cols-4">
        {[
          ["Minutes", data ? numberText(data.totals.minutes) : dash],
          ["Plays", data ? numberText(data.totals.plays) : dash],
          ["Songs liked", data ? numberText(data.totals.likedCount) : dash],
          ["Days listening", data ? daysListening(data.totals.activeDays, monthKey) : dash],
        ].map(([label, value]) => (
          <div key={label} className="flex flex-col gap-1 rounded-xl bg-ink/5 p-4">
            <dt className={`text-xs font-semibold uppercase tracking-wide ${muted}`}>{label}</dt>
            <dd className="text-2xl font-bold" data-testid={`figure-${label}`}>
              {value}
            </dd>
          </div>
        ))}
      </dl>
      <m.section
        key={monthKey}
        initial={{ opacity: 0 }}
        animate={{ opacity: 1 }}
        transition={{ duration: 0.3 }}
        aria-label={`${monthName} ${year ?? ""} calendar`}
        className="flex max-w-3xl flex-col gap-2"
      >
        <div className={`grid grid-cols-7 gap-2 text-center text-xs font-semibold ${muted}`}>
          {WEEKDAY_HEADINGS.map((d) => (
            <span key={d}>{d}</span>
          ))}
        </div>
        <div className="grid grid-cols-7 gap-2" data-testid="archive-calendar">
          {Array.from({ length: calendar.blanks }, (_, i) => (
            <span key={`blank-${i}`} data-testid="calendar-blank" />
          ))}
          {calendar.tiles.map((tile) => (
            <DayTile key={tile.date} tile={tile} onOpen={onOpenDay} />
          ))}
        </div>
      </m.section>
      {month.status === "loading" && <p className={muted}>Gathering the month…</p>}
      {data !== null && data.totals.plays === 0 && <p className={muted}>Nothing played this month.</p>}
      {data !== null && data.events.length > 0 && <Moments events={data.events} />}
    </>
  );
}

function DayTile({ tile, onOpen }: { tile: CalendarTile; onOpen: (date: string) => void }) {
  const ring = tile.isToday ? "ring-2 ring-accent-bright" : "";
  // Named by what it shows (the day, the minutes); the full date and counts describe it.
  const described = useId();
  // Over artwork the day and the minutes are light text under a shade; a day without artwork follows the theme.
  const artwork = tile.artworks.length === 4 || Boolean(tile.artworks[0]);
  return (
    <button
      type="button"
      aria-describedby={described}
      disabled={!tile.enabled}
      onClick={() => onOpen(tile.date)}
      data-date={tile.date}
      data-today={tile.isToday || undefined}
      className={`relative aspect-square overflow-hidden rounded-lg bg-ink/5 text-left ${ring} ${tile.enabled ? "hover:brightness-110" : "cursor-default"}`}
    >
      {tile.artworks.length === 4 ? (
        <span className="absolute inset-0 grid grid-cols-2 grid-rows-2" data-testid="tile-mosaic">
          {tile.artworks.map((url, i) => (
            <img key={i} src={resolveArtworkUrl(url, 128)} alt="" loading="lazy" className="h-full w-full object-cover" />
          ))}
        </span>
      ) : (
        tile.artworks[0] && (
          <img src={resolveArtworkUrl(tile.artworks[0], 256)} alt="" loading="lazy" data-testid="tile-artwork" className="absolute inset-0 h-full w-full object-cover" />
        )
      )}
      <span
        className={`absolute inset-0 bg-gradient-to-b from-black/60 via-transparent to-black/60 ${artwork ? "" : "light:hidden"}`}
        aria-hidden
      />
      <span id={described} hidden>
        {tile.label}
      </span>
      <span data-on-media={artwork ? "" : undefined} className="absolute left-2 top-1 text-sm font-bold">
        {tile.day}
      </span>{" "}
      {tile.entry && tile.entry.plays > 0 && (
        <span data-on-media={artwork ? "" : undefined} className="absolute bottom-1 left-2 text-xs font-semibold">
          {tile.entry.minutes} min
        </span>
      )}
    </button>
  );
}

const EVENT_ICONS = { liked: Heart, playlist_created: ListMusic, playlist_updated: PencilLine } as const;

function Moments({ events }: { events: readonly ArchiveEvent[] }) {
  return (
    <section aria-labelledby="archive-moments" className="flex flex-col gap-4">
      <h2 id="archive-moments" className="text-2xl font-bold">
        Moments
      </h2>
      {groupMoments(events).map((group) => (
        <div key={group.date} className="flex flex-col gap-2" data-testid="moment-group">
          <h3 className={`text-sm font-semibold ${muted}`}>{momentHeading(group.date)}</h3>
          <ul className="flex flex-col gap-1">
            {group.events.map((event, index) => (
              <li key={`${event.at}-${index}`}>
                <Moment event={event} />
              </li>
            ))}
          </ul>
        </div>
      ))}
    </section>
  );
}

function Moment({ event }: { event: ArchiveEvent }) {
  const Icon = EVENT_ICONS[event.type];
  const body = (
    <>
      <Thumb url={event.artworkUrl} className="size-12">
        <Icon aria-hidden className="size-5" />
      </Thumb>
      <span className="flex min-w-0 flex-col">
        <span className={`flex items-center gap-1 text-xs font-semibold ${muted}`}>
          <Icon aria-hidden className="size-3" fill={event.type === "liked" ? "currentColor" : "none"} />
          {EVENT_LABELS[event.type]}
        </span>
        <span className="truncate font-semibold">{event.title}</span>
        {event.subtitle !== null && <span className={`truncate text-sm ${muted}`}>{event.subtitle}</span>}
      </span>
    </>
  );
  const className = "flex items-center gap-3 rounded-lg p-2 hover:bg-ink/5";
  const link = eventLink(event.href);
  if (link === null) return <div className={className}>{body}</div>;
  return (
    <AppLink href={link.href} className={className}>
      {body}
    </AppLink>
  );
}

/** A small square picture, or the given icon when there is none. */
function Thumb({ url, className, children }: { url: string | null; className: string; children: ReactNode }) {
  return (
    <span className={`flex shrink-0 items-center justify-center overflow-hidden rounded bg-ink/10 ${className}`}>
      {url ? <img src={resolveArtworkUrl(url, 150)} alt="" loading="lazy" className="h-full w-full object-cover" /> : children}
    </span>
  );
}

function DaySheet({ date, opening, onClose }: { date: string; opening: number; onClose: () => void }) {
  // Keyed by the opening too, so that every opening loads the day again; a failed read shows as an empty day.
  const day: Loaded<ArchiveDay> = useKeyedLoad("archive-day", `${opening}|${date}`, (_key, signal) => loadArchiveDay(date, { signal }));
  const tracks = day.status === "loaded" ? day.value.tracks : [];
  return (
    <Modal isOpen onClose={onClose} title={sheetTitle(date)} className="max-w-xl">
      {day.status === "loading" ? (
        <ul aria-label="Rewinding" aria-busy="true" className="flex flex-col gap-2">
          {Array.from({ length: 5 }, (_, i) => (
            <li key={i} className="h-12 animate-pulse rounded bg-ink/10" />
          ))}
        </ul>
      ) : tracks.length === 0 ? (
        <p className={muted}>{DAY_EMPTY}</p>
      ) : (
        <ol className="flex flex-col gap-1" data-testid="day-tracks">
          {tracks.map((track, index) => (
            <li key={`${track.playedAt}-${index}`}>
              <AppLink href={entityPath("track", track.providerTrackId)} className="flex items-center gap-3 rounded-lg p-2 hover:bg-ink/5">
                <span className={`w-16 shrink-0 whitespace-nowrap text-xs tabular-nums ${muted}`}>{localTime(track.playedAt)}</span>
                <Thumb url={track.artworkUrl} className="size-10">
                  <Music aria-hidden className="size-4" />
                </Thumb>
                <span className="flex min-w-0 flex-col">
                  <span className="truncate font-semibold">{track.title}</span>
                  <span className={`truncate text-sm ${muted}`}>{track.artistNames}</span>
                </span>
              </AppLink>
            </li>
          ))}
        </ol>
      )}
    </Modal>
  );
}
