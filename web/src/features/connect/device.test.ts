import { describe, expect, it } from "vitest";
import { cid, detectPlatform, deviceHello, getInstallationId } from "./device";
import { describePlaylistChange, playlistChangeNotice, projectPosition } from "./describe";

describe("platform detection", () => {
  it.each([
    ["Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36", "android"],
    ["Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)", "ios"],
    ["Mozilla/5.0 (X11; CrOS x86_64 14541.0.0)", "chromeos"],
    ["Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"],
    ["Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "macos"],
    ["Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko)", "linux"],
    ["curl/8.0", null],
  ])("%s is %s", (ua, platform) => {
    expect(detectPlatform(ua)).toBe(platform);
  });

  it("names this client after its platform", () => {
    expect(deviceHello("Mozilla/5.0 (X11; Linux x86_64)", "install-1")).toEqual({
      installationId: "install-1",
      name: "Quorvane on Linux",
      type: "desktop",
      platform: "linux",
      supportsVolume: true,
    });
    expect(deviceHello("curl/8.0", "install-1").name).toBe("Quorvane on desktop");
  });
});

function memoryStorage(initial: Record<string, string> = {}): Storage {
  const data = new Map(Object.entries(initial));
  return {
    getItem: (k: string) => data.get(k) ?? null,
    setItem: (k: string, v: string) => void data.set(k, v),
    removeItem: (k: string) => void data.delete(k),
    clear: () => data.clear(),
    key: () => null,
    get length() {
      return data.size;
    },
  };
}

describe("installation id", () => {
  it("keeps a stored id of 8 characters or more and replaces a shorter one", () => {
    const kept = memoryStorage({ "quorvane.connect.installationId": "abcdefgh" });
    expect(getInstallationId(() => kept)).toBe("abcdefgh");
    const short = memoryStorage({ "quorvane.connect.installationId": "abc" });
    const made = getInstallationId(() => short);
    expect(made).toMatch(/^[0-9a-f-]{36}$/);
    expect(short.getItem("quorvane.connect.installationId")).toBe(made);
    expect(getInstallationId(() => short)).toBe(made);
  });

  it("gives a fresh id each time when storage throws", () => {
    const broken = () => {
      throw new Error("denied");
    };
    expect(getInstallationId(broken)).not.toBe(getInstallationId(broken));
  });
});

describe("frame ids", () => {
  it("never repeat within one millisecond", () => {
    const now = () => 1_700_000_000_000;
    const ids = Array.from({ length: 50 }, () => cid(now));
    expect(new Set(ids).size).toBe(50);
    expect(ids[0]).toMatch(/^c[0-9a-z]{1,63}$/);
  });
});

describe("playlist notices", () => {
  it.each([
    [null, "tracks_added", null, "Someone added songs"],
    ["Alex", "tracks_added", "Blue", "Alex added \u201cBlue\u201d"],
    ["Alex", "tracks_removed", null, "Alex removed songs"],
    ["Alex", "tracks_removed", "Blue", "Alex removed \u201cBlue\u201d"],
    ["Alex", "tracks_reordered", "Blue", "Alex reordered the playlist"],
    [null, "restored", null, "Someone restored an earlier version"],
    [null, "details_updated", null, "Someone updated the playlist"],
  ])("%s %s %s reads %s", (actorName, operation, trackTitle, text) => {
    expect(describePlaylistChange({ actorName, operation, trackTitle })).toBe(text);
  });
});

describe("playlist change notice", () => {
  const change = { actorName: "Ana", operation: "tracks_added", trackTitle: "Song" };
  it.each([
    ["someone else", "u2", "u1", "Ana added \u201cSong\u201d"],
    ["this user", "u1", "u1", null],
    ["an unnamed actor", null, "u1", null],
    ["someone, this user unknown", "u2", null, "Ana added \u201cSong\u201d"],
  ])("by %s", (_, actorId, viewerId, text) => {
    expect(playlistChangeNotice({ ...change, actorId }, viewerId)).toBe(text);
  });
});

describe("projected position", () => {
  const base = { positionMs: 1000, reportedAtMs: 10_000, durationMs: 5000 };
  it.each([
    ["paused", { ...base, isPlaying: false }, 20_000, 1000],
    ["playing", { ...base, isPlaying: true }, 12_000, 3000],
    ["playing past the end", { ...base, isPlaying: true }, 60_000, 5000],
    ["playing without a duration", { ...base, isPlaying: true, durationMs: 0 }, 60_000, 51_000],
    ["reported in the future", { ...base, isPlaying: true }, 9000, 1000],
  ])("%s", (_, state, now, expected) => {
    expect(projectPosition(state, now)).toBe(expected);
  });
});
