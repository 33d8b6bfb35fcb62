// How the security section names a signed-in device and when it was last seen.

import { dateText } from "../../lib/intl";

export interface DeviceDescription {
  os: string;
  browser: string;
  /** Phones get a phone mark, everything else a monitor. */
  mobile: boolean;
}

const OS_RULES: readonly (readonly [string, readonly string[]])[] = [
  ["Windows", ["Windows"]],
  ["Android", ["Android"]],
  ["iOS", ["iOS", "iPhone", "iPad"]],
  ["MacOS", ["Mac"]],
  ["Linux", ["Linux"]],
];

const BROWSER_RULES: readonly (readonly [string, (agent: string) => boolean])[] = [
  ["Firefox", (a) => a.includes("Firefox")],
  ["Edge", (a) => a.includes("Edg")],
  ["Chrome", (a) => a.includes("Chrome")],
  ["Safari", (a) => a.includes("Safari") && !a.includes("Chrome")],
  ["Discord", (a) => a.includes("Discord")],
];

/** The operating system and browser a user agent names; the first matching rule wins. */
export function describeDevice(userAgent: string | null | undefined): DeviceDescription {
  const agent = userAgent ?? "";
  const os = OS_RULES.find(([, marks]) => marks.some((mark) => agent.includes(mark)))?.[0] ?? "Unknown OS";
  const browser = BROWSER_RULES.find(([, matches]) => matches(agent))?.[0] ?? "Unknown Browser";
  return { os, browser, mobile: os === "Android" || os === "iOS" };
}

const MINUTE_MS = 60_000;

function counted(n: number, unit: string): string {
  return `${n} ${unit}${n === 1 ? "" : "s"} ago`;
}

/** "less than an hour ago", "n hours ago", "n days ago", or the date in the user's locale. */
export function lastSeenText(lastSeenAtMs: number, nowMs: number = Date.now(), locale?: string): string {
  const minutes = Math.floor(Math.max(0, nowMs - lastSeenAtMs) / MINUTE_MS);
  if (minutes < 60) return "less than an hour ago";
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return counted(hours, "hour");
  const days = Math.floor(hours / 24);
  if (days < 7) return counted(days, "day");
  return dateText(lastSeenAtMs, locale);
}
