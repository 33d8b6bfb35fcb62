// The player's single source of truth: what plays, the queue it plays from,
// the transport state, the modes and preferences, the recovery bookkeeping
// and the Jam binding. Synchronous operations only; it never touches audio.
// The playback controller watches it and drives the audio engine.

import { subscribeWithSelector } from "zustand/middleware";
import { createStore, type StoreApi } from "zustand/vanilla";
import type { Track } from "../../api/contracts";
import type { ConnectivityMonitor } from "../../api/images";
import { isStationContext } from "../../api/ids";
import type { JamBinding } from "../../api/jam-binding";
import { showPlayerNotice } from "./notices";
import {
  getPersonalizedRecommendationsAction,
  type RecommendAction,
  type RecommendationMode,
} from "./recommendations";
import {
  INITIAL_RECOVERY,
  isHealthChecked,
  isInitialRecovery,
  isPlayerErrorCode,
  playerError,
  recoveryDecision,
  skipNotice,
  STALL_TIMEOUT_MS,
  type PlayerError,
  type PlayerErrorCode,
  type RecoveryState,
} from "./recovery";
import { writeRememberedPlace } from "./persistence";
import { isSameTrack, shortTrackId } from "./trackIds";
import { STORAGE_KEYS } from "../../lib/storage-keys";

export type PlaybackContextType =
  | "album"
  | "artist"
  | "playlist"
  | "liked_songs"
  | "search"
  | "radio"
  | "daily_mix"
  | "discover_weekly"
  | "release_radar"
  | "daylist"
  | "jam"
  | "blend"
  | "queue"
  | "unknown";

export interface PlaybackContext {
  type: PlaybackContextType;
  id: string | null;
  label: string | null;
}

export type QueueSource = "user" | "context" | "smart" | "autoplay" | "jam" | (string & {});

/** A command the player hands to the Jam binding after changing its own state. */
export type JamIntent =
  | { type: "PLAY"; positionMs: number; trackId?: string; durationMs?: number }
  | { type: "PAUSE"; positionMs: number }
  | { type: "SEEK"; positionMs: number }
  | { type: "QUEUE_ADD"; trackId: string }
  | {
      type: "SESSION_SYNC";
      trackId: string | null;
      durationMs: number;
      positionMs: number;
      isPlaying: boolean;
      trackIds: string[];
      queueIndex: number;
      shuffle: ShuffleMode;
      repeatMode: RepeatMode;
    };

export interface QueueItem {
  uid: string;
  track: Track;
  addedByUserId: string | null;
  source: QueueSource;
}

export type ShuffleMode = "off" | "normal" | "smart";
export type RepeatMode = "off" | "context" | "track";
export type PlayerStatus = "idle" | "loading" | "ready" | "playing" | "paused" | "stalled" | "error";
export type ReportedStatus = "ready" | "playing" | "paused" | "stalled";

export interface NetworkHold {
  trackId: string;
  resume: boolean;
}

export interface PlayTrackOptions {
  source?: QueueSource;
  context?: PlaybackContext;
  contextTracks?: readonly Track[];
  startPositionMs?: number;
}

/** The playback preferences of the account that the player reads. */
export interface PlaybackPreferences {
  autoplay?: boolean;
  gaplessPlayback?: boolean;
  volumeNormalization?: boolean;
  autoResume?: boolean;
  rememberQueue?: boolean;
  crossfadeSeconds?: number;
  defaultVolume?: number;
}

export interface PlayerFields {
  nowPlaying: Track | null;
  context: PlaybackContext;
  queue: QueueItem[];
  originalQueue: QueueItem[];
  queueIndex: number;
  history: string[];
  isPlaying: boolean;
  volume: number;
  isMuted: boolean;
  progress: number;
  duration: number;
  buffered: number;
  shuffle: ShuffleMode;
  repeatMode: RepeatMode;
  status: PlayerStatus;
  error: PlayerError | null;
  recovery: RecoveryState;
  networkHold: NetworkHold | null;
  seekNonce: number;
  pendingSeekMs: number | null;
  loadNonce: number;
  jam: JamBinding | null;
  clockOffsetMs: number;
  isScrubbing: boolean;
  isFullScreen: boolean;
  isFetchingRecommendations: boolean;
  crossfadeDurationMs: number;
  immediateFade: boolean;
  autoplay: boolean;
  gaplessPlayback: boolean;
  volumeNormalization: boolean;
  autoResume: boolean;
  rememberQueue: boolean;
}

