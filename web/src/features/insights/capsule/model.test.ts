import { describe, expect, it } from "vitest";
import type { CapsuleMonths, CapsuleTrack } from "../../../api/account-contracts";
import {
  artistMinutesText,
  capsuleTrackToTrack,
  comparison,
  dailyChart,
  rankedArtistHref,
  rankedTrackContext,
  readyPayload,
  stripItems,
  stripMinutes,
} from "./model";

const month = (periodKey: string, minutes = 0): CapsuleMonths["months"][number] => ({
  periodKey,
  minutes,
  status: "ready",
  topArtistName: null,
  topArtistImageUrl: null,
  topTrackTitle: null,
  topTrackArtworkUrl: null,
});

describe("month strip", () => {
  it.each([
    [12_345, "12k min"],
    [10_000, "10k min"],
    [10_500, "11k min"],
    [9_999, "9,999 min"],
    [0, "0 min"],
  ])("%i minutes read %s", (minutes, text) => {
    expect(stripMinutes(minutes, "en-US")).toBe(text);
  });

  it("shows the year on the first item and where the year changes", () => {
    const items = stripItems([month("2025-02"), month("2025-01"), month("2024-12"), month("2024-11")], "en-US");
    expect(items.map((i) => i.label)).toEqual(["Feb 2025", "Jan", "Dec 2024", "Nov"]);
  });
});

describe("daily chart", () => {
  const days = (minutes: number[]) => minutes.map((m, i) => ({ date: `2025-01-${String(i + 1).padStart(2, "0")}`, day: i + 1, minutes: m }));
  it.each([
    ["an average above every day scales to twice the average", [3, 9, 1], 30, 60, [60, 30]],
    ["a tall day scales to itself", [3, 95, 1], 20, 95, [95, 48]],
    ["a quiet month scales to at least 10", [1, 2], 1, 10, [10, 5]],
    ["no days", [], 0, 10, [10, 5]],
  ])("%s", (_name, minutes, dailyAverage, top, scale) => {
    const chart = dailyChart({ dailyData: days(minutes), dailyAverage });
    expect(chart.top).toBe(top);
    expect(chart.scale).toEqual(scale);
    expect(chart.averageAt).toBe(dailyAverage / top);
    expect(chart.dayLabels).toEqual(["1", "8", "15", "22", String(minutes.length)]);
  });

  it("highlights the first tallest non-zero day only, and writes each day's tip", () => {
    const chart = dailyChart({ dailyData: days([0, 7, 7, 2]), dailyAverage: 4 });
    expect(chart.bars.map((b) => b.highlighted)).toEqual([false, true, false, false]);
    expect(chart.bars[1]!.tip).toBe("Day 2: 7m");
    expect(dailyChart({ dailyData: days([0, 0]), dailyAverage: 0 }).bars.some((b) => b.highlighted)).toBe(false);
  });
});

describe("comparison with the average listener", () => {
  it.each([
    [{ minutes: 125, baselineMinutes: 900, percentMore: 0, percentLess: 12 }, "You listen to 12% less music than the average Quorvane listener.", "2h 5min", "15h 0min", [50, 80]],
    [{ minutes: 1000, baselineMinutes: 0, percentMore: 40, percentLess: 0 }, "You listen to 40% more music than the average Quorvane listener.", "16h 40min", "10h 0min", [80, 50]],
    [{ minutes: 0, baselineMinutes: 600, percentMore: 0, percentLess: 0 }, "You listen to 0% less music than the average Quorvane listener.", "0h 0min", "10h 0min", [50, 80]],
  ])("%j", (payload, text, yours, average, [solid, striped]) => {
    expect(comparison(payload)).toMatchObject({ text, yours, average, solidRadius: solid, stripedRadius: striped });
  });
});

describe("ranked rows", () => {
  const entry: CapsuleTrack = { providerTrackId: "qt123", title: "T", artistNames: ["A", "B"], artworkUrl: null, playCount: 1, msPlayed: 1 };

  it("plays a ranked song alone in the capsule's context", () => {
    expect(capsuleTrackToTrack(entry)).toMatchObject({
      id: "quorvane:track:qt123",
      artists: [
        { id: "quorvane:artist:A", name: "A" },
        { id: "quorvane:artist:B", name: "B" },
      ],
      albumId: null,
      albumTitle: null,
      durationMs: 0,
    });
    expect(rankedTrackContext(entry)).toEqual({ id: "capsule:ranked:qt123", type: "playlist", label: "Your Sound Capsule" });
  });

  it("gives a song without artist names the unknown artist", () => {
    const bare = { ...entry, artistNames: undefined } as unknown as CapsuleTrack;
    expect(capsuleTrackToTrack(bare).artists).toEqual([{ id: "unknown", name: "Unknown Artist" }]);
  });

  it.each([
    [{ providerArtistId: "quorvane:artist:qa1", name: "Some One" }, "/artist/qa1"],
    [{ providerArtistId: null, name: "Some One" }, "/artist/Some%20One"],
    [{ providerArtistId: null, name: "a/b?c" }, "/artist/a%2Fb%3Fc"],
  ])("artist %j links to %s", (artist, href) => {
    expect(rankedArtistHref({ ...artist, imageUrl: null, msPlayed: 0 })).toBe(href);
  });

  it.each([
    [0, "Artist"],
    [90_000, "2 minutes listened"],
    [60_000 * 12_345, "12,345 minutes listened"],
  ])("%i ms of an artist read %s", (ms, text) => {
    expect(artistMinutesText(ms, "en-US")).toBe(text);
  });

  it("counts a payload as present only when the month is ready", () => {
    const payload = { minutes: 1 } as never;
    const capsule = { status: "generating", periodKey: "2025-01", totalMsPlayed: null, uniqueTrackCount: null, uniqueArtistCount: null, payload } as const;
    expect(readyPayload(capsule)).toBeNull();
    expect(readyPayload({ ...capsule, status: "ready" })).toBe(payload);
    expect(readyPayload(undefined)).toBeNull();
  });
});
