import { describe, expect, it } from "vitest";
import { SERVICE_ORIGIN } from "../config";
import { resolveLinkTarget } from "./app-link";

describe("resolveLinkTarget", () => {
  it.each([
    ["/", { kind: "internal", to: "/" }],
    ["/album/abc", { kind: "internal", to: "/album/abc" }],
    ["/search?q=x#top", { kind: "internal", to: "/search?q=x#top" }],
    ["/login?next=%2Fhome", { kind: "internal", to: "/login?next=%2Fhome" }],
    ["/onboarding", { kind: "internal", to: "/onboarding" }],
    ["/privacy", { kind: "external", href: `${SERVICE_ORIGIN}/privacy` }],
    ["/settings?tab=1", { kind: "external", href: `${SERVICE_ORIGIN}/settings?tab=1` }],
    ["https://example.com/x", { kind: "external", href: "https://example.com/x" }],
    ["MAILTO:help@example.com", { kind: "external", href: "MAILTO:help@example.com" }],
    ["//example.com", { kind: "external", href: "//example.com" }],
    ["relative/path", { kind: "internal", to: "relative/path" }],
  ])("%s", (href, expected) => {
    expect(resolveLinkTarget(href)).toEqual(expected);
  });
});
