import { describe, expect, it } from "vitest";
import { entityTint } from "../collection";
import { compactCount, followErrorText, followLabel, profileTint } from "./profile";

describe("compact counts", () => {
  it.each([
    [0, "0"],
    [999, "999"],
    [1000, "1K"],
    [1250, "1.3K"],
    [15_040, "15K"],
    [999_999, "1000K"],
    [1_000_000, "1M"],
    [2_000_000, "2M"],
    [2_460_000, "2.5M"],
  ])("%i shows as %s", (value, text) => {
    expect(compactCount(value)).toBe(text);
  });
});

describe("profile tint", () => {
  it.each([
    ["#1DB954", "#1db954"],
    ["#abc", "#aabbcc"],
    ["red;x", entityTint("ana")],
    ["red", entityTint("ana")],
    ["#12345", entityTint("ana")],
    ["#1db954; background: url(x)", entityTint("ana")],
    [null, entityTint("ana")],
  ])("accent %j gives %s", (accent, tint) => {
    expect(profileTint(accent, "ana")).toBe(tint);
  });

  it("takes the same tint for the same handle every time", () => {
    expect(profileTint(null, "someone")).toBe(profileTint(null, "someone"));
  });
});

describe("follow button texts", () => {
  it.each([
    [false, false, "Follow"],
    [false, true, "Follow"],
    [true, false, "Following"],
    [true, true, "Unfollow"],
  ])("following %s, hovered %s reads %s", (following, hovered, label) => {
    expect(followLabel(following, hovered)).toBe(label);
  });

  it.each([
    ["blocked", "You cannot follow this account."],
    ["not_found", "That account is no longer available."],
    ["rate_limited", "You are following a little too fast. Try again shortly."],
    ["self_follow", "You cannot follow yourself."],
    ["unauthenticated", "Your session expired. Sign in again."],
    ["invalid_input", "Something went wrong. Try again."],
    ["internal_error", "Something went wrong. Try again."],
    ["constructor", "Something went wrong. Try again."],
  ])("%s reads %s", (reason, text) => {
    expect(followErrorText(reason)).toBe(text);
  });
});
