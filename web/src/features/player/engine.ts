// The page's audio engine: two media elements on one Web Audio graph, so that
// a new track can start on one while the other fades out. It knows nothing of
// queues or tracks; the playback controller hands it URLs and listens to the
// events of the element that is currently active.

import { defaultEffects } from "./effects";
import { createEffectsChain } from "./effectsChain";
import { holdValue, settleAt } from "./automation";
import type { EffectsChainLike, EffectsLike, EngineAudioNode, SoundSettings } from "./chain-types";

export type { EffectsChainLike, EffectsLike, EngineAudioNode, SoundSettings };

/** What the engine uses of a media element. */
export interface EngineMediaElement {
  crossOrigin: string | null;
  preload: string;
  src: string;
  currentTime: number;
  readonly duration: number;
  readonly paused: boolean;
  readonly ended: boolean;
  readonly seeking: boolean;
  readonly readyState: number;
  readonly error: { code: number } | null;
  volume: number;
  muted: boolean;
  play(): Promise<void>;
  pause(): void;
  load(): void;
  hasAttribute(name: string): boolean;
  removeAttribute(name: string): void;
  addEventListener(name: string, listener: (event: Event) => void): void;
  removeEventListener(name: string, listener: (event: Event) => void): void;
}

export interface EngineAudioParam {
  value: number;
  cancelScheduledValues(time: number): unknown;
  setValueAtTime(value: number, time: number): unknown;
  linearRampToValueAtTime(value: number, time: number): unknown;
}

export interface EngineGainNode extends EngineAudioNode {
  gain: EngineAudioParam;
}

export interface EngineAnalyserNode extends EngineAudioNode {
  fftSize: number;
  getFloatTimeDomainData(array: Float32Array<ArrayBuffer>): void;
}

export type ContextState = "suspended" | "running" | "closed" | "interrupted";

/** What the engine uses of an audio context. */
export interface EngineAudioContext {
  readonly state: ContextState | AudioContextState;
  readonly currentTime: number;
  readonly destination: EngineAudioNode;
  resume(): Promise<void>;
  /** Stops the context's rendering until it is resumed (absent where the context cannot). */
  suspend?(): Promise<void>;
  createGain(): EngineGainNode;
  createAnalyser(): EngineAnalyserNode;
  createMediaElementSource(element: never): EngineAudioNode;
  addEventListener(name: "statechange", listener: () => void): void;
}

export interface VisibilitySource {
  readonly visibilityState: string;
  addEventListener(name: "visibilitychange", listener: () => void): void;
}

export interface EngineDeps {
  createElement: () => EngineMediaElement;
  /** Null outside a page with Web Audio. */
  createContext: (() => EngineAudioContext) | null;
  createChain: (context: EngineAudioContext, output: EngineAudioNode) => EffectsChainLike;
  document: VisibilitySource | null;
  userAgent: string;
  maxTouchPoints: number;
  defaultEffects: EffectsLike;
  /** Milliseconds of a monotonic clock (performance.now by default). */
  now?: () => number;
}

export type EngineEventName =
  | "loadedmetadata"
  | "progress"
  | "playing"
  | "pause"
  | "waiting"
  | "error"
  | "timeupdate"
  | "ended"
  | "crossfadeTrigger";

export type EngineListener = (payload?: unknown) => void;

const ELEMENT_EVENTS: readonly EngineEventName[] = [
  "loadedmetadata",
  "progress",
  "playing",
  "pause",
  "waiting",
  "error",
  "timeupdate",
  "ended",
];

export const VOLUME_RAMP_SECONDS = 0.05;
export const SHORT_FADE_MS = 50;
export const FADE_FLOOR = 0.0001;
export const FADE_SETTLE_MS = 100;
export const RESUME_WAIT_MS = 1000;
/** How long an element's start waits for the context to run before it is tried anyway. */
export const CONTEXT_START_MS = 15_000;
/** While waiting for a context to run, how often it is asked again to resume. */
const CONTEXT_ASK_MS = 1000;
/** How long playback stays paused before the context is suspended: a running context costs power. */
export const IDLE_SUSPEND_MS = 30_000;
const TRIGGER_LEAD_SECONDS = 0.1;
/** The most a slow start of the last track moves the next crossfade earlier. */
export const MAX_START_LEAD_MS = 3000;
/** The longest wait for the end of a track to be heard after its element ended. */
export const MAX_TAIL_MS = 3000;
const TAIL_POLL_MS = 25;
const TAP_SIZE = 256;
/** A peak this low is silence (-80 dBFS). */
const SILENCE_PEAK = 1e-4;
/** How long an element that plays may stand still before its track is started afresh (see `watchStandstill`). */
export const STANDSTILL_MS = 3000;
const STANDSTILL_POLL_MS = 500;
/** A time this many seconds past where the track can have been played to is a leap (see `leapedFrom`). */
const LEAP_SECONDS = 3;
/** How often one track is started afresh, at most, before a fault is left to show. */
export const MAX_RESTARTS = 2;
/** How often one track is told to play on after a pause nobody asked for (see `playOnUnasked`). */
export const MAX_UNASKED_PAUSES = 3;

type NodeId = "A" | "B";

