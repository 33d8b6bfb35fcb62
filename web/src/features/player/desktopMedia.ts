// The desktop's view of playback: what plays is pushed to the native side
// (tray line and media controls) with "media_update" and "media_clear", and
// the native media commands come back as "quorvane://media-command" events.

import { invoke as bridgeInvoke, listen as bridgeListen, type ShellEvent, type Unlisten } from "../../desktop/bridge";
import type { PlayerFields, PlayerState } from "./store";

export const MEDIA_COMMAND_EVENT = "quorvane://media-command";
export const MEDIA_REFRESH_MS = 5000;

/** What the native side shows of the playing track. */
export interface NowPlaying {
  title: string;
  artist: string;
  album: string | null;
  artworkUrl: string | null;
  isPlaying: boolean;
  positionMs: number;
  durationMs: number;
}

export type MediaCommand =
  | { action: "play" | "pause" | "toggle" | "next" | "previous" | "stop" }
  | { action: "seek"; positionMs: number };

const PLAIN_ACTIONS = new Set(["play", "pause", "toggle", "next", "previous", "stop"]);

type NowPlayingFields = Pick<PlayerFields, "nowPlaying" | "isPlaying" | "progress" | "duration">;

/** The report for the loaded track, or null when nothing is loaded. */
export function buildNowPlaying(state: NowPlayingFields): NowPlaying | null {
  const track = state.nowPlaying;
  if (track === null) return null;
  const own = Math.round(track.durationMs);
  // A track listed without a length takes the one the player measured.
  const durationMs = own > 0 ? own : Math.round(state.duration);
  return {
    title: track.title,
    artist: track.artists.map((a) => a.name).join(", "),
    album: track.albumTitle ?? null,
    artworkUrl: track.artworkUrl ?? null,
    isPlaying: state.isPlaying,
    positionMs: Math.max(0, Math.round(state.progress) || 0),
    durationMs: Math.max(0, durationMs || 0),
  };
}

export function nowPlayingKey(playing: NowPlaying): string {
  return `${playing.title}|${playing.artist}|${playing.album ?? ""}|${playing.isPlaying}`;
}

/**
 * Reads a media-command payload. Unknown actions and a seek without a whole,
 * non-negative, finite position are refused (null).
 */
export function parseMediaCommand(payload: unknown): MediaCommand | null {
  if (typeof payload !== "object" || payload === null) return null;
  const { action, positionMs } = payload as { action?: unknown; positionMs?: unknown };
  if (typeof action !== "string") return null;
  if (action === "seek") {
    if (typeof positionMs !== "number" || !Number.isFinite(positionMs) || positionMs < 0) return null;
    return { action, positionMs: Math.round(positionMs) };
  }
  return PLAIN_ACTIONS.has(action) ? ({ action } as MediaCommand) : null;
}

type CommandTarget = Pick<PlayerState, "isPlaying" | "pause" | "resume" | "next" | "previous" | "seek">;

export function applyMediaCommand(player: CommandTarget, command: MediaCommand): void {
  switch (command.action) {
    case "play":
      player.resume();
      return;
    case "pause":
    case "stop":
      player.pause();
      return;
    case "toggle":
      if (player.isPlaying) player.pause();
      else player.resume();
      return;
    case "next":
      player.next();
      return;
    case "previous":
      player.previous();
      return;
    case "seek":
      player.seek(command.positionMs);
  }
}

/** What the reporter needs of the player store. */
export interface ReportedPlayer {
  getState(): PlayerState;
  subscribe(listener: (state: PlayerState) => void): () => void;
}

export interface DesktopMediaDeps {
  invoke: (command: string, args?: Record<string, unknown>) => Promise<unknown>;
  listen: (event: string, handler: (event: ShellEvent<unknown>) => void) => Promise<Unlisten>;
}

const bridgeDeps: DesktopMediaDeps = { invoke: bridgeInvoke, listen: bridgeListen };

/**
 * Reports what plays to the native side and obeys its media commands, for the
 * life of the page. Refused reports are ignored: the next change or the
 * periodic refresh sends again. Returns the stop function.
 */
export function startDesktopMedia(player: ReportedPlayer, deps: DesktopMediaDeps = bridgeDeps): () => void {
  let lastKey: string | null = null;
  // A jump of the position (a seek, a restart, a new track named as the one before) is reported at
  // once, so the desktop's players show the new time without waiting for the next refresh.
  let lastSeek = player.getState().seekNonce;
  let lastLoad = player.getState().loadNonce;
  let stopped = false;
  let unlisten: Unlisten | null = null;

  const send = (command: string, args?: Record<string, unknown>) => {
    deps.invoke(command, args).catch(() => {});
  };

  const report = (state: PlayerState) => {
    const playing = buildNowPlaying(state);
    const seeked = state.seekNonce !== lastSeek || state.loadNonce !== lastLoad;
    lastSeek = state.seekNonce;
    lastLoad = state.loadNonce;
    if (playing === null) {
      if (lastKey !== null) {
        lastKey = null;
        send("media_clear");
      }
      return;
    }
    const key = nowPlayingKey(playing);
    if (key === lastKey && !seeked) return;
    lastKey = key;
    send("media_update", { playing });
  };

  report(player.getState());
  const unsubscribe = player.subscribe(report);
  const timer = setInterval(() => {
    const playing = buildNowPlaying(player.getState());
    if (playing !== null && playing.isPlaying) send("media_update", { playing });
  }, MEDIA_REFRESH_MS);

  deps
    .listen(MEDIA_COMMAND_EVENT, (event) => {
      const command = parseMediaCommand(event.payload);
      if (command !== null) applyMediaCommand(player.getState(), command);
    })
    .then(
      (remove) => {
        if (stopped) remove();
        else unlisten = remove;
      },
      () => {},
    );

  return () => {
    if (stopped) return;
    stopped = true;
    unsubscribe();
    clearInterval(timer);
    unlisten?.();
    unlisten = null;
    send("media_clear");
  };
}
