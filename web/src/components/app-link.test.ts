import { describe, expect, it } from "vitest";
import { SERVICE_ORIGIN } from "../config";
import { resolveLinkTarget } from "./app-link";

const dropped = { kind: "none" } as const;

describe("resolveLinkTarget", () => {
  it.each([
    // in-app routes
    ["/", { kind: "internal", to: "/" }],
    ["/album/abc", { kind: "internal", to: "/album/abc" }],
    ["/search?q=x#top", { kind: "internal", to: "/search?q=x#top" }],
    ["/login?next=%2Fhome", { kind: "internal", to: "/login?next=%2Fhome" }],
    ["/onboarding", { kind: "internal", to: "/onboarding" }],
    ["relative/path", { kind: "internal", to: "relative/path" }],
    // paths the app has no route for go to the service's site
    ["/privacy", { kind: "external", href: `${SERVICE_ORIGIN}/privacy` }],
    ["/settings?tab=1", { kind: "external", href: `${SERVICE_ORIGIN}/settings?tab=1` }],
    // the only schemes that leave the app
    ["https://example.com/x", { kind: "external", href: "https://example.com/x" }],
    ["HTTPS://example.com/x", { kind: "external", href: "HTTPS://example.com/x" }],
    ["MAILTO:help@example.com", { kind: "external", href: "MAILTO:help@example.com" }],
    // everything else from outside data is dropped
    ["javascript:alert(1)", dropped],
    ["JavaScript:alert(1)", dropped],
    [" javascript:alert(1)", dropped],
    ["java\tscript:alert(1)", dropped],
    ["\u0001javascript:alert(1)", dropped],
    ["data:text/html,<script>alert(1)</script>", dropped],
    ["file:///etc/passwd", dropped],
    ["http://example.com", dropped],
    ["quorvane:open?x=1", dropped],
    ["vbscript:msgbox", dropped],
    ["//example.com", dropped],
    ["/\\example.com", dropped],
    ["\\\\example.com", dropped],
  ])("%j", (href, expected) => {
    expect(resolveLinkTarget(href)).toEqual(expected);
  });
});
