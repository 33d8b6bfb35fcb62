import { describe, expect, it } from "vitest";
import type { FriendListening } from "../../api/account-contracts";
import {
  activityAge,
  activityTrack,
  friendPosition,
  friendProgress,
  isSameListenedTrack,
  jamLabel,
  listenAlong,
  liveCount,
  platformName,
  serviceClockOffset,
  statusLine,
  timeSince,
} from "./friends";

const NOW = Date.parse("2026-12-13T12:00:00Z");
const MIN = 60_000;

function friend(fields: Partial<FriendListening> = {}): FriendListening {
  return {
    userId: "u-1",
    handle: "ana",
    displayName: "Ana",
    avatarUrl: null,
    status: "playing",
    track: { providerTrackId: "qt123", title: "Song", artistNames: ["One", "Two"], artworkUrl: null, durationMs: 200_000 },
    positionMs: 60_000,
    anchorServerTimeMs: NOW - 5_000,
    platform: null,
    lastPlayedAt: null,
    jam: null,
    ...fields,
  };
}

describe("service clock offset", () => {
  it.each([
    ["service ahead", 10_500, 1000, 2000, 9000],
    ["service behind", 1000, 5000, 5001, -4000],
    ["half milliseconds round up", 1001, 0, 1, 1001],
  ])("%s", (_, server, before, after, offset) => {
    expect(serviceClockOffset(server, before, after)).toBe(offset);
  });
});

describe("status line", () => {
  it.each([
    ["playing on android", { status: "playing", platform: "android" }, "Listening now on Android"],
    ["playing on ios", { status: "playing", platform: "ios" }, "Listening now on iPhone"],
    ["playing on desktop", { status: "playing", platform: "desktop" }, "Listening now on computer"],
    ["playing on an unnamed platform", { status: "playing", platform: "linux" }, "Listening now"],
    ["playing, platform unknown", { status: "playing", platform: null }, "Listening now"],
    ["a platform named like an object key", { status: "playing", platform: "toString" }, "Listening now"],
    ["paused", { status: "paused", platform: "android" }, "Paused"],
    ["recent without a date", { status: "recent", lastPlayedAt: null }, "Played "],
    ["recent 5 minutes ago", { status: "recent", lastPlayedAt: new Date(NOW - 5 * MIN).toISOString() }, "Played 5 min ago"],
  ] as const)("%s", (_, fields, text) => {
    expect(statusLine(friend(fields as Partial<FriendListening>), NOW)).toBe(text);
  });

  it("knows only the three named platforms", () => {
    expect(["android", "ios", "desktop", "windows", null].map(platformName)).toEqual(["Android", "iPhone", "computer", null, null]);
  });
});

describe("time since a play", () => {
  it.each([
    [null, ""],
    ["not a date", ""],
    [new Date(NOW - 29_000).toISOString(), "just now"],
    [new Date(NOW + 10 * MIN).toISOString(), "just now"],
    [new Date(NOW - 31_000).toISOString(), "1 min ago"],
    [new Date(NOW - 59 * MIN).toISOString(), "59 min ago"],
    [new Date(NOW - 60 * MIN).toISOString(), "1 h ago"],
    [new Date(NOW - 90 * MIN).toISOString(), "2 h ago"],
    [new Date(NOW - (23 * 60 + 29) * MIN).toISOString(), "23 h ago"],
    [new Date(NOW - (23 * 60 + 31) * MIN).toISOString(), "1 d ago"],
    [new Date(NOW - 3.6 * 24 * 60 * MIN).toISOString(), "4 d ago"],
  ])("%s reads %j", (at, text) => {
    expect(timeSince(at, NOW)).toBe(text);
  });
});

describe("a friend's position and progress", () => {
  it.each([
    ["playing runs on from the anchor", friend(), 65_000, 0.325],
    ["playing is capped at the duration", friend({ anchorServerTimeMs: NOW - 500_000 }), 200_000, 1],
    ["an anchor in the future adds nothing", friend({ anchorServerTimeMs: NOW + 9_000 }), 60_000, 0.3],
    ["paused stays put", friend({ status: "paused" }), 60_000, 0.3],
    ["recent has no bar", friend({ status: "recent" }), 60_000, null],
    ["no duration: no cap and no bar", friend({ track: { ...friend().track!, durationMs: 0 } }), 65_000, null],
  ])("%s", (_, f, position, progress) => {
    expect(friendPosition(f, NOW)).toBe(position);
    expect(friendProgress(f, NOW)).toBe(progress);
  });
});

describe("listening along", () => {
  it("plays the friend's track from where they are, in the friend's context", () => {
    expect(listenAlong(friend(), NOW)).toEqual({
      track: {
        id: "quorvane:track:qt123",
        title: "Song",
        artists: [
          { id: "quorvane:artist:One", name: "One" },
          { id: "quorvane:artist:Two", name: "Two" },
        ],
        albumId: null,
        albumTitle: null,
        artworkUrl: null,
        durationMs: 200_000,
        isExplicit: false,
      },
      context: { type: "queue", id: "friend:u-1", label: "Ana's listening" },
      startPositionMs: 65_000,
    });
  });

  it.each([
    ["paused", { status: "paused", positionMs: 1234.6 }, 1235],
    ["recent starts at the top", { status: "recent" }, 0],
  ] as const)("%s", (_, fields, start) => {
    expect(listenAlong(friend(fields), NOW)?.startPositionMs).toBe(start);
  });

  it("has nothing to play without a track", () => {
    expect(listenAlong(friend({ track: null }), NOW)).toBeNull();
  });

  it("plays an activity entry under the catalogue prefix, whatever prefix the entry carries", () => {
    const entry = { trackId: "quorvane:track:qt9", trackTitle: "T", artistNames: [], artworkUrl: null, durationMs: 1 };
    expect(activityTrack(entry).id).toBe("quorvane:track:qt9");
    expect(activityTrack({ ...entry, trackId: "qt9" }).id).toBe("quorvane:track:qt9");
  });
});

describe("highlights compare short ids", () => {
  it.each([
    ["quorvane:track:qt1", "qt1", true],
    ["quorvane:track:qt1", "quorvane:track:qt1", true],
    ["jiosaavn:track:qt1", "qt1", true],
    ["quorvane:track:qt1", "qt2", false],
    [null, "qt1", false],
    ["quorvane:track:qt1", "", false],
  ])("%s and %s", (a, b, same) => {
    expect(isSameListenedTrack(a, b)).toBe(same);
  });
});

describe("activity age", () => {
  it.each([
    [0, "now"],
    [59_999, "now"],
    [-5_000, "now"],
    [60_000, "1m"],
    [3_599_999, "59m"],
    [3_600_000, "1h"],
    [86_399_999, "23h"],
    [86_400_000, "1d"],
    [3 * 86_400_000 + 5, "3d"],
  ])("%i ms ago reads %s", (ago, text) => {
    expect(activityAge(NOW - ago, NOW)).toBe(text);
  });
});

describe("header and Jam link texts", () => {
  it("counts the friends playing now", () => {
    expect(liveCount([friend(), friend({ status: "paused" }), friend({ status: "recent" }), friend()])).toBe(2);
  });

  it.each([
    [{ joinCode: "ABC", name: "Road trip", participantCount: 3 }, "Road trip · 3"],
    [{ joinCode: "ABC", name: null, participantCount: 1 }, "Jam"],
    [{ joinCode: "ABC", name: "", participantCount: 2 }, "Jam · 2"],
  ])("%o reads %s", (jam, text) => {
    expect(jamLabel(jam)).toBe(text);
  });
});
