// The current window's operations, as the shell's window plug-in offers them,
// and what the client builds on them: window colours, desktop fullscreen and
// stepping the window size. Physical sizes and positions are device pixels;
// logical ones are scaled by the shell.

import { invoke, listen, windowLabel, type Unlisten } from "./bridge";

export interface PixelSize {
  width: number;
  height: number;
}

export interface PixelPosition {
  x: number;
  y: number;
}

export type SizeValue = { type: "Logical" | "Physical" } & PixelSize;
export type PositionValue = { type: "Logical" | "Physical" } & PixelPosition;

export interface MonitorArea {
  position: PixelPosition;
  size: PixelSize;
}

export interface Monitor extends MonitorArea {
  name: string | null;
  workArea?: MonitorArea;
  scaleFactor: number;
}

/** The window operations the client uses; every call may reject. */
export interface AppWindow {
  minimize(): Promise<void>;
  maximize(): Promise<void>;
  unmaximize(): Promise<void>;
  toggleMaximize(): Promise<void>;
  close(): Promise<void>;
  center(): Promise<void>;
  setFocus(): Promise<void>;
  isMaximized(): Promise<boolean>;
  isFullscreen(): Promise<boolean>;
  outerSize(): Promise<PixelSize>;
  outerPosition(): Promise<PixelPosition>;
  currentMonitor(): Promise<Monitor | null>;
  setFullscreen(value: boolean): Promise<void>;
  setResizable(value: boolean): Promise<void>;
  setAlwaysOnTop(value: boolean): Promise<void>;
  setMinSize(value: SizeValue | null): Promise<void>;
  setSize(value: SizeValue): Promise<void>;
  setPosition(value: PositionValue): Promise<void>;
  /** Calls `handler` after every change of the window's size. */
  onResized(handler: (size: PixelSize) => void): Promise<Unlisten>;
}

function windowCall<T = void>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  return invoke<T>(`plugin:window|${command}`, { label: windowLabel() ?? "main", ...args });
}

/** The current window of the shell. */
export const appWindow: AppWindow = {
  minimize: () => windowCall("minimize"),
  maximize: () => windowCall("maximize"),
  unmaximize: () => windowCall("unmaximize"),
  toggleMaximize: () => windowCall("toggle_maximize"),
  close: () => windowCall("close"),
  center: () => windowCall("center"),
  setFocus: () => windowCall("set_focus"),
  isMaximized: async () => (await windowCall<unknown>("is_maximized")) === true,
  isFullscreen: async () => (await windowCall<unknown>("is_fullscreen")) === true,
  outerSize: () => windowCall<PixelSize>("outer_size"),
  outerPosition: () => windowCall<PixelPosition>("outer_position"),
  currentMonitor: async () => (await windowCall<Monitor | null>("current_monitor")) ?? null,
  setFullscreen: (value) => windowCall("set_fullscreen", { value }),
  setResizable: (value) => windowCall("set_resizable", { value }),
  setAlwaysOnTop: (value) => windowCall("set_always_on_top", { value }),
  setMinSize: (value) => windowCall("set_min_size", { value }),
  setSize: (value) => windowCall("set_size", { value }),
  setPosition: (value) => windowCall("set_position", { value }),
  onResized: (handler) => listen<PixelSize>("window://resized", (event) => handler(event.payload)),
};

const ignore = () => {};

// ---------------------------------------------------------------------------
// Window colours

const RGB = /^rgba?\((\d+),\s*(\d+),\s*(\d+)(?:,\s*([\d.]+))?\)$/;

/** A computed CSS colour as [r, g, b]; unparsable or translucent colours are black. */
export function parseBodyColour(text: string): [number, number, number] {
  const match = RGB.exec(text.trim());
  if (!match) return [0, 0, 0];
  if (match[4] !== undefined && Number(match[4]) < 1) return [0, 0, 0];
  const channel = (value: string | undefined) => Math.min(255, Number(value));
  return [channel(match[1]), channel(match[2]), channel(match[3])];
}

