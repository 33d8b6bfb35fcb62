import type { NavigateFunction } from "react-router";
import { resolveLinkTarget } from "../../components/app-link";

/** Follows a service-given link the way `AppLink` would: in the app, in the browser, or not at all. */
export function openHref(navigate: NavigateFunction, href: string): void {
  const target = resolveLinkTarget(href);
  if (target.kind === "internal") void navigate(target.to);
  else if (target.kind === "external") window.open(target.href, "_blank", "noopener,noreferrer");
}