export interface PlayerActions {
  playTrack(track: Track, options?: PlayTrackOptions): void;
  pause(): void;
  resume(): void;
  togglePlayback(): void;
  seek(positionMs: number): void;
  beginScrub(): void;
  endScrub(positionMs: number): void;
  next(immediate?: boolean): void;
  previous(immediate?: boolean): void;
  jumpToQueueIndex(index: number): void;
  addToQueue(track: Track, source?: QueueSource): void;
  playNow(track: Track, source?: QueueSource): void;
  enqueueTracks(tracks: readonly Track[], source?: QueueSource): void;
  removeFromQueue(uid: string): void;
  setUpcomingQueue(items: readonly QueueItem[]): void;
  clearQueue(): void;
  toggleShuffle(): void;
  cycleRepeatMode(): void;
  setVolume(volume: number): void;
  toggleMute(): void;
  reportProgress(ms: number): void;
  reportDuration(ms: number): void;
  reportBuffered(ms: number): void;
  reportStatus(status: ReportedStatus): void;
  reportEnded(): void;
  reportCrossfadeTrigger(): void;
  reportError(code: PlayerErrorCode | string, retryAfterSeconds?: number | null): void;
  clearError(): void;
  hydratePreferences(preferences: PlaybackPreferences | null | undefined): void;
  setIsFullScreen(flag: boolean): void;
  toggleFullScreen(): void;
  /** Puts a remembered queue back (nothing plays); the queue is replaced wholesale. */
  restoreQueue(items: readonly QueueItem[], index: number, positionMs: number): void;
  /** Makes the page's connectivity monitor available to recovery; returns the unbinding. */
  bindConnectivity(monitor: ConnectivityMonitor): () => void;
}

export type PlayerState = PlayerFields & PlayerActions;
export type PlayerStore = StoreApi<PlayerState> & {
  subscribe: {
    (listener: (state: PlayerState, previous: PlayerState) => void): () => void;
    <U>(
      selector: (state: PlayerState) => U,
      listener: (selected: U, previous: U) => void,
      options?: { equalityFn?: (a: U, b: U) => boolean; fireImmediately?: boolean },
    ): () => void;
  };
};

export interface PlayerStoreDeps {
  /** Uniform fraction in [0, 1): uids and shuffling. */
  random: () => number;
  recommend: RecommendAction;
  storage: () => Storage | null;
  now: () => number;
  notice: (message: string) => void;
  broadcastJamIntent: (intent: JamIntent) => void;
  withRemoteApply: <T>(run: () => T) => T;
}

export const QUEUE_KEY = STORAGE_KEYS.queue;
export const QUEUE_INDEX_KEY = STORAGE_KEYS.queueIndex;
export const PROGRESS_KEY = STORAGE_KEYS.progress;

export const HISTORY_LIMIT = 100;
export const MAX_CROSSFADE_SECONDS = 12;
export const SMART_TOP_UP_DELAY_MS = 800;
export const SMART_SHUFFLE_NOTICE = "Smart Shuffle recommendations will be added to the Queue";
const SMART_QUEUE_CAP = 25;
const RESTART_THRESHOLD_MS = 3000;

export const INITIAL_CONTEXT: PlaybackContext = Object.freeze({ type: "unknown", id: null, label: null });

export function initialPlayerFields(): PlayerFields {
  return {
    nowPlaying: null,
    context: { ...INITIAL_CONTEXT },
    queue: [],
    originalQueue: [],
    queueIndex: -1,
    history: [],
    isPlaying: false,
    volume: 0.8,
    isMuted: false,
    progress: 0,
    duration: 0,
    buffered: 0,
    shuffle: "off",
    repeatMode: "off",
    status: "idle",
    error: null,
    recovery: { ...INITIAL_RECOVERY },
    networkHold: null,
    seekNonce: 0,
    pendingSeekMs: null,
    loadNonce: 0,
    jam: null,
    clockOffsetMs: 0,
    isScrubbing: false,
    isFullScreen: false,
    isFetchingRecommendations: false,
    crossfadeDurationMs: 6000,
    immediateFade: false,
    autoplay: true,
    gaplessPlayback: true,
    volumeNormalization: true,
    autoResume: true,
    rememberQueue: true,
  };
}

/** The page's local storage, or null where it cannot be reached. */
export function browserStorage(): Storage | null {
  try {
    return typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    return null;
  }
}

function defaultDeps(): PlayerStoreDeps {
  return {
    random: Math.random,
    recommend: getPersonalizedRecommendationsAction,
    storage: browserStorage,
    now: () => Date.now(),
    notice: showPlayerNotice,
    // No Jam until one is wired in (the page's store is, in playerStore.ts).
    broadcastJamIntent: () => {},
    withRemoteApply: (run) => run(),
  };
}

const isFiniteNumber = (value: unknown): value is number => typeof value === "number" && Number.isFinite(value);
const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

function isReadOnlyGuest(state: PlayerFields): boolean {
  return state.jam !== null && !state.jam.canControlPlayback;
}

function isQueueLocked(state: PlayerFields): boolean {
  return state.jam !== null && !state.jam.canAddToQueue;
}

// A station only when the id is a station's UUID: a genre plays as radio with "genre:" + slug.
const isRadioStation = isStationContext;

/** The queue item that holds nowPlaying, when nowPlaying is still in the queue at its index. */
function currentItem(state: PlayerFields): QueueItem | null {
  const item = state.queue[state.queueIndex];
  if (item === undefined || state.nowPlaying === null) return null;
  return isSameTrack(item.track.id, state.nowPlaying.id) ? item : null;
}

/** The network hold, when it is the loaded track's: one left behind with another track is over. */
function ownHold(state: PlayerFields): NetworkHold | null {
  const hold = state.networkHold;
  return hold !== null && isSameTrack(hold.trackId, state.nowPlaying?.id) ? hold : null;
}

function pushHistory(history: readonly string[], previous: Track | null): string[] {
  if (previous === null) return [...history];
  return [previous.id, ...history].slice(0, HISTORY_LIMIT);
}

