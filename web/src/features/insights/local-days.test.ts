// The user's days over a service that counts UTC days: the Time Machine's day and the archive's day
// sheet list the plays of the local day, with local hours, in any zone, near both midnights.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ArchiveDay, TimeMachine } from "../../api/account-contracts";
import type { Result } from "../../api/client";
import * as api from "../../api/endpoints";
import { buildCalendar } from "./archive/model";
import { localDateOf, shiftDate, utcDatesOfLocalDay } from "./local-days";
import { loadArchiveDay, loadTimeMachineDay } from "./requests";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  fetchArchiveDay: vi.fn(),
  fetchTimeMachine: vi.fn(),
}));
const mocked = vi.mocked(api);

const savedTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = savedTz;
});

// The service's side, in short: a day is a UTC day; its plays newest first; its hours UTC hours.
interface Play {
  at: number;
  id: string;
  artist: string;
  ms: number;
}
let plays: Play[] = [];
const utcDate = (at: number) => new Date(at).toISOString().slice(0, 10);
const ok = <T>(value: T): Result<T> => ({ ok: true, value });
const onUtcDay = (date: string) => plays.filter((p) => utcDate(p.at) === date);
function serviceDay(date: string, today: string): TimeMachine {
  const list = onUtcDay(date);
  const ms = list.reduce((n, p) => n + p.ms, 0);
  const hours = [...new Set(list.map((p) => String(new Date(p.at).getUTCHours()).padStart(2, "0")))].sort();
  return {
    granularity: "day",
    start: date,
    end: date,
    previousDate: null,
    nextDate: date < today ? shiftDate(date, 1) : null,
    firstDate: "2020-01-01",
    totals: { minutes: Math.floor(ms / 60_000), plays: list.length, uniqueTracks: list.length, uniqueArtists: list.length, activeDays: list.length ? 1 : 0, skipRate: 0 },
    topTracks: [],
    topArtists: list.map((p) => ({ name: p.artist, plays: 1, minutes: 0, imageUrl: `https://img.test/${p.artist}` })),
    topGenres: list.length ? [{ slug: "pop", name: "Pop", share: 1 }] : [],
    timeline: hours.map((h) => ({ key: h, label: h, minutes: 1 })),
    days: list.length ? [{ date, minutes: Math.floor(ms / 60_000) }] : [],
    history: [...list].reverse().map((p) => ({
      providerTrackId: p.id,
      title: p.id,
      artistNames: [p.artist],
      artworkUrl: null,
      durationMs: 200_000,
      playedAt: new Date(p.at).toISOString(),
      msPlayed: p.ms,
      skipped: false,
    })),
  };
}
beforeEach(() => {
  vi.clearAllMocks();
  mocked.fetchTimeMachine.mockImplementation(async (_g, date, today) => ok(serviceDay(date!, today)));
  mocked.fetchArchiveDay.mockImplementation(async (date) =>
    ok<ArchiveDay>({
      date,
      tracks: onUtcDay(date).map((p) => ({ providerTrackId: p.id, title: p.id, artistNames: p.artist, artworkUrl: null, playedAt: new Date(p.at).toISOString(), msPlayed: p.ms })),
    }),
  );
});

// Local wall-clock times of the day in view (D), the day before and the day after.
const ZONES = ["UTC", "Pacific/Kiritimati", "Pacific/Honolulu"] as const; // UTC, UTC+14, UTC−10
const D = { y: 2026, m: 12, d: 18 };
const local = (dayOffset: number, h: number, min: number) => new Date(D.y, D.m - 1, D.d + dayOffset, h, min).getTime();

describe.each(ZONES)("in %s", (zone) => {
  beforeEach(() => {
    process.env.TZ = zone;
  });

  it.each([
    // now (local), the plays made so far (local: day offset, hour, minute), and what each day lists
    {
      now: "00:30",
      made: [[-1, 0, 5], [-1, 23, 50], [0, 0, 10]],
      yesterday: { times: ["23:50", "00:05"], hours: ["00", "23"] },
      today: { times: ["00:10"], hours: ["00"] },
    },
    {
      now: "23:30",
      made: [[-1, 23, 50], [0, 0, 10], [0, 12, 0], [0, 23, 20]],
      yesterday: { times: ["23:50"], hours: ["23"] },
      today: { times: ["23:20", "12:00", "00:10"], hours: ["00", "12", "23"] },
    },
  ] as const)("at $now each play is under its local day and hour", async ({ now, made, yesterday, today }) => {
    plays = made.map(([day, h, min], i) => ({ at: local(day, h, min), id: `t${i}`, artist: `a${i}`, ms: 180_000 }));
    const [nowH, nowMin] = now.split(":").map(Number) as [number, number];
    const todayText = localDateOf(local(0, nowH, nowMin));
    expect(todayText).toBe("2026-12-18");
    const yesterdayText = shiftDate(todayText, -1);
    const hhmm = (iso: string) => {
      const at = new Date(iso);
      return `${String(at.getHours()).padStart(2, "0")}:${String(at.getMinutes()).padStart(2, "0")}`;
    };

    for (const [date, expected] of [[todayText, today], [yesterdayText, yesterday]] as const) {
      const answer = await loadTimeMachineDay(date, todayText);
      expect(answer.history.map((h) => hhmm(h.playedAt)), date).toEqual(expected.times);
      expect(answer.timeline.map((t) => t.key), date).toEqual(expected.hours);
      expect(answer.totals.plays).toBe(expected.times.length);
      expect(answer.totals.minutes).toBe(expected.times.length * 3);
      expect(answer.topArtists.every((a) => a.imageUrl === `https://img.test/${a.name}`)).toBe(true);
      expect(answer.days).toEqual([{ date, minutes: expected.times.length * 3 }]);
      expect(answer.nextDate).toBe(date === todayText ? null : todayText);
      const sheet = await loadArchiveDay(date);
      expect(sheet.tracks.map((t) => hhmm(t.playedAt)), date).toEqual([...expected.times].reverse());
    }
    // Each UTC day that the local day overlaps is asked for once.
    expect(mocked.fetchTimeMachine).toHaveBeenCalledTimes(zone === "UTC" ? 2 : 4);
  });

  it("opens each archive tile whose own day has plays, by the UTC days it overlaps", () => {
    plays = [{ at: local(0, 13, 27), id: "t", artist: "a", ms: 60_000 }];
    const days = [{ date: utcDate(plays[0]!.at), minutes: 1, plays: 1, artworkUrls: [], topTrackTitle: null }];
    const tiles = buildCalendar("2026-12", days, "2026-12-18").tiles;
    const open = tiles.filter((t) => t.enabled).map((t) => t.date);
    expect(open).toContain("2026-12-18");
    for (const date of open) expect(utcDatesOfLocalDay(date)).toContain(days[0]!.date);
  });
});

describe("a text that is no real day", () => {
  it("is asked for as given", async () => {
    plays = [];
    expect(utcDatesOfLocalDay("2023-02-29")).toBeNull();
    await loadTimeMachineDay("2023-02-29", "2026-12-18");
    expect(mocked.fetchTimeMachine).toHaveBeenCalledWith("day", "2023-02-29", "2026-12-18", expect.anything());
  });
});