interface Channel {
  audio: EngineMediaElement;
  source: EngineAudioNode | null;
  gain: EngineGainNode | null;
  /** Loaded by `loadUrl` and not played since: its source is given again when it starts. */
  loadedAhead: boolean;
  /**
   * Where a reloaded element continues: it is moved there once its metadata is known, and it is
   * cleared once the element stands there ("seeked").
   */
  continueAt: number | null;
  /** The position the element was last moved to for `continueAt`, while that move runs. */
  movingTo: number | null;
  /** Has played since its source was given: a seek then loads it again (see `seek`). */
  started: boolean;
  /** Loaded again for a seek: its events are held back until it stands where asked. */
  seekReload: boolean;
  /** Whether that reload plays on once it stands there. */
  playAfterReload: boolean;
  /** When the start of a reload that plays once it stands where asked was asked (the clock of `now`). */
  startAskedAt: number | null;
  /** Listens to what the element gives the graph (with the graph). */
  tap: EngineAnalyserNode | null;
  /** When (the clock of `now`) and where the element was last asked to play; null while paused. */
  playingFrom: { at: number; position: number } | null;
  /** Paused by `pause` while it played, and its "pause" not seen yet. */
  pauseAsked: boolean;
  /** Where the element stood when it was last paused short of its end; null once moved or given a source. */
  pausedAt: number | null;
  /** Left by a skip (see `fadeOutNow`): it fades out and is paused, and is never started afresh. */
  leaving: boolean;
  /** Paused by a skip's fade: its "pause" is not told, as nobody but the engine asked for it. */
  quietPause: boolean;
}

/** A crossfade never lasts longer than half of the track it fades. */
export function effectiveCrossfadeMs(crossfadeMs: number, durationSeconds: number): number {
  if (!Number.isFinite(crossfadeMs) || crossfadeMs <= 0) return 0;
  if (!Number.isFinite(durationSeconds) || durationSeconds <= 0) return crossfadeMs;
  return Math.min(crossfadeMs, (durationSeconds * 1000) / 2);
}

export function isMobileAgent(userAgent: string, maxTouchPoints: number): boolean {
  return (
    /Android|iPhone|iPad|iPod/.test(userAgent) || (userAgent.includes("Macintosh") && maxTouchPoints > 1)
  );
}

/** Empties an element: its source removed and reloaded (an empty src would be fetched as the page). */
function emptyElement(audio: EngineMediaElement): void {
  audio.pause();
  audio.removeAttribute("src");
  audio.load();
}

/**
 * Settles once the element knows its stream's metadata, or once its load failed. A load given up for
 * another source settles with that one's: its caller sees that it is no longer the current start.
 */
function untilMetadata(audio: EngineMediaElement): Promise<void> {
  if (audio.readyState >= 1) return Promise.resolve();
  return new Promise((resolve) => {
    const names = ["loadedmetadata", "error"];
    const done = () => {
      for (const name of names) audio.removeEventListener(name, done);
      resolve();
    };
    for (const name of names) audio.addEventListener(name, done);
  });
}

/**
 * Whether a refused start is a failure the element has told already: an element whose stream failed
 * tells it by its "error" event and then refuses to play as well. Told twice, one failure would count
 * as two.
 */
function toldByElement(audio: EngineMediaElement): boolean {
  return audio.error !== null;
}

/** A channel given a new source: nothing of its previous load carries over. */
function resetLoad(channel: Channel): void {
  channel.continueAt = null;
  channel.movingTo = null;
  channel.started = false;
  channel.seekReload = false;
  channel.playAfterReload = false;
  channel.startAskedAt = null;
  channel.playingFrom = null;
  channel.pausedAt = null;
  channel.leaving = false;
}

function rampTo(context: EngineAudioContext, param: EngineAudioParam, value: number, seconds: number): void {
  const now = context.currentTime;
  param.cancelScheduledValues(now);
  param.setValueAtTime(param.value, now);
  param.linearRampToValueAtTime(value, now + seconds);
  settleAt(context, param, value, now + seconds);
}

export class CrossfadeEngine {
  private ctx: EngineAudioContext | null = null;
  private chain: EffectsChainLike | null = null;
  private sound: SoundSettings;
  private readonly nodes: Record<NodeId, Channel>;
  private activeId: NodeId = "A";
  private readonly listeners = new Map<EngineEventName, Set<EngineListener>>();
  private globalVolume = 0.8;
  private silenced = false;
  private crossfadeFired = false;
  private crossfadeDurationMs = 6000;
  /**
   * How long the last track took to start (from the crossfade trigger, or from its URL, to playing): the
   * next one is expected to take as long.
   */
  private startLeadMs = 0;
  /** When the crossfade trigger of the playing track was told (the clock of `now`); null before it. */
  private triggeredAt: number | null = null;
  private fadeOutTimer: ReturnType<typeof setTimeout> | null = null;
  /** When (the context's time) the fade-out under way reaches silence; null without one. */
  private fadeEndsAt: number | null = null;
  private standstillTimer: ReturnType<typeof setInterval> | null = null;
  /** How often the current track was started afresh (see `restart`). */
  private restarts = 0;
  /** How often the current track was told to play on after a pause nobody asked for. */
  private unaskedPauses = 0;
  private playGeneration = 0;
  /** Counts pauses: a play that waited for the context gives way to a pause asked meanwhile. */
  private pauses = 0;
  private contextLifecycleAttached = false;
  /** Called at each change of the context's state or of the page's visibility. */
  private readonly contextWatchers = new Set<() => void>();
  private idleTimer: ReturnType<typeof setTimeout> | null = null;
  /** The engine suspended the context itself, after a long pause: it is not woken until played. */
  private idleSuspended = false;
  private readonly deps: EngineDeps;

  constructor(deps: EngineDeps) {
    this.deps = deps;
    this.sound = { effects: deps.defaultEffects, normalize: false };
    this.nodes = { A: this.makeChannel("A"), B: this.makeChannel("B") };
  }

