// The playback controller: binds the player store to the audio engine. It
// restores the remembered queue, turns each load request into a source and
// an engine call, turns the engine's events into the store's reports, keeps
// the engine in step with the store's intent, preloads what comes next, saves
// the queue when the page is hidden, and feeds the play reports and the
// browser's media session.

import type { ConnectivityMonitor } from "../../api/images";
import type { UserPreferences } from "../../api/account-contracts";
import type { EngineEventName, EngineListener, EngineMediaElement, SoundSettings } from "./engine";
import type { MediaSessionDeps } from "./mediaSession";
import { startMediaSession } from "./mediaSession";
import { offlineUri, type OfflineAccess } from "./offline";
import { forgetRememberedQueue, readRememberedQueue, writeRememberedQueue } from "./persistence";
import type { PlayReporter } from "./playReports";
import { classifyFailure, classifyMediaError, classifyPlayRejection } from "./recovery";
import type { SoundSettingsStore } from "./soundSettings";
import type { PlayerState, PlayerStore } from "./store";
import type { StreamResolver } from "./streams";
import { isSameTrack, shortTrackId } from "./trackIds";

export const STUCK_LOAD_MS = 20_000;
export const PLAY_RETRY_MS = 300;
export const PROGRESS_STEP_MS = 250;

/** What the controller uses of the audio engine. */
export interface ControlledEngine {
  addEventListener(name: EngineEventName, listener: EngineListener): void;
  removeEventListener(name: EngineEventName, listener: EngineListener): void;
  getActiveAudio(): EngineMediaElement;
  playUrl(url: string, crossfadeMs: number, immediate?: boolean): Promise<void>;
  /** A skip: whatever sounds fades out at once, before the next track's source is known. */
  fadeOutNow(): void;
  /** Builds or resumes the audio context; settles once it runs or the wait gives up. */
  ensureContext(): Promise<void>;
  loadUrl(url: string, crossfadeMs: number): void;
  preloadUrl(url: string): void;
  play(): Promise<void>;
  pause(): void;
  seek(ms: number): void;
  setVolume(volume: number): void;
  setSilenced(flag: boolean): void;
  setSound(sound: SoundSettings): void;
}

/** The element's own reading of buffering and seeking, where it has them. */
type ReadElement = EngineMediaElement & {
  buffered?: { length: number; end(index: number): number };
  seeking?: boolean;
};

/** Window and document events the controller follows. */
export interface PageEvents {
  addEventListener(name: string, listener: () => void): void;
  removeEventListener(name: string, listener: () => void): void;
}

export interface ControllerDeps {
  store: PlayerStore;
  engine: ControlledEngine;
  resolver: StreamResolver;
  offline: () => OfflineAccess;
  storage: () => Storage | null;
  reporter: PlayReporter;
  sound: SoundSettingsStore;
  loadPersonalization: () => Promise<{ audioEffects: unknown } | null>;
  connectivity: () => ConnectivityMonitor;
  mediaSession: MediaSessionDeps | null;
  window: PageEvents | null;
  document: (PageEvents & { readonly visibilityState: string }) | null;
}

export interface ControllerOptions {
  initialPreferences?: (UserPreferences & { audioEffects?: unknown }) | null;
  /** Whether a restored queue starts playing by itself. */
  playOnRestore?: boolean;
}

/** A rejected play() reaches the "error" event as its rejection; an element's failure as its Event. */
function isRejection(payload: unknown): boolean {
  if (typeof payload !== "object" || payload === null) return false;
  return typeof (payload as { type?: unknown }).type !== "string";
}

function isAbort(error: unknown): boolean {
  return typeof error === "object" && error !== null && (error as { name?: unknown }).name === "AbortError";
}

function remoteSilenced(state: PlayerState): boolean {
  return state.jam !== null && state.jam.playbackMode === "remote";
}

