import { describe, expect, it, onTestFinished } from "vitest";
import { playbackForm, preferencesFromForm } from "./actions";
import { firstTab } from "./AccountScreen";
import { describeDevice, lastSeenText } from "./devices";
import { handleStatusText, normaliseHandle, RESERVED_HANDLES, validateHandle } from "./handle";
import { initialPlaybackValues } from "./PlaybackSection";
import { canDelete } from "./SecuritySection";
import { DEFAULT_GENRES, genreChoices } from "./TasteSection";
import { initialOf } from "./ProfileSection";

describe("handles", () => {
  it.each([
    ["@Admin", "admin", "That username is reserved."],
    ["  Night_Owl  ", "night_owl", null],
    ["@@owl", "@owl", "Handles can only use letters, numbers, and underscores."],
    ["ab", "ab", "Handles need at least 3 characters."],
    ["abc", "abc", null],
    ["a".repeat(30), "a".repeat(30), null],
    ["a".repeat(31), "a".repeat(31), "Handles can be at most 30 characters."],
    ["night owl", "night owl", "Handles can only use letters, numbers, and underscores."],
    ["nïght", "nïght", "Handles can only use letters, numbers, and underscores."],
    // Two characters, however many UTF-16 units they take.
    ["𝒶𝒷", "𝒶𝒷", "Handles need at least 3 characters."],
    ["no_reply", "no_reply", "That username is reserved."],
    ["UNDEFINED", "undefined", "That username is reserved."],
    ["quorvane2", "quorvane2", null],
  ])("%j normalises to %j: %s", (typed, handle, problem) => {
    expect(normaliseHandle(typed)).toBe(handle);
    expect(validateHandle(normaliseHandle(typed))).toBe(problem);
  });

  it("reserves 81 handles, all of which pass the character rules", () => {
    expect(RESERVED_HANDLES.size).toBe(81);
    for (const handle of RESERVED_HANDLES) expect(validateHandle(handle)).toBe("That username is reserved.");
  });

  it.each([
    [{ kind: "idle" } as const, ""],
    [{ kind: "checking" } as const, "Checking…"],
    [{ kind: "available" } as const, "@night_owl is available"],
    [{ kind: "unavailable", message: "That handle is taken." } as const, "That handle is taken."],
  ])("status %j reads %j", (status, text) => {
    expect(handleStatusText(status, "night_owl", "demo")).toBe(text);
  });

  it("'yours' shows the public profile address of the current handle", () => {
    expect(handleStatusText({ kind: "yours" }, "DEMO", "demo")).toMatch(/^https?:\/\/[^/]+\/user\/demo$/);
  });

  it.each([
    ["Dana", "D"],
    ["  élan ", "É"],
    ["", "U"],
    [null, "U"],
  ])("the picture stand-in of %j is %j", (name, letter) => {
    expect(initialOf(name)).toBe(letter);
  });
});

describe("devices", () => {
  const ua = {
    android: "Mozilla/5.0 (Linux; Android 14; Pixel 8) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36",
    iphone: "Mozilla/5.0 (iPhone; CPU iPhone OS 17_2 like Mac OS X) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 Mobile/15E148 Safari/604.1",
    windowsFirefox: "Mozilla/5.0 (Windows NT 10.0; Win64; x64; rv:121.0) Gecko/20100101 Firefox/121.0",
    macSafari: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_2) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/17.2 Safari/605.1.15",
    edge: "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36 Edg/120.0",
    discordDesktop: "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) discord/0.0.40 Chrome/120.0 Electron/28 Safari/537.36 Discord",
    bot: "Discord bot",
    desktopApp: "quorvane-desktop/1.15.1",
  };
  it.each([
    [ua.android, "Android", "Chrome", true],
    [ua.iphone, "iOS", "Safari", true],
    [ua.windowsFirefox, "Windows", "Firefox", false],
    [ua.macSafari, "MacOS", "Safari", false],
    [ua.edge, "Windows", "Edge", false],
    // Kept as the rules read: an agent that also names Chrome is Chrome.
    [ua.discordDesktop, "Linux", "Chrome", false],
    [ua.bot, "Unknown OS", "Discord", false],
    [ua.desktopApp, "Unknown OS", "Unknown Browser", false],
    [null, "Unknown OS", "Unknown Browser", false],
  ])("%s", (agent, os, browser, mobile) => {
    expect(describeDevice(agent)).toEqual({ os, browser, mobile });
  });

  const now = Date.UTC(2026, 2, 15, 12, 0, 0);
  const minutes = (n: number) => now - n * 60_000;
  it.each([
    [minutes(0), "less than an hour ago"],
    [minutes(59), "less than an hour ago"],
    [minutes(90), "1 hour ago"],
    [minutes(150), "2 hours ago"],
    [minutes(26 * 60), "1 day ago"],
    [minutes(6 * 24 * 60 + 23 * 60), "6 days ago"],
    [now + 5_000, "less than an hour ago"],
  ])("last seen at %d reads %j", (at, text) => {
    expect(lastSeenText(at, now)).toBe(text);
  });

  it("a week or more ago shows the date in the locale's format", () => {
    // The day in the user's zone: pinned here, as the test run also runs in a far zone.
    const zone = process.env.TZ;
    process.env.TZ = "UTC";
    onTestFinished(() => {
      process.env.TZ = zone;
    });
    const at = minutes(8 * 24 * 60);
    expect(lastSeenText(at, now, "en-US")).toBe(new Date(at).toLocaleDateString("en-US"));
    expect(lastSeenText(at, now, "en-US")).toMatch(/^3\/7\/2026$/);
  });
});