/** Seeds of a recommendation request: what plays, the queue back from it, then history. */
export function defaultSeeds(state: PlayerFields): string[] {
  const candidates: unknown[] = [];
  if (state.nowPlaying) candidates.push(state.nowPlaying.id);
  for (let i = Math.min(state.queueIndex, state.queue.length - 1); i >= 0; i -= 1) {
    candidates.push(state.queue[i]?.track.id);
  }
  candidates.push(...state.history);
  const seeds: string[] = [];
  for (const candidate of candidates) {
    const id = shortTrackId(candidate);
    if (id !== "" && !seeds.includes(id)) seeds.push(id);
    if (seeds.length === 5) break;
  }
  return seeds;
}

/** Short ids of every queue item and history entry, in that order, once each. */
export function exclusionIds(state: PlayerFields): string[] {
  const seen = new Set<string>();
  for (const item of state.queue) seen.add(shortTrackId(item.track.id));
  for (const id of state.history) seen.add(shortTrackId(id));
  seen.delete("");
  return [...seen];
}

/** Where items the user queues go: after the current item and every user item that follows it. */
export function userInsertionPoint(queue: readonly QueueItem[], queueIndex: number): number {
  let point = queueIndex + 1;
  while (point < queue.length && queue[point]?.source === "user") point += 1;
  return point;
}

