// Logging out from the account menu, in its order: withdraw the now-playing
// report on the service (waiting at most 800 ms), drop a web push subscription
// (there is none on the desktop), sign out natively, announce the change.

import { invokeCommand } from "../desktop/bridge";
import { notifyAuthChanged } from "../query/session";
import { dropWebPushSubscription } from "./inert";

export const NOW_PLAYING_WITHDRAW_LIMIT_MS = 800;

let withdrawNowPlaying: () => Promise<void> = async () => {};

/** What withdrawing the service now-playing report means (set by the reporter). */
export function setNowPlayingWithdrawal(withdraw: (() => Promise<void>) | null): void {
  withdrawNowPlaying = withdraw ?? (async () => {});
}

function atMost(ms: number, work: Promise<void>): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, ms);
    work.catch(() => {}).finally(() => {
      clearTimeout(timer);
      resolve();
    });
  });
}

/** Signs out; a refusal of the native sign-out rejects with its message and announces nothing. */
export async function signOut(): Promise<void> {
  await atMost(NOW_PLAYING_WITHDRAW_LIMIT_MS, Promise.resolve().then(() => withdrawNowPlaying()));
  await dropWebPushSubscription();
  await invokeCommand("auth_logout");
  notifyAuthChanged();
}