/** Reports the document's background colour and theme to the window now and after each theme change. */
export function watchWindowChrome(doc: Document = document): () => void {
  const report = () => {
    const background = parseBodyColour(doc.defaultView?.getComputedStyle(doc.body).backgroundColor ?? "");
    const dark = doc.documentElement.getAttribute("data-theme") !== "light";
    invoke("window_chrome", { background, dark }).catch(ignore);
  };
  report();
  const observer = new MutationObserver(report);
  observer.observe(doc.documentElement, { attributes: true, attributeFilter: ["data-theme"] });
  return () => observer.disconnect();
}

// ---------------------------------------------------------------------------
// Desktop fullscreen

let desktopFullscreen = false;

/** The last known fullscreen state of the window. */
export function isDesktopFullscreen(): boolean {
  return desktopFullscreen;
}

/** Sets the last known fullscreen state from the window (keeps it when the window cannot answer). */
export async function syncDesktopFullscreen(win: AppWindow = appWindow): Promise<void> {
  try {
    desktopFullscreen = await win.isFullscreen();
  } catch {
    // keep the last known state
  }
}

/** The player's full-screen view flag, as the player store offers it. */
export interface FullScreenView {
  isOn(): boolean;
  setOn(on: boolean): void;
}

let fullScreenView: FullScreenView | null = null;

/** Lets the player's full-screen view follow desktop fullscreen (null to detach). */
export function attachFullScreenView(view: FullScreenView | null): void {
  fullScreenView = view;
}

export async function enterDesktopFullscreen(win: AppWindow = appWindow): Promise<void> {
  await invoke("window_set_fullscreen", { enter: true }).catch(ignore);
  try {
    desktopFullscreen = await win.isFullscreen();
  } catch {
    desktopFullscreen = true;
  }
}

export async function leaveDesktopFullscreen(): Promise<void> {
  if (fullScreenView?.isOn()) fullScreenView.setOn(false);
  await invoke("window_set_fullscreen", { enter: false }).catch(ignore);
  desktopFullscreen = false;
}

/**
 * The desktop's full-screen player toggle: opening the view also puts the
 * window into fullscreen; closing it leaves window fullscreen. Window errors
 * are ignored. Does nothing while no view is attached.
 */
export function toggleFullScreenView(win: AppWindow = appWindow): Promise<void> {
  const view = fullScreenView;
  if (view === null) return Promise.resolve();
  if (!view.isOn()) {
    view.setOn(true);
    return enterDesktopFullscreen(win);
  }
  return leaveDesktopFullscreen();
}

export async function toggleDesktopFullscreen(win: AppWindow = appWindow): Promise<void> {
  let fullscreen = desktopFullscreen;
  try {
    fullscreen = await win.isFullscreen();
  } catch {
    // the last known state
  }
  if (fullscreen) await leaveDesktopFullscreen();
  else await enterDesktopFullscreen(win);
}

/** Escape: leaves document fullscreen when an element is in it, else desktop fullscreen. */
export async function handleFullscreenEscape(doc: Document = document): Promise<void> {
  if (doc.fullscreenElement) {
    await doc.exitFullscreen().catch(ignore);
    return;
  }
  await leaveDesktopFullscreen();
}

/** Bigger: maximise unless maximised. Smaller: unmaximise a maximised window, else minimise. */
export async function stepWindowSize(direction: "bigger" | "smaller", win: AppWindow = appWindow): Promise<void> {
  try {
    let maximized = false;
    try {
      maximized = await win.isMaximized();
    } catch {
      maximized = false;
    }
    if (direction === "bigger") {
      if (!maximized) await win.maximize();
    } else if (maximized) {
      await win.unmaximize();
    } else {
      await win.minimize();
    }
  } catch {
    // window errors are ignored
  }
}