export function createPlayerStore(overrides: Partial<PlayerStoreDeps> = {}): PlayerStore {
  const deps: PlayerStoreDeps = { ...defaultDeps(), ...overrides };

  let uidCounter = 0;
  /**
   * The order saved when shuffle went on. originalQueue still holds it only while it is this very list;
   * a queue replaced wholesale (here or by a remote queue) drops it.
   */
  let savedOrder: QueueItem[] | null = null;
  let runningRequests = 0;
  let topUpTimer: ReturnType<typeof setTimeout> | null = null;
  let stallTimer: ReturnType<typeof setTimeout> | null = null;
  let monitor: ConnectivityMonitor | null = null;
  /** A track that ends while an end-of-queue fetch runs: a failed fetch then stops at the end. */
  let endStopPending = false;
  /**
   * A Next at the end of the queue that came while a smart request of another kind ran: it is carried
   * out when that request settles, unless the player moved on meanwhile.
   */
  let pendingNext: { immediate: boolean; loadNonce: number; queueIndex: number } | null = null;
  /** loadNonce of a track whose early end-of-queue fetch (from the crossfade trigger) found nothing. */
  let quietFetchFailedFor: number | null = null;

  function newUid(): string {
    uidCounter += 1;
    const random = deps.random().toString(36).slice(2, 8).padEnd(6, "0");
    return `q${uidCounter.toString(36)}${random}`;
  }

  function makeItem(track: Track, source: QueueSource): QueueItem {
    return { uid: newUid(), track, addedByUserId: null, source };
  }

  function shuffled<T>(items: readonly T[]): T[] {
    const result = [...items];
    for (let k = result.length - 1; k >= 1; k -= 1) {
      const j = Math.min(k, Math.floor(deps.random() * (k + 1)));
      [result[k], result[j]] = [result[j] as T, result[k] as T];
    }
    return result;
  }

  /** Remembers the queue and where in it the player stands (the position is saved with the page). */
  function rememberPlace(queue: readonly QueueItem[], queueIndex: number): void {
    const storage = deps.storage();
    if (storage !== null) writeRememberedPlace(storage, queue, queueIndex);
  }

  function remembers(state: PlayerFields): boolean {
    return state.rememberQueue && state.jam === null;
  }

  function broadcast(intent: JamIntent): void {
    try {
      deps.broadcastJamIntent(intent);
    } catch {
      // The Jam channel reports its own failures.
    }
  }

  const store = createStore<PlayerState>()(
    subscribeWithSelector((set, get) => {
      async function requestRecommendations(
        count: number,
        mode: RecommendationMode,
        seeds: readonly string[],
        filter: boolean,
      ): Promise<Track[]> {
        const state = get();
        if (seeds.length === 0) return [];
        const exclude = exclusionIds(state);
        const excluded = new Set(exclude);
        runningRequests += 1;
        set({ isFetchingRecommendations: true });
        try {
          const tracks = await deps.recommend({
            seeds,
            limit: count,
            mode,
            exclude: exclude.slice(0, 200),
            station: isRadioStation(state.context) ? state.context.id : null,
          });
          const list = Array.isArray(tracks) ? tracks.filter(isPlayableTrack) : [];
          return filter ? list.filter((track) => !excluded.has(shortTrackId(track.id))) : list;
        } catch {
          return [];
        } finally {
          runningRequests -= 1;
          set({ isFetchingRecommendations: runningRequests > 0 });
        }
      }

      function stopAtEnd(immediate: boolean): void {
        const state = get();
        set({
          isPlaying: false,
          status: state.nowPlaying === null ? "idle" : "paused",
          progress: 0,
          pendingSeekMs: 0,
          seekNonce: state.seekNonce + 1,
          immediateFade: immediate,
        });
      }

      function restart(): void {
        const state = get();
        set({ progress: 0, pendingSeekMs: 0, seekNonce: state.seekNonce + 1 });
      }

      /** Fields that make queue[index] current and ask for it to be loaded. */
      function loadFields(state: PlayerFields, item: QueueItem, index: number) {
        return {
          nowPlaying: item.track,
          queueIndex: index,
          progress: 0,
          duration: item.track.durationMs,
          buffered: 0,
          isPlaying: true,
          status: "loading" as const,
          loadNonce: state.loadNonce + 1,
          error: null,
        };
      }

      /** Carries out a Next held while a smart request ran, once no request runs any more. */
      function honourPendingNext(): void {
        const held = pendingNext;
        if (held === null || runningRequests > 0) return;
        pendingNext = null;
        endStopPending = false;
        const state = get();
        if (state.loadNonce !== held.loadNonce || state.queueIndex !== held.queueIndex) return;
        if (state.queueIndex + 1 < state.queue.length) advance(held.immediate, false);
        else stopAtEnd(held.immediate);
      }

      function armTopUp(trackId: string): void {
        if (topUpTimer !== null) clearTimeout(topUpTimer);
        topUpTimer = setTimeout(() => {
          topUpTimer = null;
          void runTopUp(trackId);
        }, SMART_TOP_UP_DELAY_MS);
      }

      async function runTopUp(trackId: string): Promise<void> {
        const state = get();
        if (state.shuffle !== "smart" || state.nowPlaying === null || runningRequests > 0 || state.jam !== null) return;
        const seed = shortTrackId(trackId);
        const tracks = await requestRecommendations(5, "discover", seed === "" ? [] : [seed], true);
        applyTopUp(tracks);
        honourPendingNext();
      }

      function applyTopUp(tracks: Track[]): void {
        const after = get();
        if (after.shuffle !== "smart" || tracks.length === 0) return;
        const queue = [...after.queue];
        let upcomingSmart = queue.filter((item, i) => i > after.queueIndex && item.source === "smart").length;
        const keep = Math.max(0, SMART_QUEUE_CAP - tracks.length);
        if (upcomingSmart >= SMART_QUEUE_CAP) {
          for (let i = queue.length - 1; i > after.queueIndex && upcomingSmart > keep; i -= 1) {
            if (queue[i]?.source === "smart") {
              queue.splice(i, 1);
              upcomingSmart -= 1;
            }
          }
        }
        set({ queue: [...queue, ...tracks.map((track) => makeItem(track, "smart"))] });
      }

      async function immediateSmartRequest(): Promise<void> {
        const tracks = await requestRecommendations(5, "discover", defaultSeeds(get()), true);
        const after = get();
        if (after.shuffle === "smart" && tracks.length > 0 && after.jam === null) {
          const queue = [...after.queue, ...tracks.map((track) => makeItem(track, "smart"))];
          if (remembers(after)) rememberPlace(queue, after.queueIndex);
          set({ queue });
        }
        honourPendingNext();
      }

      function endOfQueueFetchApplies(state: PlayerFields): "smart" | "autoplay" | null {
        if (state.jam !== null || state.nowPlaying === null) return null;
        if (state.shuffle === "smart") return "smart";
        if (state.repeatMode === "context" && state.queue.length > 0) return null;
        if (state.autoplay || isRadioStation(state.context)) return "autoplay";
        return null;
      }

      async function endOfQueueFetch(kind: "smart" | "autoplay", immediate: boolean, early: boolean): Promise<void> {
        if (runningRequests > 0) {
          if (!early) {
            endStopPending = true;
            const state = get();
            pendingNext = { immediate, loadNonce: state.loadNonce, queueIndex: state.queueIndex };
            set({ status: "loading" });
          }
          return;
        }
        endStopPending = !early;
        if (!early) set({ status: "loading" });
        const start = get();
        const tracks = await requestRecommendations(10, kind === "smart" ? "discover" : "continue", defaultSeeds(start), true);
        // This fetch answers a Next held while it ran.
        pendingNext = null;
        const state = get();
        if (state.queue !== start.queue || state.queueIndex !== start.queueIndex || state.loadNonce !== start.loadNonce) {
          return;
        }
        const holds = kind === "smart" ? state.shuffle === "smart" : state.autoplay || isRadioStation(state.context);
        if (tracks.length === 0 || !holds || state.jam !== null) {
          if (endStopPending) stopAtEnd(immediate);
          else quietFetchFailedFor = state.loadNonce;
          endStopPending = false;
          return;
        }
        endStopPending = false;
        const appended = tracks.map((track) => makeItem(track, kind));
        const queue = [...state.queue, ...appended];
        const index = state.queue.length;
        if (remembers(state)) {
          rememberPlace(queue, index);
        }
        set({
          ...loadFields(state, appended[0] as QueueItem, index),
          queue,
          history: pushHistory(state.history, state.nowPlaying),
          immediateFade: immediate,
        });
      }

      /**
       * The advance of `next`; `early` marks the crossfade trigger's advance while the track still plays.
       * `chosen` marks a move to the next item that the user asked for by name (`playNow`): repeating the
       * current track does not hold it back.
       */
      function advance(immediate: boolean, early: boolean, chosen = false): void {
        const state = get();
        if (isReadOnlyGuest(state)) return;
        if (state.repeatMode === "track" && state.nowPlaying !== null && !chosen) {
          set({ progress: 0, pendingSeekMs: 0, seekNonce: state.seekNonce + 1, isPlaying: true });
          return;
        }
        const i = state.queueIndex + 1;
        if (i >= state.queue.length) {
          const fetchKind = endOfQueueFetchApplies(state);
          if (state.repeatMode === "context" && state.queue.length > 0 && fetchKind !== "smart") {
            const first = state.queue[0] as QueueItem;
            set({ ...loadFields(state, first, 0), immediateFade: immediate });
            if (state.shuffle === "smart") armTopUp(first.track.id);
            return;
          }
          if (fetchKind !== null) {
            if (!early && quietFetchFailedFor === state.loadNonce && runningRequests === 0) {
              stopAtEnd(immediate);
              return;
            }
            void endOfQueueFetch(fetchKind, immediate, early);
            return;
          }
          if (!early) stopAtEnd(immediate);
          return;
        }
        const item = state.queue[i] as QueueItem;
        set({
          ...loadFields(state, item, i),
          history: pushHistory(state.history, state.nowPlaying),
          immediateFade: immediate,
        });
        const after = get();
        if (after.shuffle === "smart" && after.jam === null) {
          if (after.queue.length - 1 - i <= 2 && runningRequests === 0) void immediateSmartRequest();
          else armTopUp(item.track.id);
        }
        if (remembers(after)) rememberPlace(after.queue, i);
      }

      function decide(code: PlayerErrorCode, retryAfterSeconds: number | null, online: boolean): void {
        const state = get();
        const track = state.nowPlaying;
        if (track === null) {
          set({
            recovery: { ...INITIAL_RECOVERY },
            error: playerError(code, null, retryAfterSeconds, deps.now()),
            status: "error",
            isPlaying: false,
          });
          return;
        }
        const follows = state.queueIndex + 1 < state.queue.length;
        // A skip starts the next track: never for a track that was not meant to play (one restored
        // paused), which would start playback by itself.
        const canSkip =
          state.isPlaying &&
          state.jam === null &&
          state.repeatMode !== "track" &&
          (follows || state.repeatMode === "context" || state.shuffle === "smart" || state.autoplay);
        let outcome = recoveryDecision(state.recovery, track.id, code, canSkip, online);
        // A service that keeps failing is waited for through the monitor's probe; without one nothing
        // would end the wait.
        if (outcome.kind === "wait" && outcome.code !== "offline" && monitor === null) {
          outcome = { kind: "stop", state: { ...INITIAL_RECOVERY } };
        }
        switch (outcome.kind) {
          case "wait": {
            const waiting = outcome.code;
            set({
              recovery: outcome.state,
              networkHold: { trackId: track.id, resume: state.isPlaying || (ownHold(state)?.resume ?? false) },
              error: playerError(waiting, track.id, waiting === "offline" ? null : retryAfterSeconds, deps.now()),
              status: "error",
              isPlaying: false,
            });
            // The host answers, yet the service failed the request: the monitor probes it until it
            // answers well, and then releases the hold as it does when the network comes back.
            if (waiting !== "offline") monitor?.reportServiceDown();
            return;
          }
          case "retry": {
            const recovery = outcome.state;
            set({ recovery, status: "loading", error: null });
            setTimeout(() => {
              const now = get();
              if (now.recovery !== recovery || !isSameTrack(now.nowPlaying?.id, track.id)) return;
              set({ loadNonce: now.loadNonce + 1, status: "loading" });
            }, outcome.delayMs);
            return;
          }
          case "skip":
            set({ recovery: outcome.state });
            get().next();
            set({ error: skipNotice(track.title, track.id, deps.now()) });
            return;
          case "stop":
            set({
              recovery: outcome.state,
              error: playerError(code, track.id, retryAfterSeconds, deps.now()),
              status: "error",
              isPlaying: false,
            });
            return;
        }
      }

      function armStallWatch(): void {
        const state = get();
        const watched = { loadNonce: state.loadNonce, track: state.nowPlaying, progress: state.progress };
        if (stallTimer !== null) clearTimeout(stallTimer);
        stallTimer = setTimeout(() => {
          stallTimer = null;
          const now = get();
          if (
            now.status === "stalled" &&
            now.isPlaying &&
            now.loadNonce === watched.loadNonce &&
            now.nowPlaying === watched.track &&
            now.progress === watched.progress
          ) {
            now.reportError("network");
          }
        }, STALL_TIMEOUT_MS);
      }

      function releaseHold(online: boolean): void {
        const state = get();
        const hold = state.networkHold;
        if (!online || hold === null) return;
        if (state.nowPlaying === null || !isSameTrack(hold.trackId, state.nowPlaying.id)) {
          set({ networkHold: null });
          return;
        }
        set({
          networkHold: null,
          error: null,
          isPlaying: hold.resume,
          status: "loading",
          loadNonce: state.loadNonce + 1,
        });
      }

      return {
        ...initialPlayerFields(),

        playTrack(track, options = {}) {
          const state = get();
          if (isReadOnlyGuest(state) || !isPlayableTrack(track)) return;
          const source = options.source ?? "user";
          let base: QueueItem[];
          let wholesale = true;
          if (options.contextTracks !== undefined) {
            base = options.contextTracks.filter(isPlayableTrack).map((t) => makeItem(t, "context"));
          } else if (options.context?.type === "queue" && state.queue.length > 0) {
            base = state.queue;
            wholesale = false;
          } else {
            base = [makeItem(track, source)];
          }
          let index = base.findIndex((item) => isSameTrack(item.track.id, track.id));
          if (index < 0) {
            base = [...base, makeItem(track, source)];
            index = base.length - 1;
          }
          const start = isFiniteNumber(options.startPositionMs) ? Math.max(0, options.startPositionMs) : null;
          if (wholesale) savedOrder = null;
          set({
            nowPlaying: track,
            context: options.context ?? state.context,
            queue: base,
            queueIndex: index,
            originalQueue: wholesale ? [] : state.originalQueue,
            history: pushHistory(state.history, state.nowPlaying),
            isPlaying: true,
            progress: start ?? 0,
            duration: track.durationMs,
            buffered: 0,
            status: "loading",
            error: null,
            loadNonce: state.loadNonce + 1,
            pendingSeekMs: start,
            seekNonce: start === null ? state.seekNonce : state.seekNonce + 1,
            immediateFade: true,
          });
          const intent: JamIntent = { type: "PLAY", positionMs: Math.round(start ?? 0), trackId: track.id };
          if (track.durationMs > 0) intent.durationMs = track.durationMs;
          broadcast(intent);
        },

        pause() {
          const state = get();
          if (isReadOnlyGuest(state)) return;
          const hold = ownHold(state);
          set({
            isPlaying: false,
            status: "paused",
            networkHold: hold === null ? null : { ...hold, resume: false },
          });
          broadcast({ type: "PAUSE", positionMs: Math.round(state.progress) });
        },

        resume() {
          const state = get();
          if (isReadOnlyGuest(state) || state.nowPlaying === null) return;
          const hold = ownHold(state);
          if (hold !== null) {
            if (monitor !== null && !monitor.isOnline()) {
              set({ networkHold: { ...hold, resume: true } });
              return;
            }
            set({
              networkHold: null,
              error: null,
              isPlaying: true,
              status: "loading",
              loadNonce: state.loadNonce + 1,
            });
          } else if (state.isPlaying && (state.status === "loading" || state.status === "stalled")) {
            // Already on its way: the track is not playing yet, and the watch on its start stays. The
            // press still answers a notice shown (a skipped song's), as any press of play does.
            set({ networkHold: null, error: null });
          } else {
            set({ isPlaying: true, status: "playing", error: null, networkHold: null });
          }
          broadcast({ type: "PLAY", positionMs: Math.round(get().progress) });
        },

        togglePlayback() {
          if (get().isPlaying) get().pause();
          else get().resume();
        },

        seek(positionMs) {
          const state = get();
          if (isReadOnlyGuest(state) || state.nowPlaying === null || !isFiniteNumber(positionMs)) return;
          const limit = state.duration > 0 ? state.duration : state.nowPlaying.durationMs;
          const target = clamp(positionMs, 0, Math.max(0, limit));
          set({ progress: target, pendingSeekMs: target, seekNonce: state.seekNonce + 1 });
          broadcast({ type: "SEEK", positionMs: Math.round(target) });
        },

        beginScrub() {
          set({ isScrubbing: true });
        },

        endScrub(positionMs) {
          set({ isScrubbing: false });
          get().seek(positionMs);
        },

        next(immediate = true) {
          advance(immediate, false);
        },

        previous(immediate = true) {
          const state = get();
          if (isReadOnlyGuest(state)) return;
          if (state.progress > RESTART_THRESHOLD_MS) {
            restart();
            return;
          }
          // After the current item was removed, queueIndex already points at the item before it.
          const target = currentItem(state) === null && state.nowPlaying !== null ? state.queueIndex : state.queueIndex - 1;
          const item = state.queue[target];
          if (target < 0 || item === undefined) {
            restart();
            return;
          }
          set({ ...loadFields(state, item, target), immediateFade: immediate });
        },

        jumpToQueueIndex(index) {
          const state = get();
          if (isReadOnlyGuest(state) || !Number.isInteger(index)) return;
          const item = state.queue[index];
          if (item === undefined) return;
          set({
            ...loadFields(state, item, index),
            history: pushHistory(state.history, state.nowPlaying),
            immediateFade: true,
          });
        },

        addToQueue(track, source = "user") {
          const state = get();
          if (isQueueLocked(state) || !isPlayableTrack(track)) return;
          const point = userInsertionPoint(state.queue, state.queueIndex);
          const queue = [...state.queue];
          queue.splice(point, 0, makeItem(track, source));
          set({ queue });
          broadcast({ type: "QUEUE_ADD", trackId: track.id });
          if (get().nowPlaying === null) deps.withRemoteApply(() => get().next());
        },

        playNow(track, source = "user") {
          const state = get();
          if (isQueueLocked(state) || !isPlayableTrack(track)) return;
          const queue = [...state.queue];
          queue.splice(state.queueIndex + 1, 0, makeItem(track, source));
          set({ queue });
          advance(true, false, true);
        },

        enqueueTracks(tracks, source = "user") {
          const state = get();
          if (isQueueLocked(state) || !Array.isArray(tracks)) return;
          const items = tracks.filter(isPlayableTrack).map((track) => makeItem(track, source));
          if (items.length === 0) return;
          const point = userInsertionPoint(state.queue, state.queueIndex);
          const queue = [...state.queue];
          queue.splice(point, 0, ...items);
          set({ queue });
          if (get().nowPlaying === null) get().next();
        },

        removeFromQueue(uid) {
          const state = get();
          const removed = state.queue.findIndex((item) => item.uid === uid);
          if (removed < 0) return;
          const queue = state.queue.filter((_, i) => i !== removed);
          let queueIndex = state.queueIndex;
          // Removing the current item keeps it playing; what followed it plays next.
          if (removed <= state.queueIndex) queueIndex -= 1;
          queueIndex = Math.min(queueIndex, queue.length - 1);
          const originalQueue = state.originalQueue.filter((item) => item.uid !== uid);
          if (savedOrder === state.originalQueue) savedOrder = originalQueue;
          set({ queue, queueIndex, originalQueue });
        },

        setUpcomingQueue(items) {
          const state = get();
          if (!Array.isArray(items)) return;
          set({ queue: [...state.queue.slice(0, state.queueIndex + 1), ...items.filter(isQueueItem)] });
        },

        clearQueue() {
          const state = get();
          const current = currentItem(state);
          savedOrder = null;
          set({
            queue: current === null ? [] : [current],
            queueIndex: current === null ? -1 : 0,
            originalQueue: [],
          });
        },

        toggleShuffle() {
          const state = get();
          const played = state.queue
            .slice(0, state.queueIndex + 1)
            .filter((item, i) => item.source !== "smart" || i === state.queueIndex);
          const upcoming = state.queue.slice(state.queueIndex + 1);
          const notSmart = (item: QueueItem) => item.source !== "smart";
          if (state.shuffle === "off") {
            savedOrder = upcoming;
            set({
              shuffle: "normal",
              queue: [...played, ...shuffled(upcoming.filter(notSmart))],
              queueIndex: played.length - 1,
              originalQueue: upcoming,
            });
            return;
          }
          if (state.shuffle === "normal" && state.jam === null) {
            set({ shuffle: "smart" });
            deps.notice(SMART_SHUFFLE_NOTICE);
            void startSmartShuffle();
            return;
          }
          const kept = new Set(played.map((item) => item.uid));
          // Saved items played since shuffle went on come back as new entries (uids stay unique).
          const saved = savedOrder !== null && state.originalQueue === savedOrder;
          const restored = (saved ? state.originalQueue : upcoming)
            .filter(notSmart)
            .map((item) => (kept.has(item.uid) ? makeItem(item.track, item.source) : item));
          savedOrder = null;
          set({
            shuffle: "off",
            queue: [...played, ...restored],
            queueIndex: played.length - 1,
            originalQueue: [],
          });
        },

        cycleRepeatMode() {
          const order: Record<RepeatMode, RepeatMode> = { off: "context", context: "track", track: "off" };
          set({ repeatMode: order[get().repeatMode] });
        },

        setVolume(volume) {
          const next = isFiniteNumber(volume) ? clamp(volume, 0, 1) : 0;
          set({ volume: next, isMuted: next === 0 });
        },

        toggleMute() {
          set({ isMuted: !get().isMuted });
        },

        reportProgress(ms) {
          const state = get();
          if (state.isScrubbing || state.status === "loading" || !isFiniteNumber(ms)) return;
          set({ progress: Math.max(0, ms) });
        },

        reportDuration(ms) {
          if (isFiniteNumber(ms) && ms > 0) set({ duration: ms });
        },

        reportBuffered(ms) {
          if (isFiniteNumber(ms) && ms >= 0) set({ buffered: ms });
        },

        reportStatus(status) {
          const state = get();
          if (status === "playing" && !isInitialRecovery(state.recovery)) set({ recovery: { ...INITIAL_RECOVERY } });
          if (status === "stalled" && state.isPlaying && state.status !== "stalled") armStallWatch();
          if (status === "playing" && !state.isPlaying) {
            set({ status: "playing", isPlaying: true });
            return;
          }
          if (status === "paused" && state.isPlaying && state.jam === null) {
            set({ status: "paused", isPlaying: false });
            return;
          }
          if (status === "ready" && state.isPlaying && (state.status === "loading" || state.status === "stalled")) return;
          if (status === "ready" || status === "playing" || status === "paused" || status === "stalled") set({ status });
        },

        reportEnded() {
          const state = get();
          if (state.jam !== null && state.jam.role !== "host") {
            set({ isPlaying: false, status: "paused" });
            return;
          }
          get().next();
        },

        reportCrossfadeTrigger() {
          const state = get();
          if (state.jam !== null || state.repeatMode === "track") return;
          const follows =
            state.queueIndex + 1 < state.queue.length ||
            (state.repeatMode === "context" && state.queue.length > 0) ||
            endOfQueueFetchApplies(state) !== null;
          if (!follows) return;
          deps.withRemoteApply(() => advance(false, true));
        },

        reportError(code, retryAfterSeconds = null) {
          const known: PlayerErrorCode = isPlayerErrorCode(code) ? code : "unknown";
          const retryAfter = isFiniteNumber(retryAfterSeconds) && retryAfterSeconds >= 0 ? retryAfterSeconds : null;
          const state = get();
          const bound = monitor;
          if (state.nowPlaying === null || bound === null || known === "offline" || !isHealthChecked(known)) {
            decide(known, retryAfter, known !== "offline");
            return;
          }
          if (!bound.isOnline()) {
            decide(known, retryAfter, false);
            return;
          }
          const trackId = state.nowPlaying.id;
          const loadNonce = state.loadNonce;
          set({ status: "loading", error: null });
          void bound.check().then(
            (online) => {
              const now = get();
              if (now.loadNonce !== loadNonce || !isSameTrack(now.nowPlaying?.id, trackId)) return;
              decide(known, retryAfter, online === true);
            },
            () => {
              const now = get();
              if (now.loadNonce !== loadNonce || !isSameTrack(now.nowPlaying?.id, trackId)) return;
              decide(known, retryAfter, false);
            },
          );
        },

        clearError() {
          set({ error: null, status: get().nowPlaying === null ? "idle" : "ready" });
        },

        hydratePreferences(preferences) {
          if (typeof preferences !== "object" || preferences === null) return;
          const state = get();
          const patch: Partial<PlayerFields> = {};
          for (const key of ["autoplay", "gaplessPlayback", "volumeNormalization", "autoResume", "rememberQueue"] as const) {
            const value = preferences[key];
            if (typeof value === "boolean") patch[key] = value;
          }
          if (isFiniteNumber(preferences.crossfadeSeconds)) {
            patch.crossfadeDurationMs = clamp(preferences.crossfadeSeconds, 0, MAX_CROSSFADE_SECONDS) * 1000;
          }
          if (isFiniteNumber(preferences.defaultVolume) && !state.isPlaying && state.status === "idle") {
            patch.volume = clamp(preferences.defaultVolume / 100, 0, 1);
          }
          set(patch);
        },

        setIsFullScreen(flag) {
          set({ isFullScreen: flag === true });
        },

        toggleFullScreen() {
          const flip = () => set({ isFullScreen: !get().isFullScreen });
          if (typeof document === "undefined" || typeof window === "undefined" || window.innerWidth < 768) {
            flip();
            return;
          }
          const request = document.fullscreenElement
            ? document.exitFullscreen()
            : document.documentElement.requestFullscreen();
          void Promise.resolve(request).catch(() => {
            console.error("Fullscreen API failed");
            flip();
          });
        },

        restoreQueue(items, index, positionMs) {
          const state = get();
          if (state.jam !== null || !Array.isArray(items)) return;
          const queue = items.filter(isQueueItem);
          const item = queue[index];
          if (item === undefined) return;
          savedOrder = null;
          set({
            queue,
            queueIndex: index,
            originalQueue: [],
            nowPlaying: item.track,
            duration: item.track.durationMs,
            progress: isFiniteNumber(positionMs) ? Math.max(0, positionMs) : 0,
            isPlaying: false,
            status: "ready",
            loadNonce: state.loadNonce + 1,
          });
        },

        bindConnectivity(next) {
          monitor = next;
          const unsubscribe = next.subscribe((online) => releaseHold(online));
          return () => {
            unsubscribe();
            if (monitor === next) monitor = null;
          };
        },
      };

      async function startSmartShuffle(): Promise<void> {
        const state = get();
        const upcoming = state.queue.slice(state.queueIndex + 1).filter((item) => item.source !== "smart");
        let seeds: string[];
        let limit: number;
        if (upcoming.length > 0) {
          seeds = upcoming
            .slice(0, 10)
            .map((item) => shortTrackId(item.track.id))
            .filter((id) => id !== "");
          limit = Math.max(20, Math.floor(upcoming.length / 2));
        } else {
          if (state.nowPlaying === null) return;
          const seed = shortTrackId(state.nowPlaying.id);
          seeds = seed === "" ? [] : [seed];
          limit = 20;
        }
        const tracks = await requestRecommendations(limit, "discover", seeds, false);
        applySmartShuffle(tracks, upcoming.length === 0);
        honourPendingNext();
      }

      function applySmartShuffle(tracks: Track[], append: boolean): void {
        const after = get();
        if (after.shuffle !== "smart" || tracks.length === 0) return;
        const items = tracks.map((track) => makeItem(track, "smart"));
        const queue = [...after.queue];
        if (append) {
          queue.push(...items);
        } else {
          let position = after.queueIndex + 2;
          for (const item of items) {
            if (position < queue.length) queue.splice(position, 0, item);
            else queue.push(item);
            position += 2;
          }
        }
        set({ queue });
      }
    }),
  );
  return store as PlayerStore;
}

/** A track record the player can hold: a non-empty text id and the fields every view reads. */
export function isPlayableTrack(value: unknown): value is Track {
  if (typeof value !== "object" || value === null) return false;
  const track = value as Partial<Track>;
  return (
    typeof track.id === "string" &&
    track.id.trim() !== "" &&
    typeof track.title === "string" &&
    Array.isArray(track.artists) &&
    isFiniteNumber(track.durationMs) &&
    typeof track.isExplicit === "boolean"
  );
}

function isQueueItem(value: unknown): value is QueueItem {
  if (typeof value !== "object" || value === null) return false;
  const item = value as Partial<QueueItem>;
  return typeof item.uid === "string" && item.uid !== "" && typeof item.source === "string" && isPlayableTrack(item.track);
}