  private makeChannel(id: NodeId): Channel {
    const audio = this.deps.createElement();
    audio.crossOrigin = "anonymous";
    audio.preload = "auto";
    const channel: Channel = {
      audio,
      source: null,
      gain: null,
      loadedAhead: false,
      continueAt: null,
      movingTo: null,
      started: false,
      seekReload: false,
      playAfterReload: false,
      startAskedAt: null,
      tap: null,
      playingFrom: null,
      pauseAsked: false,
      pausedAt: null,
      leaving: false,
      quietPause: false,
    };
    audio.addEventListener("play", () => {
      // A paused element plays on from where it stood: only a seek moves it. In the desktop web engine an
      // element in the graph may, under load, leap ahead while paused and then run on unheard to its end;
      // its track is started afresh where it was paused instead.
      const stood = channel.pausedAt;
      channel.pausedAt = null;
      if (this.activeId === id && stood !== null && audio.currentTime - stood > LEAP_SECONDS && this.restart(stood)) return;
      channel.playingFrom ??= { at: this.now(), position: audio.currentTime };
    });
    audio.addEventListener("playing", () => {
      channel.loadedAhead = false;
      channel.started = true;
      channel.playingFrom ??= { at: this.now(), position: audio.currentTime };
      if (this.activeId === id) this.watchStandstill();
    });
    // An element that reaches its end pauses too: where it began to play is kept for its "ended".
    audio.addEventListener("pause", () => {
      if (audio.ended) return;
      channel.playingFrom = null;
      channel.pausedAt = audio.currentTime;
    });
    audio.addEventListener("seeking", () => {
      channel.playingFrom = null;
      channel.pausedAt = null;
    });
    audio.addEventListener("loadedmetadata", () => this.moveToContinue(id));
    audio.addEventListener("seeked", () => {
      if (channel.movingTo === null) return;
      if (channel.continueAt !== channel.movingTo) {
        // Asked to stand elsewhere while it moved.
        this.moveToContinue(id);
        return;
      }
      channel.continueAt = null;
      channel.movingTo = null;
      this.startReload(id);
    });
    for (const name of ELEMENT_EVENTS) {
      audio.addEventListener(name, (event) => {
        if (name === "pause" && channel.quietPause) {
          channel.quietPause = false;
          return;
        }
        if (this.activeId !== id) return;
        // A track that fails stops the one it replaced: what sounds is always the track the player shows.
        if (name === "error") this.stopInactive();
        if (name === "pause") {
          const asked = channel.pauseAsked;
          channel.pauseAsked = false;
          if (!asked && !audio.ended && this.playOnUnasked(channel)) return;
        }
        if (channel.seekReload) {
          // Until the reloaded element stands where the seek asked, its load is not news to the
          // listeners: they see the seek end as after any seek, by "playing" or a time update.
          if (name === "error" || name === "playing" || (name === "timeupdate" && channel.continueAt === null && !audio.seeking)) {
            channel.seekReload = false;
          } else {
            return;
          }
        }
        // An element pauses as it reaches its end. That is no pause of the player's: its "ended" says what
        // follows, told once the last second has been heard, and until then the track still sounds. In
        // the desktop web engine an element in the graph may also, seldom, leap to its end unheard within
        // a moment of its start; it is started afresh where it would stand instead of ending the track.
        if (name === "pause" && audio.ended) return;
        if (name === "ended") {
          if (this.recoverLeap(channel, audio.duration)) return;
          this.emitEnded(channel, event);
          return;
        }
        if (name === "timeupdate" && !channel.leaving && this.triggerDue(audio)) {
          // The time of such a leap reaches the crossfade before the end is told: it neither hands over
          // to the next track nor is told itself.
          if (this.recoverLeap(channel, audio.currentTime)) return;
          this.emit(name, event);
          this.fireTrigger();
          return;
        }
        this.emit(name, event);
      });
    }
    return channel;
  }

  /**
   * Moves a reloaded element to where it is to continue, once it knows its metadata; without such a
   * position it starts at once (when its reload plays on). In the desktop web engine an element routed
   * into the graph that is moved while its start is under way stalls a second later, silent: a reload
   * stands where asked ("seeked") before it is started.
   */
  private moveToContinue(id: NodeId): void {
    const channel = this.nodes[id];
    const audio = channel.audio;
    const at = channel.continueAt;
    if (at === null) return;
    if (Math.abs(audio.currentTime - at) < 0.001) {
      channel.continueAt = null;
      channel.movingTo = null;
      this.startReload(id);
      return;
    }
    channel.movingTo = at;
    try {
      audio.currentTime = at;
    } catch {
      // The element refused the position; it plays from where it is.
      channel.continueAt = null;
      channel.movingTo = null;
      this.startReload(id);
    }
  }

  /** A reload that stands where it was asked to: started when it plays on, else its seek end is told. */
  private startReload(id: NodeId): void {
    const channel = this.nodes[id];
    if (!channel.seekReload) return;
    if (!channel.playAfterReload) {
      if (this.activeId === id) {
        channel.seekReload = false;
        this.emit("timeupdate");
      }
      return;
    }
    const asked = channel.startAskedAt;
    channel.startAskedAt = null;
    const generation = this.playGeneration;
    channel.audio.play().then(
      () => {
        if (asked !== null && generation === this.playGeneration && this.activeId === id) this.noteStartLead(asked);
      },
      (error: unknown) => {
        if (this.activeId === id && channel.seekReload) {
          channel.seekReload = false;
          this.emit("error", error);
        }
      },
    );
  }

  /**
   * Where an element that tells it stands at `position` would stand, when it cannot have played that far
   * yet (more than LEAP_SECONDS further on); else null.
   */
  private leapedFrom(channel: Channel, position: number): number | null {
    const from = channel.playingFrom;
    if (from === null || this.ctx === null) return null;
    const expected = from.position + (this.now() - from.at) / 1000;
    return position - expected > LEAP_SECONDS ? expected : null;
  }