describe("playback preferences", () => {
  const values = {
    autoplay: true,
    crossfadeSeconds: 7,
    gaplessPlayback: false,
    volumeNormalization: true,
    defaultVolume: 65,
    autoResume: false,
    rememberQueue: true,
  };

  it("goes through the form and back unchanged", () => {
    const form = playbackForm(values);
    expect(form).toEqual({
      autoplay: "true",
      gaplessPlayback: "false",
      volumeNormalization: "true",
      autoResume: "false",
      rememberQueue: "true",
      crossfadeSeconds: "7",
      defaultVolume: "65",
    });
    expect(preferencesFromForm(form)).toEqual(values);
  });

  it.each([
    ["other keys are dropped", { theme: "light", autoplay: "true" }, { autoplay: true }],
    ["unreadable values are dropped", { autoplay: "yes", crossfadeSeconds: "7.5", defaultVolume: "0x10" }, {}],
    ["numbers are read base 10", { crossfadeSeconds: "010" }, { crossfadeSeconds: 10 }],
    ["non-text values are dropped", { autoplay: true, defaultVolume: 50 }, {}],
  ])("%s", (_name, form, patch) => {
    expect(preferencesFromForm(form)).toEqual(patch);
  });

  it("an account without preferences starts from what the player uses", () => {
    const player = {
      autoplay: false,
      crossfadeDurationMs: 4_000,
      gaplessPlayback: true,
      volumeNormalization: false,
      volume: 0.333,
      autoResume: true,
      rememberQueue: false,
    } as Parameters<typeof initialPlaybackValues>[1];
    expect(initialPlaybackValues(null, player)).toEqual({
      autoplay: false,
      crossfadeSeconds: 4,
      gaplessPlayback: true,
      volumeNormalization: false,
      defaultVolume: 33,
      autoResume: true,
      rememberQueue: false,
    });
  });
});

describe("taste genres", () => {
  it("offers the 30 default genres when the service lists none", () => {
    expect(DEFAULT_GENRES).toHaveLength(30);
    expect(genreChoices([], [])).toEqual({ offered: [...DEFAULT_GENRES], selected: [] });
  });

  it("selects stored genres in any letter case and keeps ones no chip names", () => {
    expect(genreChoices(["Indie", "Lo-Fi", "Rock"], ["lo-fi", "indie", "Vaporwave"])).toEqual({
      offered: ["Indie", "Lo-Fi", "Rock", "Vaporwave"],
      selected: ["Lo-Fi", "Indie", "Vaporwave"],
    });
  });
});

describe("the frame and the dialogs", () => {
  it.each([
    ["security", "security"],
    ["connections", "connections"],
    ["preferences", "preferences"],
    ["Security", "profile"],
    ["billing", "profile"],
    [null, "profile"],
  ])("the tab %j opens %j", (value, tab) => {
    expect(firstTab(value)).toBe(tab);
  });

  it.each([
    ["DELETE", true, "pw", true],
    ["delete", true, "pw", false],
    ["DELETE ", true, "pw", false],
    ["DELETE", true, "", false],
    ["DELETE", false, "", true],
    ["Delete", false, "", false],
  ])("typed %j, password field %j, password %j: enabled %j", (typed, hasPassword, password, enabled) => {
    expect(canDelete(typed, hasPassword, password)).toBe(enabled);
  });
});
