import type { NavigateFunction } from "react-router";
import { resolveLinkTarget } from "../../components/app-link";

/** Follows a service-given link the way `AppLink` would: in the app, or in the browser. */
export function openHref(navigate: NavigateFunction, href: string): void {
  const target = resolveLinkTarget(href);
  if (target.kind === "internal") {
    void navigate(target.to);
    return;
  }
  if (/^https:\/\//i.test(target.href)) window.open(target.href, "_blank", "noopener,noreferrer");
}
