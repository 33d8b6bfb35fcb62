// The mini player: the main window shrinks to a small always-on-top window in
// the corner of the work area, and comes back as it was.

import { create } from "zustand";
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

export const useMiniPlayer = create<MiniPlayerState>()(() => ({ active: false, busy: false }));

interface SavedWindow {
  size: PixelSize;
  position: PixelPosition;
  maximized: boolean;
  fullscreen: boolean;
}

let saved: SavedWindow | null = null;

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
    saved = { size, position, maximized, fullscreen };
    if (fullscreen) await win.setFullscreen(false);
    if (maximized) await win.unmaximize();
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
    useMiniPlayer.setState({ active: false, busy: false });
  }
}

export function toggleMiniPlayer(win: AppWindow = appWindow): Promise<void> {
  return useMiniPlayer.getState().active ? exitMiniPlayer(win) : enterMiniPlayer(win);
}