  /** A leap of the active element to `position` is recovered by starting its track afresh where it would stand. */
  private recoverLeap(channel: Channel, position: number): boolean {
    const expected = this.leapedFrom(channel, position);
    return expected !== null && this.restart(expected);
  }

  /**
   * Starts the active track afresh at `seconds` on the other element (see `moveToOther`), at most
   * MAX_RESTARTS times for one track; false when it is not.
   */
  private restart(seconds: number): boolean {
    if (this.active.leaving) return false;
    if (this.restarts >= MAX_RESTARTS || this.ctx === null || !this.active.audio.hasAttribute("src")) return false;
    this.restarts += 1;
    const next = this.moveToOther(Math.max(0, seconds));
    next.seekReload = true;
    next.playAfterReload = true;
    return true;
  }

  /**
   * While the active element plays, watches that its time moves. In the desktop web engine an element in
   * the graph may, seldom, stand still and silent just after it started, while it still reports that it
   * plays; after STANDSTILL_MS its track is started afresh where it stood. Watched only while it plays.
   */
  private watchStandstill(): void {
    if (this.standstillTimer !== null || this.ctx === null) return;
    let seen: { time: number; at: number } | null = null;
    this.standstillTimer = setInterval(() => {
      const channel = this.active;
      const audio = channel.audio;
      if (this.ctx === null || audio.paused || audio.ended) {
        if (this.standstillTimer !== null) clearInterval(this.standstillTimer);
        this.standstillTimer = null;
        return;
      }
      const time = audio.currentTime;
      if (audio.seeking || channel.seekReload || !channel.started || this.ctx.state !== "running") {
        seen = null;
        return;
      }
      const now = this.now();
      if (seen === null || seen.time !== time) {
        seen = { time, at: now };
        return;
      }
      if (now - seen.at >= STANDSTILL_MS) {
        seen = null;
        this.restart(time);
      }
    }, STANDSTILL_POLL_MS);
  }

  // -------------------------------------------------------------------------
  // Events

  addEventListener(name: EngineEventName, callback: EngineListener): void {
    let set = this.listeners.get(name);
    if (!set) {
      set = new Set();
      this.listeners.set(name, set);
    }
    set.add(callback);
  }

  removeEventListener(name: EngineEventName, callback: EngineListener): void {
    this.listeners.get(name)?.delete(callback);
  }

  private emit(name: EngineEventName, payload?: unknown): void {
    for (const callback of [...(this.listeners.get(name) ?? [])]) {
      try {
        callback(payload);
      } catch (error) {
        console.error(error);
      }
    }
  }

  /**
   * "ended", once the end of the track has been heard, unless another track started meanwhile.
   * Routed into the graph, an element decodes about a second ahead of what the graph has played and
   * ends that much early; what it has handed over still plays. The next track waits until the
   * element's output falls silent (at most MAX_TAIL_MS), or it would sound over that last second.
   */
  private emitEnded(channel: Channel, event: Event): void {
    const tap = channel.tap;
    if (this.ctx === null || tap === null) {
      this.emit("ended", event);
      return;
    }
    const generation = this.playGeneration;
    const samples = new Float32Array(tap.fftSize);
    let waited = 0;
    const poll = () => {
      if (generation !== this.playGeneration || this.active !== channel) return;
      tap.getFloatTimeDomainData(samples);
      let peak = 0;
      for (const sample of samples) peak = Math.max(peak, Math.abs(sample));
      if (peak <= SILENCE_PEAK || waited >= MAX_TAIL_MS) {
        this.emit("ended", event);
        return;
      }
      waited += TAIL_POLL_MS;
      setTimeout(poll, TAIL_POLL_MS);
    };
    poll();
  }

  /**
   * The desktop web engine pauses an element of a page that becomes hidden while the element is not heard
   * (its start, or a stall waiting for its stream): closed to the tray or minimised in that moment, the
   * song would stop for good, the player showing it paused. Nobody asked for that pause (this engine's
   * own pauses are marked, and the desktop's media commands come through the page's player), so on a
   * hidden page the element is told to play on instead, a few times a track at most; refused, the pause
   * is told after all.
   */
  private playOnUnasked(channel: Channel): boolean {
    const doc = this.deps.document;
    if (doc === null || doc.visibilityState !== "hidden" || this.unaskedPauses >= MAX_UNASKED_PAUSES) return false;
    this.unaskedPauses += 1;
    const generation = this.playGeneration;
    channel.audio.play().catch(() => {
      if (generation === this.playGeneration && this.active === channel) this.emit("pause");
    });
    return true;
  }

  /** Whether the active element stands where the crossfade to the next track is to begin (and it has not). */
  private triggerDue(audio: EngineMediaElement): boolean {
    if (this.crossfadeFired || this.crossfadeDurationMs <= 0) return false;
    const duration = audio.duration;
    if (!Number.isFinite(duration) || duration <= 0) return false;
    // The next track is given its source only when it is due (nothing is loaded ahead), so the trigger
    // comes as much earlier as the last start took, and the tracks still overlap for the whole crossfade.
    const lead =
      effectiveCrossfadeMs(this.crossfadeDurationMs, duration) / 1000 + TRIGGER_LEAD_SECONDS + this.startLeadMs / 1000;
    return duration - audio.currentTime <= lead;
  }

  private fireTrigger(): void {
    this.crossfadeFired = true;
    this.triggeredAt = this.now();
    this.emit("crossfadeTrigger");
  }

  // -------------------------------------------------------------------------
  // Elements and graph

  getActiveAudio(): EngineMediaElement {
    return this.nodes[this.activeId].audio;
  }

  getInactiveAudio(): EngineMediaElement {
    return this.nodes[this.activeId === "A" ? "B" : "A"].audio;
  }

  private now(): number {
    return this.deps.now === undefined ? performance.now() : this.deps.now();
  }