/** Starts the controller for a signed-in page; returns the function that stops it. */
export function startPlaybackController(deps: ControllerDeps, options: ControllerOptions = {}): () => void {
  const { store, engine, reporter, resolver } = deps;
  const stops: (() => void)[] = [];
  let stopped = false;

  // Controller memory.
  let lastTrackId: string | null = null;
  let lastLoadNonce: number | null = null;
  let loadInProgress: number | null = null;
  /** The load whose element has not reported its metadata yet: seeks wait for it. */
  let awaitingMetadata: number | null = null;
  let selfPause = false;
  let lastReportedProgress = 0;
  let lastSeekNonce = store.getState().seekNonce;
  let resume: { ms: number; loadNonce: number } | null = null;
  let playOnRestore = false;
  let lastPreloadedId: string | null = null;
  /** The load that the crossfade handed over to its successor: it played out. */
  let handedOver: number | null = null;
  /** The load whose source the engine was given; another one means the element holds an older track. */
  let givenNonce: number | null = null;
  let stuckTimer: ReturnType<typeof setTimeout> | null = null;

  const get = () => store.getState();
  const audio = () => engine.getActiveAudio() as ReadElement;

  /**
   * Stops whatever sounds. Also used when a track's source cannot be had: the track it was to replace
   * still plays then, and must not play on under the new one's title while recovery retries or skips.
   */
  function pauseEngine(): void {
    if (!audio().paused) selfPause = true;
    engine.pause();
  }

  function reportPlayFailure(rejection: unknown): void {
    const code = classifyPlayRejection(audio(), rejection);
    if (code !== null) get().reportError(code);
  }

  /** Puts a pending resume position into the element once it knows its metadata. */
  function applyResume(): void {
    if (awaitingMetadata !== lastLoadNonce) return;
    awaitingMetadata = null;
    if (resume === null || resume.loadNonce !== lastLoadNonce) {
      resume = null;
      return;
    }
    const ms = resume.ms;
    resume = null;
    try {
      engine.seek(ms);
    } catch {
      // The element refused the position; it plays from where it is.
    }
  }

  function saveQueue(): void {
    const state = get();
    if (!state.rememberQueue || state.jam !== null) return;
    const storage = deps.storage();
    if (storage !== null) writeRememberedQueue(storage, state);
  }

  // 1. Connectivity.
  stops.push(get().bindConnectivity(deps.connectivity()));
  // The controller starts with a signed-in session: the last session's "session expired" notice is over.
  if (get().error?.code === "unauthenticated") get().clearError();

  // 2. Preferences, volume and silencing.
  if (options.initialPreferences) get().hydratePreferences(options.initialPreferences);
  {
    const state = get();
    engine.setVolume(state.isMuted ? 0 : state.volume);
    engine.setSilenced(remoteSilenced(state));
  }

  // 3. Restore.
  {
    const state = get();
    const storage = deps.storage();
    if (storage !== null && state.jam === null) {
      if (!state.rememberQueue) {
        forgetRememberedQueue(storage);
      } else {
        const remembered = readRememberedQueue(storage, {
          autoResume: state.autoResume,
          crossfadeDurationMs: state.crossfadeDurationMs,
        });
        if (remembered !== null) {
          get().restoreQueue(remembered.items, remembered.index, remembered.positionMs);
          const after = get();
          if (after.nowPlaying !== null && after.loadNonce !== state.loadNonce) {
            if (remembered.positionMs > 0) resume = { ms: remembered.positionMs, loadNonce: after.loadNonce };
            playOnRestore = options.playOnRestore !== false && after.autoResume;
          }
        }
      }
    }
  }

  // 4. Engine events.
  const handlers: Partial<Record<EngineEventName, EngineListener>> = {
    loadedmetadata: () => {
      const element = audio();
      const duration = element.duration;
      if (Number.isFinite(duration) && duration > 0) {
        get().reportDuration(Math.round(duration * 1000));
        reporter.loadedMetadata(duration);
      }
      applyResume();
      get().reportStatus("ready");
      if (playOnRestore) {
        playOnRestore = false;
        engine.play().then(
          () => store.setState({ isPlaying: true, status: "playing" }),
          () => {},
        );
      }
    },
    timeupdate: () => {
      const element = audio();
      const position = Math.round(element.currentTime * 1000);
      reporter.timeUpdate(position, element.paused, element.seeking === true);
      if (Math.abs(position - lastReportedProgress) >= PROGRESS_STEP_MS) {
        lastReportedProgress = position;
        get().reportProgress(position);
      }
    },
    progress: () => {
      const ranges = audio().buffered;
      if (ranges !== undefined && ranges.length > 0) get().reportBuffered(Math.round(ranges.end(ranges.length - 1) * 1000));
    },
    playing: () => {
      // A preloaded element may have told its metadata before it became the active one.
      if (awaitingMetadata === lastLoadNonce && audio().readyState >= 1) {
        const duration = audio().duration;
        if (Number.isFinite(duration) && duration > 0) {
          get().reportDuration(Math.round(duration * 1000));
          reporter.loadedMetadata(duration);
        }
        applyResume();
      }
      get().reportStatus("playing");
      reporter.playing(Math.round(audio().currentTime * 1000));
    },
    pause: () => {
      if (selfPause) {
        selfPause = false;
        return;
      }
      get().reportStatus("paused");
    },
    waiting: () => get().reportStatus("stalled"),
    ended: () => {
      reporter.ended();
      get().reportEnded();
    },
    error: (payload) => {
      if (isRejection(payload)) {
        reportPlayFailure(payload);
        return;
      }
      get().reportError(classifyMediaError(audio().error?.code));
    },
    crossfadeTrigger: () => {
      handedOver = lastLoadNonce;
      get().reportCrossfadeTrigger();
    },
  };
  for (const [name, handler] of Object.entries(handlers) as [EngineEventName, EngineListener][]) {
    const guarded: EngineListener = (payload) => {
      if (loadInProgress !== null) return;
      handler(payload);
    };
    engine.addEventListener(name, guarded);
    stops.push(() => engine.removeEventListener(name, guarded));
  }

  // 5. Subscriptions.

  // Load trigger.
  async function load(state: PlayerState): Promise<void> {
    const track = state.nowPlaying;
    if (track === null) {
      loadInProgress = null;
      awaitingMetadata = null;
      givenNonce = null;
      pauseEngine();
      lastTrackId = null;
      lastLoadNonce = null;
      reporter.flushSkipped();
      return;
    }
    if (lastTrackId === track.id && lastLoadNonce === state.loadNonce) return;
    const nonce = state.loadNonce;
    const isRetry = isSameTrack(state.recovery.failedTrackId, track.id);
    // A skip is heard at once: the track it leaves fades out now, not once the next one's source is
    // found, which may take long or never come. An automatic advance (no immediate fade) keeps its
    // crossfade: the track it leaves plays on to its end, and no further.
    if (state.immediateFade && state.isPlaying && !isRetry) engine.fadeOutNow();
    if (!(isRetry && reporter.isOpenFor(track.id))) {
      // Only the trigger's own advance hands over (without the short fade of a skip); a load that comes
      // after a trigger with nothing to follow leaves the track, whose end was never heard.
      if (handedOver !== null && handedOver === lastLoadNonce && !state.immediateFade) reporter.ended();
      else reporter.flushSkipped();
      reporter.load(track, state.context, nonce);
    }
    handedOver = null;
    lastTrackId = track.id;
    lastLoadNonce = nonce;
    loadInProgress = nonce;
    awaitingMetadata = nonce;
    lastReportedProgress = 0;

    const current = () => {
      const now = get();
      return !stopped && now.loadNonce === nonce && now.nowPlaying !== null && now.nowPlaying.id === track.id;
    };
    const finish = () => {
      if (loadInProgress === nonce) loadInProgress = null;
    };
    // A play starts the audio context now, so its start-up overlaps the song's lookup instead of
    // following it.
    if (state.isPlaying) void engine.ensureContext().catch(() => {});
    let chosen;
    try {
      chosen = await resolver.chooseSource(store, track);
    } catch (error) {
      if (!current()) return;
      finish();
      if (isAbort(error)) return;
      pauseEngine();
      get().reportError(classifyFailure(error));
      return;
    }
    if (chosen.kind === "moved") {
      finish();
      return;
    }
    if (!current()) return;
    finish();
    if (chosen.resumeMs !== null && chosen.resumeMs > 0) resume = { ms: chosen.resumeMs, loadNonce: nonce };
    if (chosen.url === "") {
      pauseEngine();
      get().reportError("unknown");
      return;
    }
    const now = get();
    givenNonce = nonce;
    if (now.isPlaying) {
      void engine.playUrl(chosen.url, now.crossfadeDurationMs, now.immediateFade || chosen.isRetry).then(
        () => {
          if (current() && audio().readyState >= 1) applyResume();
        },
        () => {},
      );
    } else {
      engine.loadUrl(chosen.url, now.crossfadeDurationMs);
    }
  }
  stops.push(
    store.subscribe(
      (s) => [s.nowPlaying?.id ?? null, s.loadNonce] as const,
      () => void load(get()),
      { equalityFn: (a, b) => a[0] === b[0] && a[1] === b[1] },
    ),
  );
  // Run once the trigger listens: a first load that moves on in the queue (Offline Mode passing over a
  // restored track that is not downloaded) asks for its successor's load from within this call.
  void load(get());

  // Stuck-load watch.
  stops.push(
    store.subscribe(
      (s) => [s.status === "loading" && s.isPlaying, s.loadNonce] as const,
      ([stuck, nonce]) => {
        if (stuckTimer !== null) clearTimeout(stuckTimer);
        stuckTimer = null;
        if (!stuck) return;
        stuckTimer = setTimeout(() => {
          stuckTimer = null;
          const now = get();
          if (now.status === "loading" && now.isPlaying && now.loadNonce === nonce) now.reportError("timeout");
        }, STUCK_LOAD_MS);
      },
      { equalityFn: (a, b) => a[0] === b[0] && a[1] === b[1], fireImmediately: true },
    ),
  );
  stops.push(() => {
    if (stuckTimer !== null) clearTimeout(stuckTimer);
  });

  // Intent.
  let retryTimer: ReturnType<typeof setTimeout> | null = null;
  /** Whether the loaded track never reached the engine (its source failed): a play must load it first. */
  const sourceMissing = () => loadInProgress === null && lastLoadNonce !== null && givenNonce !== lastLoadNonce;
  /**
   * Loads the current track again for a play pressed after its source could not be had; playing the
   * element would bring back the track it replaced. Run outside the store's change that asked for it.
   */
  function reloadForPlay(): void {
    queueMicrotask(() => {
      if (stopped || !get().isPlaying || !sourceMissing()) return;
      store.setState({ status: "loading" });
      lastLoadNonce = null;
      void load(get());
    });
  }
  function startPlaying(): void {
    engine.play().catch((rejection: unknown) => {
      const name = (rejection as { name?: unknown } | null)?.name;
      if (name !== "AbortError" && name !== "InvalidStateError") {
        reportPlayFailure(rejection);
        return;
      }
      if (retryTimer !== null) clearTimeout(retryTimer);
      retryTimer = setTimeout(() => {
        retryTimer = null;
        if (stopped || !get().isPlaying || loadInProgress !== null || sourceMissing() || !audio().paused) return;
        engine.play().catch(reportPlayFailure);
      }, PLAY_RETRY_MS);
    });
  }
  stops.push(
    store.subscribe(
      (s) => s.isPlaying,
      (isPlaying) => {
        const element = audio();
        if (isPlaying) {
          if (sourceMissing()) {
            reloadForPlay();
            return;
          }
          if (!element.paused || loadInProgress !== null) return;
          startPlaying();
        } else {
          // Whatever sounds stops, the active track or one a failed start left behind.
          pauseEngine();
        }
      },
    ),
  );
  stops.push(() => {
    if (retryTimer !== null) clearTimeout(retryTimer);
  });

  // Seek requests.
  stops.push(
    store.subscribe(
      (s) => s.seekNonce,
      (seekNonce) => {
        const state = get();
        if (seekNonce === lastSeekNonce || state.pendingSeekMs === null) return;
        lastSeekNonce = seekNonce;
        const target = state.pendingSeekMs;
        reporter.seekRequested(target);
        if (loadInProgress !== null || (awaitingMetadata !== null && awaitingMetadata === lastLoadNonce)) {
          // The new element is not ready: the position waits for its metadata.
          resume = { ms: target, loadNonce: state.loadNonce };
          return;
        }
        try {
          engine.seek(target);
        } catch {
          return;
        }
        lastReportedProgress = target;
        if (state.isPlaying && audio().paused) engine.play().catch(() => {});
      },
    ),
  );

  // Sound settings.
  {
    const sound = deps.sound;
    if (!sound.getState().hydrated) {
      const effects = options.initialPreferences?.audioEffects;
      sound.getState().hydrate(effects ?? null, effects !== undefined && effects !== null);
      if (effects === undefined || effects === null) {
        deps.loadPersonalization().then(
          (answer) => {
            if (answer !== null) sound.getState().hydrate(answer.audioEffects ?? null, true);
          },
          () => {},
        );
      }
    }
    const apply = () =>
      engine.setSound({ effects: sound.getState().effects, normalize: get().volumeNormalization });
    apply();
    stops.push(sound.subscribe((now, before) => now.effects !== before.effects && apply()));
    stops.push(store.subscribe((s) => s.volumeNormalization, apply));
    const online = () => sound.getState().retrySave();
    deps.window?.addEventListener("online", online);
    stops.push(() => deps.window?.removeEventListener("online", online));
  }

  // Volume and silencing.
  stops.push(
    store.subscribe(
      (s) => (s.isMuted ? 0 : s.volume),
      (volume) => engine.setVolume(volume),
      { fireImmediately: true },
    ),
  );
  stops.push(store.subscribe(remoteSilenced, (flag) => engine.setSilenced(flag), { fireImmediately: true }));

  // Preload trigger.
  function preload(state: PlayerState): void {
    const nextTrack = state.queue[state.queueIndex + 1]?.track ?? null;
    const nextId = nextTrack?.id ?? null;
    if (nextId === lastPreloadedId || nextTrack === null) {
      lastPreloadedId = nextId;
      return;
    }
    lastPreloadedId = nextId;
    const uri = offlineUri(deps.offline(), nextTrack.id);
    if (uri !== null) {
      engine.preloadUrl(uri);
      return;
    }
    if (deps.offline().offlineMode()) return;
    const id = shortTrackId(nextTrack.id);
    if (id === "") return;
    const cached = resolver.cachedUrl(id);
    if (cached !== undefined) {
      engine.preloadUrl(cached);
      return;
    }
    resolver.resolveStreamUrl(id).then(
      (url) => {
        if (url === "") return;
        resolver.rememberUrl(id, url);
        const now = get();
        if (!stopped && now.queue[now.queueIndex + 1]?.track.id === nextId) engine.preloadUrl(url);
      },
      () => {},
    );
  }
  stops.push(
    store.subscribe(
      (s) => [s.queueIndex, s.queue.length] as const,
      () => preload(get()),
      { equalityFn: (a, b) => a[0] === b[0] && a[1] === b[1], fireImmediately: true },
    ),
  );

  // Page-hide save.
  const onPageHide = () => saveQueue();
  const onVisibility = () => {
    if (deps.document?.visibilityState === "hidden") saveQueue();
  };
  deps.window?.addEventListener("pagehide", onPageHide);
  deps.document?.addEventListener("visibilitychange", onVisibility);
  stops.push(() => {
    deps.window?.removeEventListener("pagehide", onPageHide);
    deps.document?.removeEventListener("visibilitychange", onVisibility);
  });

  // Media session.
  if (deps.mediaSession !== null) stops.push(startMediaSession(store, deps.mediaSession));

  return () => {
    if (stopped) return;
    stopped = true;
    for (const stop of stops.reverse()) stop();
    reporter.flushSkipped();
    saveQueue();
    // Nothing plays on without the controls that belong to it.
    const state = get();
    if (state.isPlaying) store.setState({ isPlaying: false, status: state.nowPlaying === null ? "idle" : "paused" });
    engine.pause();
  };
}
