// What each shortcut does. Playback and library actions act through the
// player and library stores; until those are connected (`connectShortcutTargets`),
// such actions do nothing.

import { create } from "zustand";
import { useSidebarStore } from "../library";
import { useUIStore } from "../../components/ui-store";
import { toggleMiniPlayer } from "../../desktop/mini-player";
import { handleFullscreenEscape, stepWindowSize, toggleDesktopFullscreen } from "../../desktop/window";
import type { ShortcutAction } from "./keys";

export const SEEK_STEP_MS = 5_000;
export const VOLUME_STEP = 0.1;

/** The player store's operations the shortcuts use. */
export interface ShortcutPlayer {
  /** The loaded track's id, or null when nothing is loaded. */
  currentTrackId(): string | null;
  positionMs(): number;
  durationMs(): number;
  volume(): number;
  isMuted(): boolean;
  togglePlayback(): void;
  next(): void;
  previous(): void;
  seek(positionMs: number): void;
  setVolume(volume: number): void;
  toggleMute(): void;
  toggleShuffle(): void;
  cycleRepeatMode(): void;
  toggleFullScreen(): void;
}

/** The library's likes. */
export interface ShortcutLikes {
  /**
   * Flips the track's like: its liked mark flips at once, then shows the
   * answer, or the old value on failure. Answers the new state.
   */
  toggleLike(trackId: string): Promise<{ ok: true; liked: boolean } | { ok: false }>;
}

export type LibraryFilter = "all" | "playlists" | "artists" | "albums";

export interface ShortcutTargets {
  player: ShortcutPlayer | null;
  likes: ShortcutLikes | null;
  setLibraryFilter: ((filter: LibraryFilter) => void) | null;
}

const targets: ShortcutTargets = { player: null, likes: null, setLibraryFilter: null };

/** Connects the stores the shortcuts act on; answers the function that disconnects them. */
export function connectShortcutTargets(given: Partial<ShortcutTargets>): () => void {
  Object.assign(targets, given);
  return () => {
    for (const key of Object.keys(given) as (keyof ShortcutTargets)[]) {
      if (targets[key] === given[key]) targets[key] = null;
    }
  };
}

/** Help dialogs mounted now. The onboarding page has none: the help shortcut opens nothing there. */
let helpDialogs = 0;

/**
 * Whether the help dialog is open: only while one is mounted, so a help asked for where none
 * shows does not pop up later, when the main frame mounts its dialog.
 */
export const useShortcutHelp = create<{ open: boolean; setOpen: (open: boolean) => void }>()((set) => ({
  open: false,
  setOpen: (open) => set({ open: open && helpDialogs > 0 }),
}));

/** Notes a mounted help dialog; answers its unmounting, which closes the help once none is left. */
export function mountShortcutHelp(): () => void {
  helpDialogs += 1;
  return () => {
    helpDialogs -= 1;
    if (helpDialogs === 0) useShortcutHelp.getState().setOpen(false);
  };
}

/** Everything an action reaches; the defaults are the page's own. */
export interface ShortcutEnvironment extends ShortcutTargets {
  document: Document;
  history: { back(): void; forward(): void };
  toast: (message: string, variant?: "success" | "error") => void;
  toggleQueuePanel: () => void;
  toggleNowPlayingPanel: () => void;
  toggleSidebarCollapsed: () => void;
  openHelp: () => void;
  toggleMiniPlayer: () => unknown;
  toggleFullscreen: () => unknown;
  escapeFullscreen: () => unknown;
  stepWindowSize: (direction: "bigger" | "smaller") => unknown;
}

export function pageEnvironment(): ShortcutEnvironment {
  return {
    ...targets,
    document,
    history: window.history,
    toast: (message, variant) => useUIStore.getState().showToast(message, variant),
    toggleQueuePanel: () => useUIStore.getState().toggleQueuePanel(),
    toggleNowPlayingPanel: () => useUIStore.getState().toggleNowPlayingPanel(),
    toggleSidebarCollapsed: () => useSidebarStore.getState().toggleCollapsed(),
    openHelp: () => useShortcutHelp.getState().setOpen(true),
    toggleMiniPlayer: () => toggleMiniPlayer(),
    toggleFullscreen: () => toggleDesktopFullscreen(),
    escapeFullscreen: () => handleFullscreenEscape(),
    stepWindowSize: (direction) => stepWindowSize(direction),
  };
}

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

/** The volume one step up or down, from 0 when muted, rounded to one decimal (the player clamps). */
export function steppedVolume(volume: number, muted: boolean, direction: 1 | -1): number {
  const from = muted ? 0 : volume;
  return Math.round((from + direction * VOLUME_STEP) * 10) / 10;
}

/** The position one seek step away, rounded and kept within the track; null without a duration. */
export function steppedPosition(positionMs: number, durationMs: number, direction: 1 | -1): number | null {
  if (!(durationMs > 0)) return null;
  return clamp(Math.round(positionMs + direction * SEEK_STEP_MS), 0, durationMs);
}

