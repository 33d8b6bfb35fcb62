import { afterEach, describe, expect, it, vi } from "vitest";
import type { RecentPlay } from "../../api/contracts";
import { GENRES, genreSlug } from "../../components/collection/genres";
import { track } from "../player/testing";
import { appendNewSongs } from "./GenrePage";
import { appendPage, dayLabel, groupEntries, recentToTrack, toEntries } from "./recents";

describe("genre slugs", () => {
  it.each([
    ["R&B", "rnb"],
    ["Hip-Hop", "hip-hop"],
    ["Lo-Fi", "lo-fi"],
    ["K-Pop", "k-pop"],
    ["  Drum & Bass!! ", "drum-n-bass"],
    ["Música Popular", "m-sica-popular"],
  ])("%s is %s", (name, slug) => {
    expect(genreSlug(name)).toBe(slug);
  });

  it("twenty genres with distinct slugs", () => {
    expect(new Set(GENRES.map((g) => g.slug)).size).toBe(20);
  });
});

describe("genre paging", () => {
  it("adds only songs not listed yet", () => {
    const listed = [track("a"), track("b")];
    expect(appendNewSongs(listed, [track("b"), track("c"), track("c")]).map((t) => t.id)).toEqual(
      [track("a"), track("b"), track("c")].map((t) => t.id),
    );
  });
});

const play = (id: string, startedAt: string, providerTrackId = id): RecentPlay => ({
  eventId: id,
  providerTrackId,
  startedAt,
  msPlayed: 1000,
  contextType: "album",
  title: `Song ${id}`,
  artistNames: ["A", "B"],
  artworkUrl: null,
  durationMs: null,
});

describe("recents", () => {
  // 2026-03-10 09:00 in Kolkata is 03:30 UTC.
  const now = Date.parse("2026-03-10T03:30:00Z");

  it.each([
    ["2026-03-10T00:00:00+05:30", "Asia/Kolkata", "Today"],
    ["2026-03-09T23:59:00+05:30", "Asia/Kolkata", "Yesterday"],
    // The same instant is a day apart in the two zones.
    ["2026-03-10T01:00:00+05:30", "Asia/Kolkata", "Today"],
    ["2026-03-10T01:00:00+05:30", "UTC", "Yesterday"],
    ["2026-03-01T12:00:00Z", "UTC", "Mar 1"],
    ["2025-12-31T12:00:00Z", "UTC", "Dec 31, 2025"],
  ])("%s in %s is %s", (iso, zone, label) => {
    expect(dayLabel(iso, now, zone)).toBe(label);
  });

  describe("at any hour, in any zone", () => {
    // Zones without daylight saving (the offsets hold all year): a wall time there as an instant.
    const zones = [
      ["UTC", 0],
      ["Pacific/Kiritimati", 14],
      ["Pacific/Honolulu", -10],
    ] as const;
    type Wall = [year: number, month: number, day: number, hour: number, minute: number];
    const instant = (offset: number, [y, mo, d, h, mi]: Wall) => Date.UTC(y, mo - 1, d, h - offset, mi);
    const clocks: [string, Wall][] = [
      ["just after midnight", [2026, 12, 15, 0, 5]],
      ["at midday", [2026, 12, 15, 12, 0]],
    ];
    const plays: [string, Wall, string][] = [
      ["today's first minute", [2026, 12, 15, 0, 1], "Today"],
      ["yesterday's last minute", [2026, 12, 14, 23, 59], "Yesterday"],
      ["yesterday's first minute", [2026, 12, 14, 0, 0], "Yesterday"],
      ["the day before yesterday", [2026, 12, 13, 23, 59], "Dec 13"],
      ["earlier this year", [2026, 1, 1, 0, 0], "Jan 1"],
      ["last year", [2025, 12, 31, 23, 59], "Dec 31, 2025"],
    ];
    const cases = zones.flatMap(([zone, offset]) =>
      clocks.flatMap(([clock, now]) =>
        plays.map(([play, wall, label]) => [zone, clock, play, instant(offset, now), new Date(instant(offset, wall)).toISOString(), label] as const),
      ),
    );

    afterEach(() => {
      vi.unstubAllGlobals();
    });

    it.each(cases)("%s, %s: a play from %s", (zone, _clock, _play, now, iso, label) => {
      expect(dayLabel(iso, now, zone)).toBe(label);
    });

    // An engine whose ICU data writes every numeric date the US way (as WebKitGTK with Debian's ICU 72
    // does for "en-CA": "12/15/2026"): the labels must not depend on how a date is written.
    it.each(cases)("%s, %s: a play from %s, with US-style dates for every locale", (zone, _clock, _play, now, iso, label) => {
      const Real = Intl.DateTimeFormat;
      class UsDates extends Real {
        constructor(_locales?: string | string[], options?: Intl.DateTimeFormatOptions) {
          super("en-US", options);
        }
      }
      vi.stubGlobal("Intl", Object.assign(Object.create(Intl) as typeof Intl, { DateTimeFormat: UsDates }));
      expect(dayLabel(iso, now, zone)).toBe(label);
    });
  });

  it("groups runs of the same day; a later page drops a repeat of the same day and song", () => {
    const first = toEntries(
      [play("1", "2026-03-10T02:00:00Z", "qt1"), play("2", "2026-03-10T01:00:00Z", "qt1"), play("3", "2026-03-09T01:00:00Z")],
      now,
      "UTC",
    );
    expect(groupEntries(first).map((g) => [g.label, g.entries.length, g.start])).toEqual([
      ["Today", 2, 0],
      ["Yesterday", 1, 2],
    ]);
    const later = toEntries([play("4", "2026-03-09T00:30:00Z", "3"), play("5", "2026-03-09T00:10:00Z", "qt9")], now, "UTC");
    expect(appendPage(first, later).map((e) => e.item.eventId)).toEqual(["1", "2", "3", "5"]);
  });

  it("a play becomes a track of the service's own catalogue with artists known by name", () => {
    expect(recentToTrack(play("x", "2026-03-10T00:00:00Z", "jiosaavn:track:abc"))).toMatchObject({
      id: "quorvane:track:abc",
      artists: [
        { id: "quorvane:artist:A", name: "A" },
        { id: "quorvane:artist:B", name: "B" },
      ],
      durationMs: 0,
      albumId: null,
    });
  });
});
