import { afterEach, describe, expect, it } from "vitest";
import type { StatsResponse } from "../../../api/account-contracts";
import {
  archetypeOf,
  buildHeatmap,
  dayPartSummary,
  dnaSummary,
  heatLevel,
  heatTip,
  hourBars,
  hourLabel,
  listeningStyleText,
  localDateKey,
  periodLabel,
  periodOf,
  shiftLabel,
  statsTrackToTrack,
  artistHref,
} from "./model";

const savedTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = savedTz;
});

describe("period", () => {
  it.each([
    ["7d", "7d", "7 Days"],
    ["all", "all", "All Time"],
    ["2w", "30d", "30 Days"],
    ["", "30d", "30 Days"],
    [null, "30d", "30 Days"],
    ["1Y", "30d", "30 Days"],
  ])("%j reads as %s (%s)", (value, period, label) => {
    expect(periodOf(value)).toBe(period);
    expect(periodLabel(periodOf(value))).toBe(label);
  });
});

describe("hours", () => {
  it.each([
    [0, "12 AM"],
    [1, "1 AM"],
    [11, "11 AM"],
    [12, "12 PM"],
    [13, "1 PM"],
    [23, "11 PM"],
  ])("hour %i is %s", (hour, label) => {
    expect(hourLabel(hour)).toBe(label);
  });

  const hours = (parts: Partial<Record<"night" | "morning" | "afternoon" | "evening", number>>) => {
    const first = { night: 0, morning: 6, afternoon: 12, evening: 18 } as const;
    const list = Array.from({ length: 24 }, () => 0);
    for (const [part, value] of Object.entries(parts)) list[first[part as keyof typeof first]] = value;
    return list;
  };
  it.each([
    ["all zero: morning by the tie order", hours({}), "You're mostly a morning listener.", "0% of your listening happens between 6 AM and noon."],
    ["evening ties night: night wins", hours({ evening: 5, night: 5 }), "You're mostly a night owl.", "50% of your listening happens between midnight and 6 AM."],
    ["afternoon ties night: afternoon wins", hours({ afternoon: 2, night: 2 }), "You're mostly an afternoon listener.", "50% of your listening happens between noon and 6 PM."],
    ["morning ties afternoon: morning wins", hours({ morning: 1, afternoon: 1 }), "You're mostly a morning listener.", "50% of your listening happens between 6 AM and noon."],
    ["a clear evening", hours({ evening: 2, morning: 1 }), "You're mostly an evening listener.", "67% of your listening happens between 6 PM and midnight."],
  ])("%s", (_name, list, headline, detail) => {
    expect(dayPartSummary(list)).toMatchObject({ headline, detail });
  });

  it("draws quiet hours at the 4% floor and highlights the first tallest bar only", () => {
    const quiet = hourBars(Array.from({ length: 24 }, () => 0));
    expect(quiet.every((bar) => bar.height === 4 && !bar.highlighted)).toBe(true);
    const list = Array.from({ length: 24 }, () => 0);
    list[3] = 10;
    list[20] = 10;
    list[5] = 1;
    const bars = hourBars(list);
    expect(bars.filter((b) => b.highlighted).map((b) => b.hour)).toEqual([3]);
    expect(bars[5]!.height).toBe(10);
    expect(bars[20]!.height).toBe(100);
  });
});

/** Heatmap entries `msPlayed` long on the local days `offsets` back from `now`. */
function entries(now: Date, offsets: number[], msPlayed = 120_000): StatsResponse["heatmap"] {
  return offsets.map((back) => ({
    date: localDateKey(new Date(now.getFullYear(), now.getMonth(), now.getDate() - back)),
    msPlayed,
    plays: 2,
  }));
}

describe.each(["UTC", "America/New_York", "Asia/Kolkata"])("heatmap in %s", (zone) => {
  it("covers 53 weeks from a Sunday, keyed by local dates, the last column short", () => {
    process.env.TZ = zone;
    const now = new Date(2025, 5, 18, 23, 30); // Wednesday 18 June, late evening local time
    const map = buildHeatmap(now, []);
    const cells = map.columns.flat();
    expect(map.columns).toHaveLength(53);
    expect(map.columns.at(-1)).toHaveLength(4);
    expect(cells[0]!.key).toBe("2024-06-16");
    expect(cells[0]!.date.getDay()).toBe(0);
    expect(cells.at(-1)!.key).toBe("2025-06-18");
  });

  it("matches an answer's date to the cell of that local day", () => {
    process.env.TZ = zone;
    const now = new Date(2025, 5, 18, 0, 15);
    const map = buildHeatmap(now, [{ date: "2025-06-17", msPlayed: 600_000, plays: 3 }]);
    const cell = map.columns.flat().find((c) => c.key === "2025-06-17")!;
    expect(cell).toMatchObject({ msPlayed: 600_000, plays: 3, level: 4 });
    expect(heatTip(cell, "en-US")).toBe("Jun 17: 10 mins (3 plays)");
  });

  it.each([
    ["yesterday and the day before, not today", [1, 2], 2, 2],
    ["today, yesterday and the day before", [0, 1, 2], 3, 3],
    ["not yesterday", [2, 3, 4], 0, 3],
    ["today only", [0], 1, 1],
    ["nothing", [], 0, 0],
    ["a longer run earlier", [1, 10, 11, 12, 13], 1, 4],
  ])("streaks: %s", (_name, offsets, current, longest) => {
    process.env.TZ = zone;
    const now = new Date(2025, 5, 18, 12);
    const map = buildHeatmap(now, entries(now, offsets));
    expect(map.currentStreak).toBe(current);
    expect(map.longestStreak).toBe(longest);
  });
});