/** Focuses the first input that the first matching rule finds. */
function focusFirst(doc: Document, rules: ((input: HTMLInputElement) => boolean)[]): void {
  const inputs = Array.from(doc.querySelectorAll("input"));
  for (const rule of rules) {
    const input = inputs.find(rule);
    if (input) {
      input.focus();
      return;
    }
  }
}

/** The input's label as assistive technology reads it: aria-label, aria-labelledby or its label element. */
function accessibleLabel(input: HTMLInputElement): string {
  const direct = input.getAttribute("aria-label");
  if (direct) return direct.trim();
  const ids = input.getAttribute("aria-labelledby");
  if (ids) {
    return ids
      .split(/\s+/)
      .map((id) => input.ownerDocument.getElementById(id)?.textContent ?? "")
      .join(" ")
      .trim();
  }
  return (input.labels?.[0]?.textContent ?? "").trim();
}

async function toggleLike(env: ShortcutEnvironment): Promise<void> {
  const { player, likes } = env;
  const trackId = player?.currentTrackId() ?? null;
  if (!player || !likes || trackId === null) return;
  let answer: Awaited<ReturnType<ShortcutLikes["toggleLike"]>>;
  try {
    answer = await likes.toggleLike(trackId);
  } catch {
    answer = { ok: false };
  }
  if (answer.ok) env.toast(answer.liked ? "Added to Liked Songs" : "Removed from Liked Songs");
  else env.toast("Could not update Liked Songs.", "error");
}

const LIBRARY_FILTERS: Partial<Record<ShortcutAction, LibraryFilter>> = {
  library: "all",
  playlists: "playlists",
  artists: "artists",
  albums: "albums",
};

const ROUTES: Partial<Record<ShortcutAction, string>> = {
  home: "/home",
  preferences: "/account",
  liked: "/liked",
  madeForYou: "/discover",
};

/** Carries out one action. Window calls' errors are ignored. */
export function runShortcut(
  action: ShortcutAction,
  navigate: (path: string) => void,
  env: ShortcutEnvironment = pageEnvironment(),
): void {
  const player = env.player;
  const swallow = (work: () => unknown) => {
    try {
      void Promise.resolve(work()).catch(() => {});
    } catch {
      // window errors are ignored
    }
  };

  const route = ROUTES[action];
  if (route) {
    navigate(route);
    return;
  }
  const filter = LIBRARY_FILTERS[action];
  if (filter) {
    env.setLibraryFilter?.(filter);
    navigate("/library");
    return;
  }

  switch (action) {
    case "toggle":
      if (player?.currentTrackId() != null) player.togglePlayback();
      return;
    case "next":
      player?.next();
      return;
    case "previous":
      player?.previous();
      return;
    case "seekForward":
    case "seekBack": {
      if (!player) return;
      const target = steppedPosition(player.positionMs(), player.durationMs(), action === "seekForward" ? 1 : -1);
      if (target !== null) player.seek(target);
      return;
    }
    case "volumeUp":
    case "volumeDown":
      if (player) player.setVolume(steppedVolume(player.volume(), player.isMuted(), action === "volumeUp" ? 1 : -1));
      return;
    case "mute":
      player?.toggleMute();
      return;
    case "shuffle":
      player?.toggleShuffle();
      return;
    case "repeat":
      player?.cycleRepeatMode();
      return;
    case "search": {
      // The title bar's search box is a combobox inside the search landmark.
      const input = env.document.querySelector<HTMLInputElement>('[role="search"] input[role="combobox"], input[type="search"]');
      if (input) {
        input.focus();
        input.select();
      } else {
        navigate("/search");
      }
      return;
    }
    case "back":
      env.history.back();
      return;
    case "forward":
      env.history.forward();
      return;
    case "windowBigger":
      swallow(() => env.stepWindowSize("bigger"));
      return;
    case "windowSmaller":
      swallow(() => env.stepWindowSize("smaller"));
      return;
    case "fullscreen":
      swallow(env.toggleFullscreen);
      return;
    case "escape":
      swallow(env.escapeFullscreen);
      return;
    case "help":
      env.openHelp();
      return;
    case "like":
      void toggleLike(env);
      return;
    case "filter":
      focusFirst(env.document, [
        (input) => input.placeholder === "Find in playlist",
        (input) => /^(search in|find in)/i.test(accessibleLabel(input)),
      ]);
      return;
    case "nowPlaying":
      if (player?.currentTrackId() != null) player.toggleFullScreen();
      return;
    case "queue":
      env.toggleQueuePanel();
      return;
    case "nowPlayingSidebar":
      env.toggleNowPlayingPanel();
      return;
    case "miniPlayer":
      swallow(env.toggleMiniPlayer);
      return;
    case "librarySidebar":
      env.toggleSidebarCollapsed();
      return;
    default:
      return;
  }
}