  /** Remembers how long a start took, from `since` until now. */
  private noteStartLead(since: number): void {
    this.startLeadMs = Math.min(MAX_START_LEAD_MS, Math.max(0, this.now() - since));
  }

  private get active(): Channel {
    return this.nodes[this.activeId];
  }

  private get inactive(): Channel {
    return this.nodes[this.activeId === "A" ? "B" : "A"];
  }

  wantsGraph(): boolean {
    if (!isMobileAgent(this.deps.userAgent, this.deps.maxTouchPoints)) return true;
    return this.sound.effects.enabled || this.sound.normalize;
  }

  targetGain(): number {
    return this.silenced ? 0 : this.globalVolume;
  }

  private refreshFallbackVolume(): void {
    for (const channel of [this.nodes.A, this.nodes.B]) {
      if (this.ctx !== null) {
        channel.audio.volume = 1;
        channel.audio.muted = false;
      } else {
        channel.audio.volume = this.globalVolume;
        channel.audio.muted = this.silenced;
      }
    }
  }

  /** Builds the graph when it is wanted and does not exist yet; the context, or null without one. */
  private ensureGraph(): EngineAudioContext | null {
    if (this.ctx === null && this.deps.createContext !== null && this.wantsGraph()) {
      this.buildGraph(this.deps.createContext());
    }
    return this.ctx;
  }

  /**
   * Builds the graph before the first play, when the page has a quiet moment, and keeps its context
   * suspended until that play: building it holds the page for a moment (its nodes, two compressors, a
   * convolver), which the first Play press would otherwise wait for before it could even read its
   * song's address. A built or playing engine is left as it is.
   */
  prepare(): void {
    if (this.ctx !== null) return;
    const ctx = this.ensureGraph();
    if (ctx === null) return;
    this.idleSuspended = true;
    if (ctx.state === "running") void ctx.suspend?.().catch(() => {});
  }

  async ensureContext(): Promise<void> {
    this.cancelIdleSuspend();
    this.idleSuspended = false;
    const ctx = this.ensureGraph();
    if (ctx !== null && (ctx.state === "suspended" || ctx.state === "interrupted")) {
      let timer: ReturnType<typeof setTimeout> | undefined;
      await Promise.race([
        ctx.resume().catch(() => {}),
        new Promise<void>((resolve) => {
          timer = setTimeout(resolve, RESUME_WAIT_MS);
        }),
      ]);
      clearTimeout(timer);
    }
  }

  /**
   * Waits until a suspended context runs (asking it to resume meanwhile), at most CONTEXT_START_MS,
   * while the page is visible. The desktop web engine refuses to start an element routed into a
   * context that does not run yet (NotAllowedError), and a new context can take seconds to start on
   * a busy machine. A hidden page's context may only run again once shown: no wait there.
   */
  private async untilRunning(): Promise<void> {
    const ctx = this.ctx;
    if (ctx === null) return;
    const visible = () => this.deps.document === null || this.deps.document.visibilityState === "visible";
    if (ctx.state !== "suspended" || !visible()) return;
    // Woken by the context's own state change; asked again now and then, as a resume may be dropped.
    await new Promise<void>((resolve) => {
      const ask = () => void ctx.resume().catch(() => {});
      const asking = setInterval(ask, CONTEXT_ASK_MS);
      const done = () => {
        clearInterval(asking);
        clearTimeout(limit);
        this.contextWatchers.delete(check);
        resolve();
      };
      const check = () => {
        if (ctx.state !== "suspended" || !visible()) done();
      };
      const limit = setTimeout(done, CONTEXT_START_MS);
      this.contextWatchers.add(check);
      ask();
    });
  }

  private buildGraph(ctx: EngineAudioContext): void {
    this.ctx = ctx;
    const chain = this.deps.createChain(ctx, ctx.destination);
    this.chain = chain;
    chain.apply(this.sound);
    for (const channel of [this.nodes.A, this.nodes.B]) {
      channel.source = ctx.createMediaElementSource(channel.audio as never);
      channel.gain = ctx.createGain();
      channel.source.connect(channel.gain as never);
      channel.gain.connect(chain.input as never);
      channel.gain.gain.value = this.targetGain();
      // Not connected onwards: the graph still runs it, and it changes nothing of the sound.
      channel.tap = ctx.createAnalyser();
      channel.tap.fftSize = TAP_SIZE;
      channel.source.connect(channel.tap as never);
    }
    this.refreshFallbackVolume();
    if (!this.contextLifecycleAttached) {
      this.contextLifecycleAttached = true;
      const doc = this.deps.document;
      const wakeable = () => ctx.state === "suspended" || ctx.state === "interrupted";
      const visible = () => doc === null || doc.visibilityState === "visible";
      const wake = () => void ctx.resume().catch(() => {});
      const notify = () => [...this.contextWatchers].forEach((watcher) => watcher());
      ctx.addEventListener("statechange", () => {
        if (wakeable() && visible() && !this.idleSuspended) wake();
        notify();
      });
      doc?.addEventListener("visibilitychange", () => {
        // Paused and no longer seen: the wait for a quick play again is over, and so is the audio thread's
        // work; a restore then leaves the context as it is until the next play.
        if (!visible() && this.idleTimer !== null) this.suspendIdle(ctx);
        if (visible() && wakeable() && !this.idleSuspended) wake();
        notify();
      });
    }
  }

  // -------------------------------------------------------------------------
  // Volume and sound

  setVolume(volume: number): void {
    this.globalVolume = typeof volume === "number" && Number.isFinite(volume) ? Math.min(1, Math.max(0, volume)) : 0;
    this.refreshFallbackVolume();
    this.rampActiveGain();
  }

