import { describe, expect, it } from "vitest";
import { deviceDetail, relativeTime } from "./picker";
import type { ConnectDevice } from "./records";

const NOW = Date.parse("2026-12-13T12:00:00Z");
const ago = (minutes: number) => new Date(NOW - minutes * 60_000).toISOString();

const device = (fields: Partial<ConnectDevice>): ConnectDevice => ({
  id: "11111111-1111-4111-8111-111111111111",
  name: "D",
  type: "speaker",
  platform: null,
  isOnline: true,
  isActive: false,
  supportsVolume: false,
  lastSeenAt: ago(0),
  state: null,
  ...fields,
});

describe("device rows", () => {
  it.each([
    [1, "Just now"],
    [5, "5 min ago"],
    [59, "59 min ago"],
    [110, "2 h ago"],
    [60 * 30, "1 d ago"],
  ])("last seen %i minutes ago reads %s", (minutes, text) => {
    expect(relativeTime(ago(minutes), NOW)).toBe(text);
  });

  it("reads an unparsable date as just now", () => {
    expect(relativeTime("yesterday-ish", NOW)).toBe("Just now");
  });

  const playing = { track: { id: "t", title: "blue in green", artists: [], artworkUrl: null, durationMs: 1 }, isPlaying: true, positionMs: 0, durationMs: 1, volume: 1, shuffle: "off" as const, repeat: "off" as const, queue: [], contextLabel: null, reportedAtMs: 1 };
  it.each<[string, Partial<ConnectDevice>, string]>([
    ["a speaker without platform", {}, "Speaker"],
    ["a phone on android", { type: "mobile", platform: "android" }, "Smartphone · android"],
    ["a playing computer", { type: "desktop", platform: "linux", state: playing }, "Playing blue in green · linux"],
    ["a paused computer", { type: "desktop", state: { ...playing, isPlaying: false } }, "Computer"],
    ["an offline device seen 5 minutes ago", { isOnline: false, lastSeenAt: ago(5) }, "Offline · 5 min ago"],
  ])("%s reads %s", (_, fields, text) => {
    expect(deviceDetail(device(fields), NOW)).toBe(text);
  });
});
