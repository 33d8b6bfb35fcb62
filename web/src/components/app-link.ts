// How a link decides between in-app navigation, the user's browser, or nothing.
//
// Hrefs often come from the service (search results, home shelves), so only
// https and mail links may leave the app; any other scheme ("javascript:",
// "data:", "file:", custom schemes) and protocol-relative addresses are
// dropped, and the link renders as plain text.

import { serviceUrl } from "../api/images";
import { isKnownPath, pathOnly } from "../lib/paths";

export type LinkTarget = { kind: "internal"; to: string } | { kind: "external"; href: string } | { kind: "none" };

const SCHEME = /^([a-z][a-z0-9+.-]*):/i;
const OUTSIDE_SCHEMES = new Set(["https", "mailto"]);

/** The href as a browser's URL parser reads it: outer blanks and control characters, and every tab or line break, removed. */
function asParsed(href: string): string {
  // eslint-disable-next-line no-control-regex
  return href.replace(/^[\u0000-\u0020]+|[\u0000-\u0020]+$/g, "").replace(/[\t\n\r]/g, "");
}

export function resolveLinkTarget(rawHref: string): LinkTarget {
  const href = asParsed(rawHref);
  const scheme = SCHEME.exec(href);
  if (scheme) return OUTSIDE_SCHEMES.has((scheme[1] ?? "").toLowerCase()) ? { kind: "external", href } : { kind: "none" };
  if (href.startsWith("//") || href.startsWith("/\\") || href.startsWith("\\")) return { kind: "none" };
  const path = pathOnly(href);
  if (href.startsWith("/") && path !== "/" && !isKnownPath(path)) return { kind: "external", href: serviceUrl(href) };
  return { kind: "internal", to: href };
}
