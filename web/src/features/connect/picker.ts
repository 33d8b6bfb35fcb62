// What the device picker derives from the Connect store: this device, the
// remote player, the rows' texts and the relative times.

import type { ConnectDevice } from "./records";
import { minutesAgoText } from "../../lib/format";

export const TYPE_LABELS: Record<string, string> = {
  web: "Browser",
  desktop: "Computer",
  mobile: "Smartphone",
  tablet: "Tablet",
  speaker: "Speaker",
  tv: "TV",
  automobile: "Car",
  unknown: "Device",
};

export const NOTHING_TO_MOVE = "Play something first, then move it to another device.";
export const FORGET_FAILED = "Couldn't remove that device. Try again.";
export const UNREACHABLE = "Couldn't reach that device. Try again.";

export function thisDevice(devices: readonly ConnectDevice[], deviceId: string | null): ConnectDevice | null {
  return devices.find((d) => d.id === deviceId) ?? null;
}

/** The first device that plays elsewhere: active, online, not this one, with a reported track. */
export function remotePlayer(devices: readonly ConnectDevice[], deviceId: string | null): ConnectDevice | null {
  return devices.find((d) => d.isActive && d.isOnline && d.id !== deviceId && d.state !== null && d.state.track !== null) ?? null;
}

/** Time since a date as the picker says it. */
export function relativeTime(lastSeenAt: string, nowMs: number): string {
  const minutes = Math.round((nowMs - Date.parse(lastSeenAt)) / 60_000);
  if (!Number.isFinite(minutes) || minutes < 2) return "Just now";
  return minutesAgoText(minutes);
}

/** A device row's second line (shown with every word capitalised). */
export function deviceDetail(device: ConnectDevice, nowMs: number): string {
  if (!device.isOnline) return `Offline · ${relativeTime(device.lastSeenAt, nowMs)}`;
  const state = device.state;
  const main = state !== null && state.track !== null && state.isPlaying ? `Playing ${state.track.title}` : (TYPE_LABELS[device.type] ?? "Device");
  return device.platform === null ? main : `${main} · ${device.platform}`;
}

/** Minutes, a colon and two-digit seconds. */
export function clockText(ms: number): string {
  const seconds = Math.max(0, Math.floor(ms / 1000));
  return `${Math.floor(seconds / 60)}:${String(seconds % 60).padStart(2, "0")}`;
}