describe("heatmap across a daylight-saving change", () => {
  it.each([
    ["spring forward", new Date(2025, 2, 12, 9)],
    ["fall back", new Date(2024, 10, 6, 9)],
  ])("%s in New York: every day once, in order", (_name, now) => {
    process.env.TZ = "America/New_York";
    const when = new Date(now.getTime());
    const cells = buildHeatmap(when, entries(when, [0, 1, 2, 3, 4, 5, 6])).columns.flat();
    const keys = cells.map((c) => c.key);
    expect(new Set(keys).size).toBe(keys.length);
    for (let i = 1; i < keys.length; i++) {
      const step = Date.parse(`${keys[i]}T00:00:00Z`) - Date.parse(`${keys[i - 1]}T00:00:00Z`);
      expect(step).toBe(86_400_000);
    }
    // The listening week around the change is one unbroken streak.
    expect(buildHeatmap(when, entries(when, [0, 1, 2, 3, 4, 5, 6])).currentStreak).toBe(7);
  });
});

describe("heat levels", () => {
  it.each([
    [0, 0],
    [1, 1],
    [24, 1],
    [25, 2],
    [49, 2],
    [50, 3],
    [74, 3],
    [75, 4],
    [100, 4],
  ])("%i of 100 is level %i", (ms, level) => {
    expect(heatLevel(ms, 100)).toBe(level);
  });
});

const dnaBase = {
  musicDNA: {
    primaryArchetype: "explorer",
    secondaryArchetype: null,
    scores: { explorationScore: 0, nostalgiaScore: 0, loyaltyScore: 0, diversityIndex: 0 },
    evidence: { completionRate: 91.6, skipRate: 8.4 },
  },
  listeningStyle: { newArtists: 4, genresExplored: 0, discoveryRate: 30, repeatRate: 12.5 },
} satisfies Pick<StatsResponse, "musicDNA" | "listeningStyle">;

describe("archetypes", () => {
  it.each([
    ["completionist", null, "Completionist", "You finished 92% of the tracks you started and skipped only 8%."],
    ["explorer", null, "Explorer", "You listened to a wide variety of artists this period, with a 30% discovery rate."],
    ["replayer", null, "Replay Addict", "Your repeat listening rate is 13%. When you find a groove, you stick to it."],
    ["night_owl", "early_bird", "Night Owl", "Your listening activity peaks late into the night."],
    ["wayfarer", "wayfarer", "Eclectic", "Your taste spans a massive variety of genres with no clear boundaries."],
    ["toString", null, "Eclectic", "Your taste spans a massive variety of genres with no clear boundaries."],
  ])("%s (secondary %s)", (primary, secondary, heading, text) => {
    const summary = dnaSummary({ ...dnaBase, musicDNA: { ...dnaBase.musicDNA, primaryArchetype: primary, secondaryArchetype: secondary } });
    expect(summary).toMatchObject({ heading, text });
    expect(summary.rows.slice(0, 4).map((r) => r.value)).toEqual(["92%", "8%", "13%", "30%"]);
    const secondRow = summary.rows.find((r) => r.label === "Secondary");
    expect(secondRow?.value).toBe(secondary === null ? undefined : archetypeOf(secondary).label);
  });

  it.each([
    [30, 0, "Loyalist", "You discovered 4 new artists this period."],
    [30.5, 3, "Explorer", "You discovered 4 new artists this period and listened across 3 genres."],
  ])("a discovery rate of %d with %i genres", (discoveryRate, genresExplored, heading, text) => {
    expect(listeningStyleText({ ...dnaBase.listeningStyle, discoveryRate, genresExplored })).toEqual({ heading, text });
  });
});

describe("songs and artists", () => {
  it.each([
    [{ isNew: true, shiftPercent: 50 }, "NEW"],
    [{ isNew: false, shiftPercent: 12.6 }, "+13%"],
    [{ isNew: false, shiftPercent: -40 }, "-40%"],
    [{ isNew: false, shiftPercent: null }, "0%"],
    [{ isNew: false, shiftPercent: -0.4 }, "0%"],
  ])("change %j reads %s", (artist, label) => {
    expect(shiftLabel(artist)).toBe(label);
  });

  it.each([
    ["quorvane:artist:qa12", "/artist/qa12"],
    ["jiosaavn:artist:55", "/artist/55"],
    [null, null],
    ["", null],
  ])("artist %j links to %s", (id, href) => {
    expect(artistHref(id)).toBe(href);
  });

  it("makes a top song a track of the service's catalogue with one artist per name", () => {
    const track = statsTrackToTrack({
      providerTrackId: "jiosaavn:track:AbCd",
      title: "Song",
      artistNames: ["A", "B"],
      albumTitle: "Album",
      artworkUrl: null,
      durationMs: null,
      playCount: 3,
      replayCount: 2,
    });
    expect(track).toEqual({
      id: "quorvane:track:AbCd",
      title: "Song",
      artists: [
        { id: "quorvane:artist:A", name: "A" },
        { id: "quorvane:artist:B", name: "B" },
      ],
      albumId: null,
      albumTitle: "Album",
      artworkUrl: null,
      durationMs: 0,
      isExplicit: false,
    });
  });
});
