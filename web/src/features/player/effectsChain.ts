// The effects chain on the engine's audio context: preamp, shelves and ten
// equaliser bands, stereo width, balance, crossfeed or reverb, leveler,
// normaliser and limiter. Every node is made once; settings only ramp values.

import {
  BASS_SHELF_HZ,
  NORMALIZE_TARGETS_DB,
  REVERBS,
  TREBLE_SHELF_HZ,
  defaultEffects,
  generateImpulse,
  type AudioEffects,
} from "./effects";
import type { EffectsChainLike, SoundSettings } from "./chain-types";
import { SETTLE_TIME_CONSTANTS, holdValue, settleAt } from "./automation";

export interface ChainAudioParam {
  value: number;
  cancelScheduledValues(time: number): unknown;
  setValueAtTime(value: number, time: number): unknown;
  setTargetAtTime(value: number, time: number, timeConstant: number): unknown;
}

export interface ChainNode {
  connect(destination: never, output?: number, input?: number): unknown;
}

export interface ChainGain extends ChainNode {
  gain: ChainAudioParam;
  channelCount: number;
  channelCountMode: string;
  channelInterpretation: string;
}

export interface ChainFilter extends ChainNode {
  type: string;
  frequency: ChainAudioParam;
  gain: ChainAudioParam;
  Q: ChainAudioParam;
}

export interface ChainCompressor extends ChainNode {
  threshold: ChainAudioParam;
  knee: ChainAudioParam;
  ratio: ChainAudioParam;
  attack: ChainAudioParam;
  release: ChainAudioParam;
}

export interface ChainBuffer {
  getChannelData(channel: number): Float32Array;
}

export interface ChainAnalyser extends ChainNode {
  fftSize: number;
  getFloatTimeDomainData(array: Float32Array<ArrayBuffer>): void;
}

/** What the chain uses of an audio context. */
export interface ChainAudioContext {
  readonly currentTime: number;
  readonly sampleRate: number;
  createGain(): ChainGain;
  createBiquadFilter(): ChainFilter;
  createChannelSplitter(outputs: number): ChainNode;
  createChannelMerger(inputs: number): ChainNode;
  createStereoPanner(): ChainNode & { pan: ChainAudioParam };
  createDelay(maxDelayTime: number): ChainNode & { delayTime: ChainAudioParam };
  createConvolver(): ChainNode & { buffer: ChainBuffer | null };
  createDynamicsCompressor(): ChainCompressor;
  createAnalyser(): ChainAnalyser;
  createBuffer(channels: number, length: number, sampleRate: number): ChainBuffer;
}

export const RAMP_SECONDS = 0.04;
export const SPATIAL_RAMP_SECONDS = 0.08;
export const NORMALIZE_RAMP_SECONDS = 1;
export const NORMALIZE_OFF_RAMP_SECONDS = 0.25;
export const NORMALIZE_INTERVAL_MS = 200;
export const ANALYSER_SIZE = 2048;
const SILENCE_DB = -45;
const AVERAGE_STEP = 0.07;
const LEVELER_MAKEUP_DB = 4;
const CROSSFEED_AMOUNT = 0.45;

interface Dynamics {
  threshold: number;
  knee: number;
  ratio: number;
  attack: number;
  release: number;
}

export const LEVELER_ON: Dynamics = { threshold: -24, knee: 12, ratio: 3, attack: 0.01, release: 0.25 };
export const LEVELER_OFF: Dynamics = { threshold: 0, knee: 0, ratio: 1, attack: 0.01, release: 0.25 };
export const LIMITER_ON: Dynamics = { threshold: -1, knee: 0, ratio: 20, attack: 0.002, release: 0.1 };
export const LIMITER_OFF: Dynamics = { threshold: 0, knee: 0, ratio: 1, attack: 0.002, release: 0.1 };

const dbToGain = (db: number) => 10 ** (db / 20);

/** Whether the limiter must guard the output: anything that can raise the level. */
export function limiterNeeded(effects: AudioEffects, normalize: boolean): boolean {
  return (
    effects.preampDb > 0 ||
    effects.bassDb > 0 ||
    effects.trebleDb > 0 ||
    effects.stereoWidth > 1 ||
    effects.loudnessLeveler ||
    effects.spatial !== "off" ||
    normalize ||
    effects.bands.some((band) => band.gainDb > 0)
  );
}

/**
 * The normaliser's running loudness: levels below silence are ignored; the
 * average starts at the first level heard and moves 7 % of the way at a time.
 * Returns the correction in dB towards the target, or null while nothing was heard.
 */
export class LoudnessFollower {
  private average: number | null = null;

  measure(samples: Float32Array): number | null {
    let sum = 0;
    for (const sample of samples) sum += sample * sample;
    const mean = samples.length > 0 ? sum / samples.length : 0;
    const level = 10 * Math.log10(mean === 0 ? 1e-12 : mean);
    if (level >= SILENCE_DB) {
      this.average = this.average === null ? level : this.average + AVERAGE_STEP * (level - this.average);
    }
    return this.average;
  }