  setSilenced(flag: boolean): void {
    if (flag === this.silenced) return;
    this.silenced = flag;
    this.refreshFallbackVolume();
    this.rampActiveGain();
  }

  isSilenced(): boolean {
    return this.silenced;
  }

  /**
   * Ramps the output to the volume: the active element's gain, and that of the other element while it still
   * sounds (a track fading out, or one waiting for its successor to start), so that every change is heard
   * on whatever plays. A fade under way goes on from no louder than the new volume; silence is silence at once.
   */
  private rampActiveGain(): void {
    const ctx = this.ctx;
    if (ctx === null) return;
    const target = this.targetGain();
    const gain = this.active.gain;
    // A track left by a skip goes on fading to silence.
    if (gain !== null && !this.active.leaving) rampTo(ctx, gain.gain, target, VOLUME_RAMP_SECONDS);
    const other = this.inactive;
    if (other.gain === null || other.audio.paused || other.leaving) return;
    const param = other.gain.gain;
    const endsAt = this.fadeEndsAt;
    if (endsAt !== null && endsAt > ctx.currentTime && target > 0) {
      const now = ctx.currentTime;
      param.cancelScheduledValues(now);
      param.setValueAtTime(Math.min(param.value, target), now);
      param.linearRampToValueAtTime(FADE_FLOOR, endsAt);
      settleAt(ctx, param, FADE_FLOOR, endsAt);
    } else {
      rampTo(ctx, param, endsAt === null ? target : 0, VOLUME_RAMP_SECONDS);
    }
  }

  setSound(sound: SoundSettings): void {
    this.sound = sound;
    if (this.ctx === null && this.wantsGraph() && this.getActiveAudio().hasAttribute("src")) {
      void this.ensureContext();
    }
    this.chain?.apply(sound);
  }

  // -------------------------------------------------------------------------
  // Transport

  /**
   * The URL expected to play next. The inactive element is deliberately not loaded ahead: in the
   * desktop web engine an element routed into the graph that sits loaded before it first plays
   * starts stalled and silent, so every element is given its source just before it plays. The
   * controller has resolved the link by then, so an advance waits only for the stream's first bytes.
   */
  preloadUrl(_url: string): void {}

  private cancelFadeOut(): void {
    this.fadeEndsAt = null;
    if (this.fadeOutTimer !== null) {
      clearTimeout(this.fadeOutTimer);
      this.fadeOutTimer = null;
    }
  }

  /**
   * Fades `old` out over `fadeMs` and empties it once the fade has played out, unless a newer `playUrl`
   * (`generation`) came meanwhile or `old` became the active element again; with no fade it is emptied
   * at once.
   */
  private fadeOut(ctx: EngineAudioContext, old: Channel, fadeMs: number, generation: number): void {
    this.cancelFadeOut();
    if (fadeMs <= 0 || old.gain === null) {
      emptyElement(old.audio);
      return;
    }
    rampTo(ctx, old.gain.gain, FADE_FLOOR, fadeMs / 1000);
    this.fadeEndsAt = ctx.currentTime + fadeMs / 1000;
    this.fadeOutTimer = setTimeout(() => {
      this.fadeOutTimer = null;
      this.fadeEndsAt = null;
      if (generation === this.playGeneration && this.active !== old && this.ctx !== null) {
        emptyElement(old.audio);
        if (old.gain !== null) {
          holdValue(old.gain.gain, this.targetGain());
        }
      }
    }, fadeMs + FADE_SETTLE_MS);
  }

  /** Stops the other element at once when it still sounds (a fade-out, or a track whose successor failed). */
  private stopInactive(): void {
    const other = this.inactive;
    if (other.audio.paused) return;
    this.cancelFadeOut();
    emptyElement(other.audio);
    if (other.gain !== null) holdValue(other.gain.gain, this.targetGain());
  }

  /**
   * A skip, while the next track's source is still being found: whatever sounds fades out at once
   * (SHORT_FADE_MS) and is then paused, and a start under way is given up, however long the next track
   * takes to be found or fails to be. The elements keep their places until `playUrl` starts the next
   * track on the other one (or `loadUrl` gives it to the active one).
   */
  fadeOutNow(): void {
    ++this.playGeneration;
    this.pauses += 1;
    this.triggeredAt = null;
    this.cancelFadeOut();
    this.active.playAfterReload = false;
    this.leave(this.active);
    // A track fading out, or still playing while its successor starts.
    this.leave(this.inactive);
  }

  /**
   * Fades a channel that plays out (see `fadeOutNow`), and pauses it without telling once silent. Its gain
   * stays down while it is paused: the graph still plays what the element had decoded ahead, for a moment
   * after the pause. It comes back up when the element is given a track or played again.
   */
  private leave(channel: Channel): void {
    const audio = channel.audio;
    if (audio.paused || channel.leaving) return;
    channel.leaving = true;
    const stop = () => {
      // Given another track meanwhile: that one is not left.
      if (!channel.leaving || audio.paused) return;
      channel.quietPause = true;
      audio.pause();
    };
    const ctx = this.ctx;
    if (ctx === null || channel.gain === null) {
      stop();
      return;
    }
    rampTo(ctx, channel.gain.gain, FADE_FLOOR, SHORT_FADE_MS / 1000);
    setTimeout(stop, SHORT_FADE_MS + FADE_SETTLE_MS);
  }

