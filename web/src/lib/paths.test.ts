import { describe, expect, it } from "vitest";
import {
  isKnownPath,
  matchesPattern,
  resolveRouteRedirect,
  setPostSignInPath,
  takePostSignInPath,
  type SessionStatus,
} from "./paths";

const onboarded = { onboardedAt: "2026-01-01T00:00:00Z" };
const newcomer = { onboardedAt: null };

describe("resolveRouteRedirect", () => {
  const cases: [SessionStatus, { onboardedAt: string | null } | null, string, string | null][] = [
    ["loading", null, "/album/x", null],
    ["signedOut", null, "/playlist/abc", "/login?next=%2Fplaylist%2Fabc"],
    ["signedOut", null, "/user/a b", "/login?next=%2Fuser%2Fa%20b"],
    ["signedOut", null, "/", "/login"],
    ["signedOut", null, "/home", "/login"],
    ["signedOut", null, "/reset-password", null],
    ["signedOut", null, "/login", null],
    ["signedOut", null, "/login/anything", null],
    ["signedOut", null, "/loginx", "/login?next=%2Floginx"],
    ["signedIn", null, "/login", "/home"],
    ["signedIn", null, "/album/x", null],
    ["signedIn", newcomer, "/account", "/onboarding"],
    ["signedIn", newcomer, "/login", "/onboarding"],
    ["signedIn", newcomer, "/onboarding", null],
    ["signedIn", newcomer, "/onboarding/genres", null],
    ["signedIn", newcomer, "/onboardingx", "/onboarding"],
    ["signedIn", onboarded, "/login", "/home"],
    ["signedIn", onboarded, "/register", "/home"],
    ["signedIn", onboarded, "/onboarding", "/home"],
    ["signedIn", onboarded, "/onboarding/step", "/home"],
    ["signedIn", onboarded, "/album/x", null],
    ["signedIn", onboarded, "/nowhere", null],
  ];
  it.each(cases)("%s %o at %s -> %s", (status, user, path, expected) => {
    expect(resolveRouteRedirect(status, user, path)).toBe(expected);
  });
});

describe("post-sign-in path", () => {
  it.each([
    ["/album/x", "/album/x"],
    ["/playlist/a?b=1", "/playlist/a?b=1"],
    ["//evil.example/x", "/home"],
    ["https://evil.example", "/home"],
    ["", "/home"],
    ["album", "/home"],
  ])("%s is taken as %s, once", (given, expected) => {
    setPostSignInPath(given);
    expect(takePostSignInPath()).toBe(expected);
    expect(takePostSignInPath()).toBe("/home");
  });
});

describe("path patterns", () => {
  it.each([
    ["/album/:id", "/album/abc", false, true],
    ["/album/:id", "/album/", false, false],
    ["/album/:id", "/album/abc/more", false, false],
    ["/login", "/login/more", true, true],
    ["/capsule/:periodKey/artists", "/capsule/2026-01/artists", false, true],
  ])("%s against %s (prefix %s) -> %s", (pattern, path, prefix, expected) => {
    expect(matchesPattern(pattern, path, prefix)).toBe(expected);
  });

  it("knows both frames' paths and onboarding, nothing else", () => {
    expect(["/home", "/playlist/x/dna", "/reset-password", "/onboarding"].every(isKnownPath)).toBe(true);
    expect(["/settings", "/onboarding/x", "/about", "/home/x"].some(isKnownPath)).toBe(false);
  });
});