  correction(targetDb: number): number | null {
    if (this.average === null) return null;
    return Math.min(6, Math.max(-9, targetDb - this.average));
  }

  reset(): void {
    this.average = null;
  }
}

export class EffectsChain implements EffectsChainLike {
  readonly input: ChainGain;
  private readonly bass: ChainFilter;
  private readonly treble: ChainFilter;
  private readonly bands: ChainFilter[];
  private readonly width: { ll: ChainGain; lr: ChainGain; rl: ChainGain; rr: ChainGain };
  private readonly panner: ChainNode & { pan: ChainAudioParam };
  private readonly spatialDry: ChainGain;
  private readonly crossfeed: ChainGain;
  private readonly convolver: ChainNode & { buffer: ChainBuffer | null };
  private readonly reverbWet: ChainGain;
  private readonly leveler: ChainCompressor;
  private readonly levelerMakeup: ChainGain;
  private readonly normalizer: ChainGain;
  private readonly limiter: ChainCompressor;
  private readonly analyser: ChainAnalyser;
  private readonly samples = new Float32Array(ANALYSER_SIZE);
  private readonly follower = new LoudnessFollower();
  private impulseMode: "room" | "hall" | null = null;
  private normalizeTimer: ReturnType<typeof setInterval> | null = null;
  private targetDb = NORMALIZE_TARGETS_DB.normal;

  constructor(
    private readonly context: ChainAudioContext,
    output: ChainNode,
  ) {
    const c = context;
    const link = (from: ChainNode, to: ChainNode, out?: number, into?: number) =>
      from.connect(to as never, out, into);

    this.input = c.createGain();
    this.input.channelCount = 2;
    this.input.channelCountMode = "explicit";
    this.input.channelInterpretation = "speakers";

    this.bass = c.createBiquadFilter();
    this.bass.type = "lowshelf";
    this.bass.frequency.value = BASS_SHELF_HZ;
    this.bands = defaultEffects().bands.map((band) => {
      const filter = c.createBiquadFilter();
      filter.type = "peaking";
      filter.frequency.value = band.frequency;
      filter.Q.value = band.q;
      filter.gain.value = 0;
      return filter;
    });
    this.treble = c.createBiquadFilter();
    this.treble.type = "highshelf";
    this.treble.frequency.value = TREBLE_SHELF_HZ;
    let previous: ChainNode = this.input;
    for (const node of [this.bass, ...this.bands, this.treble]) {
      link(previous, node);
      previous = node;
    }

    // Stereo width: a 2 x 2 matrix between a splitter and a merger.
    const splitter = c.createChannelSplitter(2);
    const merger = c.createChannelMerger(2);
    link(previous, splitter);
    this.width = { ll: c.createGain(), lr: c.createGain(), rl: c.createGain(), rr: c.createGain() };
    this.width.ll.gain.value = 1;
    this.width.rr.gain.value = 1;
    this.width.lr.gain.value = 0;
    this.width.rl.gain.value = 0;
    link(splitter, this.width.ll, 0);
    link(splitter, this.width.lr, 0);
    link(splitter, this.width.rl, 1);
    link(splitter, this.width.rr, 1);
    link(this.width.ll, merger, 0, 0);
    link(this.width.rl, merger, 0, 0);
    link(this.width.lr, merger, 0, 1);
    link(this.width.rr, merger, 0, 1);

    this.panner = c.createStereoPanner();
    link(merger, this.panner);

    this.leveler = c.createDynamicsCompressor();

    // Three parallel paths from the panner into the leveler.
    this.spatialDry = c.createGain();
    link(this.panner, this.spatialDry);
    link(this.spatialDry, this.leveler);

    const feedSplit = c.createChannelSplitter(2);
    const feedMerge = c.createChannelMerger(2);
    link(this.panner, feedSplit);
    for (const [from, to] of [
      [0, 1],
      [1, 0],
    ] as const) {
      const lowpass = c.createBiquadFilter();
      lowpass.type = "lowpass";
      lowpass.frequency.value = 700;
      const delay = c.createDelay(0.01);
      delay.delayTime.value = 0.0003;
      link(feedSplit, lowpass, from);
      link(lowpass, delay);
      link(delay, feedMerge, 0, to);
    }
    this.crossfeed = c.createGain();
    this.crossfeed.gain.value = 0;
    link(feedMerge, this.crossfeed);
    link(this.crossfeed, this.leveler);

    this.convolver = c.createConvolver();
    this.reverbWet = c.createGain();
    this.reverbWet.gain.value = 0;
    link(this.panner, this.convolver);
    link(this.convolver, this.reverbWet);
    link(this.reverbWet, this.leveler);

    this.levelerMakeup = c.createGain();
    this.normalizer = c.createGain();
    this.limiter = c.createDynamicsCompressor();
    link(this.leveler, this.levelerMakeup);
    link(this.levelerMakeup, this.normalizer);
    link(this.normalizer, this.limiter);
    link(this.limiter, output);

    this.analyser = c.createAnalyser();
    this.analyser.fftSize = ANALYSER_SIZE;
    link(this.levelerMakeup, this.analyser);

    this.setDynamics(this.leveler, LEVELER_OFF);
    this.setDynamics(this.limiter, LIMITER_OFF);
  }

