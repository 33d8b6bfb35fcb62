// The mini player: the main window shrinks to a small always-on-top window in
// the corner of the work area, and comes back as it was. The window to give
// back is kept in session storage while the mini player is on, so a page that
// reloads (the error screen's reload, a restarted web process) finds the window
// still small and still knows how to give it back.

import { create } from "zustand";
import { z } from "../lib/schema";
import { readStorage, removeStorage, STORAGE_KEYS, writeStorage } from "../lib/storage-keys";
import { appWindow, type AppWindow, type PixelPosition, type PixelSize } from "./window";

export const MINI_PLAYER_SIZE = { width: 420, height: 168 } as const;
export const MINI_PLAYER_MIN_SIZE = { width: 320, height: 132 } as const;
export const MINI_PLAYER_MARGIN = 24;
export const FULL_WINDOW_SIZE = { width: 1280, height: 820 } as const;
export const FULL_WINDOW_MIN_SIZE = { width: 940, height: 600 } as const;

export interface MiniPlayerState {
  active: boolean;
  busy: boolean;
}

const SavedWindowSchema = z.object({
  size: z.object({ width: z.number(), height: z.number() }),
  position: z.object({ x: z.number(), y: z.number() }),
  maximized: z.boolean(),
  fullscreen: z.boolean(),
});

interface SavedWindow {
  size: PixelSize;
  position: PixelPosition;
  maximized: boolean;
  fullscreen: boolean;
}

/** The window an earlier load of the page left as the mini player; null when none or unreadable. */
function storedWindow(): SavedWindow | null {
  const text = readStorage("session", STORAGE_KEYS.miniPlayerWindow);
  if (text === null) return null;
  try {
    const parsed = SavedWindowSchema.safeParse(JSON.parse(text));
    return parsed.success ? parsed.data : null;
  } catch {
    return null;
  }
}

let saved: SavedWindow | null = storedWindow();

export const useMiniPlayer = create<MiniPlayerState>()(() => ({ active: saved !== null, busy: false }));

const orFalse = (question: Promise<boolean>) => question.catch(() => false);

export async function enterMiniPlayer(win: AppWindow = appWindow): Promise<void> {
  const { active, busy } = useMiniPlayer.getState();
  if (active || busy) return;
  useMiniPlayer.setState({ busy: true });
  try {
    const [size, position, maximized, fullscreen] = await Promise.all([
      win.outerSize(),
      win.outerPosition(),
      orFalse(win.isMaximized()),
      orFalse(win.isFullscreen()),
    ]);
    const record: SavedWindow = { size, position, maximized, fullscreen };
    saved = record;
    if (fullscreen) await win.setFullscreen(false);
    if (maximized) await win.unmaximize();
    writeStorage("session", STORAGE_KEYS.miniPlayerWindow, JSON.stringify(record));
    useMiniPlayer.setState({ active: true });
    await win.setMinSize({ type: "Logical", ...MINI_PLAYER_MIN_SIZE });
    await win.setSize({ type: "Logical", ...MINI_PLAYER_SIZE });
    await win.setResizable(false);
    await win.setAlwaysOnTop(true);
    const monitor = await win.currentMonitor().catch(() => null);
    if (monitor) {
      const area = monitor.workArea ?? { position: monitor.position, size: monitor.size };
      const scale = monitor.scaleFactor > 0 ? monitor.scaleFactor : 1;
      const right = (area.position.x + area.size.width) / scale;
      const bottom = (area.position.y + area.size.height) / scale;
      await win.setPosition({
        type: "Logical",
        x: right - MINI_PLAYER_SIZE.width - MINI_PLAYER_MARGIN,
        y: bottom - MINI_PLAYER_SIZE.height - MINI_PLAYER_MARGIN,
      });
    }
  } catch {
    // the window stays as far as the sequence got
  } finally {
    useMiniPlayer.setState({ busy: false });
  }
}

export async function exitMiniPlayer(win: AppWindow = appWindow): Promise<void> {
  const { active, busy } = useMiniPlayer.getState();
  if (!active || busy) return;
  useMiniPlayer.setState({ busy: true });
  const record = saved;
  try {
    await win.setAlwaysOnTop(false);
    await win.setResizable(true);
    await win.setMinSize({ type: "Logical", ...FULL_WINDOW_MIN_SIZE });
    if (record) {
      await win.setSize({ type: "Physical", ...record.size });
      await win.setPosition({ type: "Physical", ...record.position });
      if (record.maximized) await win.maximize();
      if (record.fullscreen) await win.setFullscreen(true);
    } else {
      await win.setSize({ type: "Logical", ...FULL_WINDOW_SIZE });
      await win.center();
    }
    await win.setFocus();
  } catch {
    // errors are ignored; the full app comes back in any case
  } finally {
    saved = null;
    removeStorage("session", STORAGE_KEYS.miniPlayerWindow);
    useMiniPlayer.setState({ active: false, busy: false });
  }
}

export function toggleMiniPlayer(win: AppWindow = appWindow): Promise<void> {
  return useMiniPlayer.getState().active ? exitMiniPlayer(win) : enterMiniPlayer(win);
}
