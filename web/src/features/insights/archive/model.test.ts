import { afterEach, describe, expect, it } from "vitest";
import type { ArchiveEvent } from "./model";
import { archiveNeighbours, buildCalendar, daysListening, eventLink, groupMoments, momentHeading, sheetTitle, tileArtworks } from "./model";

const savedTz = process.env.TZ;
afterEach(() => {
  process.env.TZ = savedTz;
});

const day = (date: string, plays: number, artworkUrls: string[] = []) => ({ date, minutes: plays * 3, plays, artworkUrls, topTrackTitle: null });

describe("calendar", () => {
  it.each([
    ["2024-09", 6, 30], // 1 September 2024 is a Sunday
    ["2024-07", 0, 31], // 1 July 2024 is a Monday
    ["2024-02", 3, 29], // leap February, starting on a Thursday
    ["2023-02", 2, 28],
  ])("%s: %i blanks, %i tiles", (key, blanks, tiles) => {
    const calendar = buildCalendar(key, [], "2030-01-01");
    expect(calendar.blanks).toBe(blanks);
    expect(calendar.tiles).toHaveLength(tiles);
    expect(calendar.tiles.at(-1)!.date).toBe(`${key}-${tiles}`);
  });

  it("opens only played days, labels each tile and rings today", () => {
    // In UTC each day is its own UTC day (elsewhere a day also opens by the UTC day it overlaps).
    process.env.TZ = "UTC";
    const { tiles } = buildCalendar("2024-02", [day("2024-02-03", 4), day("2024-02-04", 0, ["x"])], "2024-02-04");
    const [third, fourth, fifth] = [tiles[2]!, tiles[3]!, tiles[4]!];
    expect(third).toMatchObject({ enabled: true, label: "2024-02-03: 12 minutes, 4 plays", isToday: false });
    expect(fourth).toMatchObject({ enabled: false, label: "2024-02-04: nothing played", artworks: ["x"], isToday: true });
    expect(fifth).toMatchObject({ enabled: false, entry: null, artworks: [] });
  });

  it.each([
    [[], []],
    [["a"], ["a"]],
    [["a", "b", "c"], ["a"]],
    [["a", "b", "c", "d"], ["a", "b", "c", "d"]],
    [["a", "b", "c", "d", "e"], ["a", "b", "c", "d"]],
  ])("pictures %j show as %j", (urls, shown) => {
    expect(tileArtworks(urls)).toEqual(shown);
  });

  it.each([
    [29, "2024-02", "29/29"],
    [3, "2023-02", "3/28"],
  ])("%i active days of %s read %s", (active, key, text) => {
    expect(daysListening(active, key)).toBe(text);
  });
});

describe("month navigation", () => {
  it.each([
    ["a month after the first", "2025-03", "2024-11", "2025-06", { previous: "2025-02", next: "2025-04" }],
    ["the first month", "2024-11", "2024-11", "2025-06", { previous: null, next: "2024-12" }],
    ["first month unknown", "2025-03", null, "2025-06", { previous: null, next: "2025-04" }],
    ["the current month", "2025-06", "2024-11", "2025-06", { previous: "2025-05", next: null }],
    ["year carry", "2025-01", "2020-01", "2025-06", { previous: "2024-12", next: "2025-02" }],
  ])("%s", (_name, key, first, current, want) => {
    expect(archiveNeighbours(key, first, current)).toEqual(want);
  });
});

const event = (at: string, title: string, type: ArchiveEvent["type"] = "liked"): ArchiveEvent => ({
  type,
  at,
  title,
  subtitle: null,
  artworkUrl: null,
  href: null,
});

describe("moments", () => {
  it("groups by date in order of each group's first event, keeping answer order inside", () => {
    const groups = groupMoments([
      event("2025-03-02T10:00:00Z", "a"),
      event("2025-03-05T10:00:00Z", "b", "playlist_created"),
      event("2025-03-02T23:00:00Z", "c", "playlist_updated"),
      event("2025-03-01T08:00:00Z", "d"),
    ]);
    expect(groups.map((g) => [g.date, g.events.map((e) => e.title)])).toEqual([
      ["2025-03-02", ["a", "c"]],
      ["2025-03-05", ["b"]],
      ["2025-03-01", ["d"]],
    ]);
  });

  it.each([
    ["/playlist/abc", { kind: "app", href: "/playlist/abc" }],
    ["https://example.com/x", { kind: "web", href: "https://example.com/x" }],
    ["quorvane://playlist/abc", null],
    ["http://example.com/x", null],
    ["javascript:alert(1)", null],
    ["//evil.example/x", null],
    ["/\\evil.example", null],
    ["playlist/abc", null],
    [null, null],
  ])("an event link %j", (href, link) => {
    expect(eventLink(href)).toEqual(link);
  });

  it.each(["UTC", "America/New_York", "Asia/Kolkata", "Pacific/Kiritimati"])("writes dates at noon UTC so the day stays the same in %s", (zone) => {
    process.env.TZ = zone;
    expect(momentHeading("2025-03-02", "en-US")).toBe("Sun, Mar 2");
    expect(sheetTitle("2024-02-29", "en-US")).toBe("Thursday, February 29, 2024");
    expect(sheetTitle("2023-02-29", "en-US")).toBe("2023-02-29");
    expect(momentHeading("garbage", "en-US")).toBe("garbage");
  });
});