  /** Moves a parameter smoothly from where it is now towards `value`. */
  ramp(param: ChainAudioParam, value: number, timeConstant = RAMP_SECONDS): void {
    const now = this.context.currentTime;
    param.cancelScheduledValues(now);
    param.setValueAtTime(param.value, now);
    param.setTargetAtTime(value, now, timeConstant);
    settleAt(this.context, param, value, now + SETTLE_TIME_CONSTANTS * timeConstant);
  }

  apply(sound: SoundSettings): void {
    const held = sound.effects as AudioEffects;
    const effects = held.enabled ? held : defaultEffects();
    this.ramp(this.input.gain, dbToGain(effects.preampDb));
    this.ramp(this.bass.gain, effects.bassDb);
    this.ramp(this.treble.gain, effects.trebleDb);
    effects.bands.forEach((band, i) => {
      const filter = this.bands[i];
      if (filter === undefined) return;
      this.ramp(filter.gain, band.gainDb);
      this.ramp(filter.frequency, band.frequency);
      this.ramp(filter.Q, band.q);
    });
    const same = (1 + effects.stereoWidth) / 2;
    const cross = (1 - effects.stereoWidth) / 2;
    this.ramp(this.width.ll.gain, same);
    this.ramp(this.width.rr.gain, same);
    this.ramp(this.width.lr.gain, cross);
    this.ramp(this.width.rl.gain, cross);
    this.ramp(this.panner.pan, effects.balance);

    this.applySpatial(effects.spatial, effects.spatialMix);
    this.setDynamics(this.leveler, effects.loudnessLeveler ? LEVELER_ON : LEVELER_OFF);
    this.ramp(this.levelerMakeup.gain, effects.loudnessLeveler ? dbToGain(LEVELER_MAKEUP_DB) : 1);
    this.setDynamics(this.limiter, limiterNeeded(effects, sound.normalize) ? LIMITER_ON : LIMITER_OFF);

    // The target comes from the held record even while its effects are off.
    this.targetDb = NORMALIZE_TARGETS_DB[held.loudnessTarget] ?? NORMALIZE_TARGETS_DB.normal;
    this.setNormalizing(sound.normalize);
  }

  /** Stops the normaliser's measuring; the nodes go with the context. */
  dispose(): void {
    this.setNormalizing(false);
  }

  private applySpatial(mode: AudioEffects["spatial"], mix: number): void {
    const amount = mode === "off" ? 0 : Math.min(1, Math.max(0, mix));
    if (mode === "room" || mode === "hall") {
      const reverb = REVERBS[mode];
      if (this.impulseMode !== mode) {
        const rate = this.context.sampleRate;
        const [left, right] = generateImpulse(rate, reverb.seconds, reverb.preDelay);
        const buffer = this.context.createBuffer(2, left.length, rate);
        buffer.getChannelData(0).set(left);
        buffer.getChannelData(1).set(right);
        this.convolver.buffer = buffer;
        this.impulseMode = mode;
      }
      this.ramp(this.reverbWet.gain, amount * reverb.wet, SPATIAL_RAMP_SECONDS);
      this.ramp(this.crossfeed.gain, 0, SPATIAL_RAMP_SECONDS);
      this.ramp(this.spatialDry.gain, 1 - 0.2 * amount, SPATIAL_RAMP_SECONDS);
      return;
    }
    const feed = mode === "crossfeed" ? CROSSFEED_AMOUNT * amount : 0;
    this.ramp(this.reverbWet.gain, 0, SPATIAL_RAMP_SECONDS);
    this.ramp(this.crossfeed.gain, feed, SPATIAL_RAMP_SECONDS);
    this.ramp(this.spatialDry.gain, 1 / (1 + 0.5 * feed), SPATIAL_RAMP_SECONDS);
  }

  private setDynamics(node: ChainCompressor, values: Dynamics): void {
    holdValue(node.threshold, values.threshold);
    holdValue(node.knee, values.knee);
    holdValue(node.ratio, values.ratio);
    holdValue(node.attack, values.attack);
    holdValue(node.release, values.release);
  }

  private setNormalizing(on: boolean): void {
    if (on) {
      this.normalizeTimer ??= setInterval(() => this.measure(), NORMALIZE_INTERVAL_MS);
      return;
    }
    if (this.normalizeTimer !== null) {
      clearInterval(this.normalizeTimer);
      this.normalizeTimer = null;
    }
    this.follower.reset();
    this.ramp(this.normalizer.gain, 1, NORMALIZE_OFF_RAMP_SECONDS);
  }

  private measure(): void {
    this.analyser.getFloatTimeDomainData(this.samples);
    this.follower.measure(this.samples);
    const correction = this.follower.correction(this.targetDb);
    if (correction !== null) this.ramp(this.normalizer.gain, dbToGain(correction), NORMALIZE_RAMP_SECONDS);
  }
}

/** The engine's chain factory for a real audio context. */
export function createEffectsChain(context: unknown, output: unknown): EffectsChain {
  return new EffectsChain(context as ChainAudioContext, output as ChainNode);
}
