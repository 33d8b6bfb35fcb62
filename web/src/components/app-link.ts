// How a link decides between in-app navigation and the user's browser.

import { serviceUrl } from "../api/images";
import { isKnownPath, pathOnly } from "../lib/paths";

export type LinkTarget = { kind: "internal"; to: string } | { kind: "external"; href: string };

const SCHEME = /^[a-z][a-z0-9+.-]*:/i;

export function resolveLinkTarget(href: string): LinkTarget {
  if (SCHEME.test(href) || href.startsWith("//")) return { kind: "external", href };
  const path = pathOnly(href);
  if (href.startsWith("/") && path !== "/" && !isKnownPath(path)) return { kind: "external", href: serviceUrl(href) };
  return { kind: "internal", to: href };
}
