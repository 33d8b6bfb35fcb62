// Quitting from the tray: the page saves what it must, pauses, and asks the
// program to end a second later (the program ends on its own 2.5 s after the
// event in any case).

import { invokeCommand, listen } from "./bridge";

export const QUIT_DELAY_MS = 1_000;

let pausePlayback: () => void = () => {};

/** What pausing the player means (set by the player; nothing until then). */
export function setQuitPause(pause: (() => void) | null): void {
  pausePlayback = pause ?? (() => {});
}

export function listenForBeforeQuit(win: Window = window): () => void {
  let stopped = false;
  let unlisten: (() => void) | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  listen("quorvane://before-quit", () => {
    if (stopped) return;
    win.dispatchEvent(new Event("pagehide"));
    try {
      pausePlayback();
    } catch {
      // quitting goes on
    }
    clearTimeout(timer);
    timer = setTimeout(() => {
      invokeCommand("app_quit").catch(() => {});
    }, QUIT_DELAY_MS);
  })
    .then((stop) => {
      if (stopped) stop();
      else unlisten = stop;
    })
    .catch(() => {});
  return () => {
    stopped = true;
    unlisten?.();
  };
}