  async playUrl(url: string, crossfadeMs: number, immediate = false): Promise<void> {
    const generation = ++this.playGeneration;
    this.restarts = 0;
    this.unaskedPauses = 0;
    const pauses = this.pauses;
    this.cancelIdleSuspend();
    // A hand-over is timed from its trigger, so that the lookup of the next track's link counts too.
    const asked = this.triggeredAt ?? this.now();
    this.triggeredAt = null;
    this.cancelFadeOut();
    await this.ensureContext();
    if (generation !== this.playGeneration) return;
    await this.untilRunning();
    if (generation !== this.playGeneration) return;
    if (pauses !== this.pauses) {
      // Paused while the context started: the last word was the pause, so the track only loads.
      this.loadUrl(url, crossfadeMs);
      return;
    }
    this.crossfadeFired = false;
    const ctx = this.ctx;

    if (ctx === null) {
      this.crossfadeDurationMs = 0;
      const audio = this.getActiveAudio();
      resetLoad(this.active);
      audio.src = url;
      try {
        await audio.play();
      } catch (error) {
        if (generation === this.playGeneration && !toldByElement(audio)) this.emit("error", error);
      }
      return;
    }

    this.crossfadeDurationMs = Number.isFinite(crossfadeMs) && crossfadeMs > 0 ? crossfadeMs : 0;
    const old = this.active;
    this.activeId = this.activeId === "A" ? "B" : "A";
    const next = this.active;
    next.audio.src = url;
    // Cleared by "playing"; a refused start leaves it loaded, to be loaded again by the next `play`.
    next.loadedAhead = true;
    resetLoad(next);

    if (next.gain !== null) {
      holdValue(next.gain.gain, this.targetGain());
    }
    next.audio.currentTime = 0;
    // A skip (or a retry) is heard at once: the track it leaves fades out now, not once the next one
    // plays, so a start that takes long, stalls or fails never leaves the old track sounding under the
    // new one's name. An automatic advance overlaps the two for the crossfade once the next one plays.
    if (immediate && !old.audio.paused) this.fadeOut(ctx, old, SHORT_FADE_MS, generation);
    // Told to play in the moment its source is given, an element in the graph sometimes runs its clock
    // while its stream still loads (its metadata then comes at a second in) and plays silent or stalls:
    // it is told to play once it knows its metadata, which it needs before it can sound anyway.
    await untilMetadata(next.audio);
    if (generation !== this.playGeneration || this.active !== next) return;
    if (pauses !== this.pauses) return;
    if (next.continueAt !== null || next.movingTo !== null) {
      // A seek asked while it loaded: it starts once it stands there (see `moveToContinue`), and the
      // track before it stops at once, as it does for any seek while a track starts.
      next.seekReload = true;
      next.playAfterReload = true;
      next.startAskedAt = asked;
      if (old !== next) emptyElement(old.audio);
      return;
    }
    try {
      await next.audio.play();
    } catch (error) {
      // A start given up because a seek moved the track to the other element is no failure.
      if (generation === this.playGeneration && this.active === next) {
        this.stopInactive();
        if (!toldByElement(next.audio)) this.emit("error", error);
      }
      return;
    }
    if (generation === this.playGeneration) this.noteStartLead(asked);

    if (generation !== this.playGeneration || immediate || old.audio.paused) return;
    this.fadeOut(ctx, old, effectiveCrossfadeMs(crossfadeMs, old.audio.duration), generation);
  }

  /**
   * Puts a URL into the active element and starts loading it without playing
   * (a restored or paused track); a later `play` starts it.
   */
  loadUrl(url: string, crossfadeMs: number): void {
    ++this.playGeneration;
    this.restarts = 0;
    this.unaskedPauses = 0;
    // The elements are wired into the graph before either is given a source: the web engine never
    // starts a context into which an element that was already loading is wired afterwards, and
    // that element then plays silence (and stalls) instead of being heard.
    this.ensureGraph();
    this.crossfadeFired = false;
    this.triggeredAt = null;
    this.crossfadeDurationMs = this.ctx !== null && Number.isFinite(crossfadeMs) && crossfadeMs > 0 ? crossfadeMs : 0;
    const channel = this.active;
    channel.audio.src = url;
    channel.audio.load();
    channel.loadedAhead = this.ctx !== null;
    resetLoad(channel);
    // It may have been left by a skip's fade just before.
    if (channel.gain !== null) holdValue(channel.gain.gain, this.targetGain());
  }

  async play(): Promise<void> {
    const pauses = this.pauses;
    await this.ensureContext();
    await this.untilRunning();
    // A pause asked while the context started wins over this older play.
    if (pauses !== this.pauses) return;
    const channel = this.active;
    if (channel.seekReload && channel.continueAt !== null) {
      // Still loading for a seek: it plays once it stands where asked.
      channel.playAfterReload = true;
      return;
    }
    channel.seekReload = false;
    if (channel.leaving) {
      // Left by a skip whose next track never came: it is heard again.
      channel.leaving = false;
      if (channel.gain !== null) holdValue(channel.gain.gain, this.targetGain());
    }
    if (channel.loadedAhead && channel.audio.hasAttribute("src")) {
      // Loaded ahead and never started: loaded again now, where it stood, so that it is heard.
      channel.loadedAhead = false;
      // A position asked before its metadata came is not the element's time yet.
      const at = channel.continueAt ?? channel.audio.currentTime;
      // It starts once it stands there, at its start too (see `moveToContinue`): told to play in the
      // moment its source is given, just after the other element emptied, it sometimes runs its clock
      // before its stream has loaded (its metadata comes at a second in) and then plays silent or
      // stalls. Its listeners see the start as a seek end. Its start fetches the stream afresh, as the
      // next track's will: the first crossfade after a restored track is timed by it.
      const next = this.moveToOther(Number.isFinite(at) && at > 0 ? at : 0);
      next.seekReload = true;
      next.playAfterReload = true;
      next.startAskedAt = this.now();
      return;
    }
    await channel.audio.play();
  }

  /**
   * Gives the active element's source to the other element, to continue at `seconds`, and empties the
   * one that had it; the other becomes the active one. In the desktop web engine an element routed into
   * the graph whose source is given again in place may lose its sound: its new stream is set up while
   * the old one is still being taken down, and it then plays on unheard or stalls. The other element
   * has been empty since its last track faded out, as the next track's element always is. Given a
   * position, it is started only once it stands there (see `moveToContinue`).
   */
  private moveToOther(seconds: number | null): Channel {
    const from = this.active;
    const url = from.audio.src;
    this.cancelFadeOut();
    this.activeId = this.activeId === "A" ? "B" : "A";
    const to = this.active;
    // The element left behind is no longer the active one: what it reports as it empties is not told.
    emptyElement(from.audio);
    if (to.audio.hasAttribute("src")) emptyElement(to.audio);
    resetLoad(to);
    to.loadedAhead = false;
    to.continueAt = seconds;
    const ctx = this.ctx;
    if (ctx !== null) {
      for (const channel of [from, to]) {
        if (channel.gain === null) continue;
        holdValue(channel.gain.gain, this.targetGain());
      }
    }
    to.audio.src = url;
    return to;
  }

  pause(): void {
    this.pauses += 1;
    this.active.playAfterReload = false;
    // Loaded again for a seek and now left paused: it is loaded once more as it plays (see `seek`).
    if (this.active.seekReload) this.active.loadedAhead = true;
    if (!this.getActiveAudio().paused) this.active.pauseAsked = true;
    this.getActiveAudio().pause();
    const inactive = this.inactive.audio;
    if (!inactive.paused) {
      this.cancelFadeOut();
      emptyElement(inactive);
    }
    this.scheduleIdleSuspend();
  }

  private cancelIdleSuspend(): void {
    if (this.idleTimer !== null) {
      clearTimeout(this.idleTimer);
      this.idleTimer = null;
    }
  }

  /**
   * After IDLE_SUSPEND_MS of silence (or as soon as the page is hidden meanwhile) the context is
   * suspended, as a running one keeps the audio thread busy for nothing. The next play resumes it
   * (`ensureContext`) before any element starts.
   */
  private scheduleIdleSuspend(): void {
    this.cancelIdleSuspend();
    const ctx = this.ctx;
    if (ctx === null || ctx.suspend === undefined) return;
    this.idleTimer = setTimeout(() => this.suspendIdle(ctx), IDLE_SUSPEND_MS);
  }

  /** Ends the wait of `scheduleIdleSuspend`: suspends `ctx` when it runs and nothing plays. */
  private suspendIdle(ctx: EngineAudioContext): void {
    this.cancelIdleSuspend();
    if (this.ctx !== ctx || !this.nodes.A.audio.paused || !this.nodes.B.audio.paused) return;
    if (ctx.state !== "running") return;
    this.idleSuspended = true;
    void ctx.suspend?.().catch(() => {});
  }

  /**
   * Moves the active element to `ms`. In the desktop web engine an element routed into the graph that
   * has already played does not survive a seek: it stalls silently a second later, or runs on unheard
   * to its end. Its source goes to the other element instead (see `moveToOther`), which is moved before
   * it plays on; the listeners see an ordinary seek. A paused element moves that way as it plays again.
   */
  seek(ms: number): void {
    const channel = this.active;
    const audio = channel.audio;
    const seconds = ms / 1000;
    channel.pausedAt = null;
    if (channel.seekReload && channel.continueAt !== null) {
      channel.continueAt = seconds;
      return;
    }
    const inGraph = this.ctx !== null && audio.hasAttribute("src");
    if (inGraph && !audio.paused && !channel.started) {
      // Its start is under way (a new track, or a retry resuming where it failed): moved now, it would
      // stall. The other element takes the track and starts once it stands there.
      const next = this.moveToOther(seconds);
      next.seekReload = true;
      next.playAfterReload = true;
      return;
    }
    if (inGraph && audio.readyState < 1) {
      channel.continueAt = seconds;
      return;
    }
    channel.continueAt = null;
    if (this.ctx === null || !channel.started || !audio.hasAttribute("src")) {
      audio.currentTime = seconds;
      return;
    }
    if (audio.paused) {
      // Only moved: an element routed into the graph that sits loaded before it plays starts stalled and
      // silent, so its source goes to the other element as it plays again (see `play`).
      audio.currentTime = seconds;
      channel.loadedAhead = true;
      return;
    }
    const next = this.moveToOther(seconds);
    next.seekReload = true;
    next.playAfterReload = true;
  }
}

function browserDeps(defaultEffects: EffectsLike): EngineDeps {
  const hasWindow = typeof window !== "undefined";
  const AudioContextClass: (new (options?: AudioContextOptions) => AudioContext) | undefined = hasWindow
    ? window.AudioContext
    : undefined;
  return {
    createElement: () => new Audio() as unknown as EngineMediaElement,
    createContext:
      AudioContextClass === undefined
        ? null
        : () => new AudioContextClass({ latencyHint: "playback" }) as unknown as EngineAudioContext,
    createChain: createEffectsChain,
    document: typeof document === "undefined" ? null : document,
    userAgent: typeof navigator === "undefined" ? "" : navigator.userAgent,
    maxTouchPoints: typeof navigator === "undefined" ? 0 : navigator.maxTouchPoints,
    defaultEffects,
  };
}

declare global {
  var __crossfadeEngine: CrossfadeEngine | undefined;
}

/** The page's one engine, made on first use. */
export function getCrossfadeEngine(overrides: Partial<EngineDeps> = {}): CrossfadeEngine {
  if (globalThis.__crossfadeEngine === undefined) {
    globalThis.__crossfadeEngine = new CrossfadeEngine({ ...browserDeps(defaultEffects()), ...overrides });
  }
  return globalThis.__crossfadeEngine;
}
