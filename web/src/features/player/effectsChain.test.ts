import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { defaultEffects, type AudioEffects } from "./effects";
import {
  EffectsChain,
  LEVELER_ON,
  LIMITER_OFF,
  LIMITER_ON,
  LoudnessFollower,
  type ChainAudioContext,
  type ChainAudioParam,
  type ChainNode,
} from "./effectsChain";

/**
 * A parameter that jumps straight to its target, so tests read where a ramp is going; `events` counts what
 * its timeline holds, as a cancel from a time on leaves it.
 */
function param(value = 0): ChainAudioParam & { constants: number[]; events: number[] } {
  const p = {
    value,
    constants: [] as number[],
    events: [] as number[],
    cancelScheduledValues: (time: number) => {
      p.events = p.events.filter((at) => at < time);
      return p;
    },
    setValueAtTime: (v: number, time: number) => {
      p.value = v;
      p.events.push(time);
      return p;
    },
    setTargetAtTime: (v: number, time: number, constant: number) => {
      p.value = v;
      p.events.push(time);
      p.constants.push(constant);
      return p;
    },
  };
  return p;
}

interface FakeNode extends ChainNode {
  kind: string;
  edges: FakeNode[];
}

function fakeContext(sampleRate = 48000) {
  const nodes: FakeNode[] = [];
  let samples = 0;
  const node = <T extends object>(kind: string, extra: T): FakeNode & T => {
    const made: FakeNode & T = {
      kind,
      edges: [],
      connect(destination: never) {
        made.edges.push(destination as FakeNode);
        return destination;
      },
      ...extra,
    };
    nodes.push(made);
    return made;
  };
  const dynamics = () => ({
    threshold: param(-24),
    knee: param(30),
    ratio: param(12),
    attack: param(0.003),
    release: param(0.25),
  });
  const buffers: { length: number }[] = [];
  const context = {
    currentTime: 0,
    sampleRate,
    createGain: () => node("gain", { gain: param(1), channelCount: 2, channelCountMode: "max", channelInterpretation: "" }),
    createBiquadFilter: () => node("filter", { type: "lowpass", frequency: param(350), gain: param(0), Q: param(1) }),
    createChannelSplitter: () => node("splitter", {}),
    createChannelMerger: () => node("merger", {}),
    createStereoPanner: () => node("panner", { pan: param(0) }),
    createDelay: () => node("delay", { delayTime: param(0) }),
    createConvolver: () => node("convolver", { buffer: null }),
    createDynamicsCompressor: () => node("compressor", dynamics()),
    createAnalyser: () =>
      node("analyser", {
        fftSize: 0,
        getFloatTimeDomainData: (array: Float32Array) => array.fill(samples),
      }),
    createBuffer: (_channels: number, length: number) => {
      const data = [new Float32Array(length), new Float32Array(length)];
      const buffer = { length, getChannelData: (c: number) => data[c] as Float32Array };
      buffers.push(buffer);
      return buffer;
    },
  } satisfies ChainAudioContext;
  const output = node("output", {});
  return {
    context,
    output,
    nodes,
    buffers,
    setSamples: (value: number) => {
      samples = value;
    },
  };
}

function effects(change: Partial<AudioEffects> = {}): AudioEffects {
  return { ...defaultEffects(), enabled: true, ...change };
}

function reaches(from: FakeNode, to: FakeNode, seen = new Set<FakeNode>()): boolean {
  if (from === to) return true;
  if (seen.has(from)) return false;
  seen.add(from);
  return from.edges.some((next) => reaches(next, to, seen));
}

/** Whether the normaliser's measuring runs. */
function measuring(chain: EffectsChain): boolean {
  return chain["normalizeTimer"] !== null;
}

function setup() {
  const fake = fakeContext();
  const chain = new EffectsChain(fake.context, fake.output);
  const dynamicsOf = (name: "limiter" | "leveler") => {
    const d = chain[name];
    return {
      threshold: d.threshold.value,
      knee: d.knee.value,
      ratio: d.ratio.value,
      attack: d.attack.value,
      release: d.release.value,
    };
  };
  return { ...fake, chain, dynamicsOf };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("EffectsChain graph", () => {
  it("carries the input to the output through every stage, and feeds the analyser", () => {
    const { chain, output, nodes } = setup();
    const input = chain.input as unknown as FakeNode;
    expect(reaches(input, output)).toBe(true);
    expect(chain.input).toMatchObject({ channelCount: 2, channelCountMode: "explicit", channelInterpretation: "speakers" });
    const analyser = nodes.find((n) => n.kind === "analyser");
    expect(analyser && reaches(input, analyser)).toBe(true);
    expect(analyser?.edges).toEqual([]);
    expect(nodes.filter((n) => n.kind === "filter")).toHaveLength(14);
  });
});

describe("EffectsChain.apply", () => {
  it("disabled effects give a flat chain even when the stored ones are not", () => {
    const { chain, dynamicsOf } = setup();
    chain.apply({ effects: effects({ enabled: false, preampDb: 6, bassDb: 9, stereoWidth: 2, spatial: "hall" }), normalize: false });
    expect(chain["input"].gain.value).toBeCloseTo(1);
    expect(chain["bass"].gain.value).toBe(0);
    expect(chain["width"].lr.gain.value).toBe(0);
    expect(chain["reverbWet"].gain.value).toBe(0);
    expect(dynamicsOf("limiter")).toEqual(LIMITER_OFF);
    expect(measuring(chain)).toBe(false);
  });

  it("sets preamp, shelves, bands, width and balance with 0.04 s ramps", () => {
    const { chain } = setup();
    const bands = defaultEffects().bands.map((b, i) => (i === 3 ? { frequency: 300, gainDb: -5, q: 2 } : b));
    chain.apply({ effects: effects({ preampDb: -6, bassDb: -3, trebleDb: -2, bands, stereoWidth: 0, balance: -0.5 }), normalize: false });
    expect(chain["input"].gain.value).toBeCloseTo(10 ** (-6 / 20));
    expect(chain["bass"].gain.value).toBe(-3);
    expect(chain["treble"].gain.value).toBe(-2);
    expect(chain["bands"][3]).toMatchObject({ frequency: { value: 300 }, gain: { value: -5 }, Q: { value: 2 } });
    expect(chain["width"].ll.gain.value).toBe(0.5);
    expect(chain["width"].rl.gain.value).toBe(0.5);
    expect(chain["panner"].pan.value).toBe(-0.5);
    expect((chain["panner"].pan as ReturnType<typeof param>).constants).toEqual([0.04]);
  });

  it.each([
    ["nothing raises the level", {}, false, false],
    ["a band above 0", { bands: defaultEffects().bands.map((b, i) => ({ ...b, gainDb: i === 9 ? 0.5 : -1 })) }, false, true],
    ["width above 1", { stereoWidth: 1.2 }, false, true],
    ["spatial on", { spatial: "crossfeed" as const }, false, true],
    ["leveler on", { loudnessLeveler: true }, false, true],
    ["normalising", {}, true, true],
    ["cuts only", { preampDb: -3, bassDb: -6 }, false, false],
  ])("the limiter when %s", (_, change, normalize, on) => {
    const { chain, dynamicsOf } = setup();
    chain.apply({ effects: effects(change), normalize });
    expect(dynamicsOf("limiter")).toEqual(on ? LIMITER_ON : LIMITER_OFF);
  });

  it("the leveler compresses and adds 4 dB of makeup", () => {
    const { chain, dynamicsOf } = setup();
    chain.apply({ effects: effects({ loudnessLeveler: true }), normalize: false });
    expect(dynamicsOf("leveler")).toEqual(LEVELER_ON);
    expect(chain["levelerMakeup"].gain.value).toBeCloseTo(10 ** (4 / 20));
  });

  it.each([
    ["off", "off", 0.8, { wet: 0, feed: 0, dry: 1 }],
    ["crossfeed", "crossfeed", 1, { wet: 0, feed: 0.45, dry: 1 / 1.225 }],
    ["room", "room", 0.5, { wet: 0.175, feed: 0, dry: 0.9 }],
    ["hall with the mix out of range", "hall", 3, { wet: 0.3, feed: 0, dry: 0.8 }],
  ] as const)("spatial %s", (_, spatial, spatialMix, expected) => {
    const { chain } = setup();
    chain.apply({ effects: effects({ spatial, spatialMix }), normalize: false });
    expect(chain["reverbWet"].gain.value).toBeCloseTo(expected.wet);
    expect(chain["crossfeed"].gain.value).toBeCloseTo(expected.feed);
    expect(chain["spatialDry"].gain.value).toBeCloseTo(expected.dry);
    expect((chain["spatialDry"].gain as ReturnType<typeof param>).constants.at(-1)).toBe(0.08);
  });

  it("makes each mode's impulse once and only when the mode changes", () => {
    const { chain, buffers } = setup();
    const hall = { effects: effects({ spatial: "hall" }), normalize: false };
    chain.apply(hall);
    chain.apply(hall);
    expect(buffers.map((b) => b.length)).toEqual([116400]);
    chain.apply({ effects: effects({ spatial: "room" }), normalize: false });
    chain.apply({ effects: effects({ spatial: "off" }), normalize: false });
    expect(buffers.map((b) => b.length)).toEqual([116400, Math.floor(48000 * 0.608)]);
  });
});

describe("automation", () => {
  /** Every parameter of the graph's nodes. */
  const params = (nodes: FakeNode[]) =>
    nodes.flatMap((node) =>
      Object.values(node).filter((v): v is ReturnType<typeof param> => typeof v === "object" && v !== null && "events" in v),
    );

  it("once the ramps have played out in the context's time, no parameter keeps events on its timeline", () => {
    const { chain, context, nodes } = setup();
    const settings = { effects: effects({ preampDb: 3, bassDb: 4, stereoWidth: 1.5, balance: 0.2, spatial: "room", loudnessLeveler: true }), normalize: false };
    chain.apply(settings);
    expect(params(nodes).some((p) => p.events.length > 0)).toBe(true);
    const targets = params(nodes).map((p) => p.value);

    // The context's time stands still (suspended): nothing is cut short, however long the clock runs.
    vi.advanceTimersByTime(10_000);
    expect(params(nodes).filter((p) => p.events.length > 0).length).toBeGreaterThan(0);

    context.currentTime = 3;
    vi.advanceTimersByTime(1_000);
    expect(params(nodes).filter((p) => p.events.length > 0)).toEqual([]);
    expect(params(nodes).map((p) => p.value)).toEqual(targets);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("a ramp begun before an earlier one settles is not cut short by it", () => {
    const { chain, context } = setup();
    chain.apply({ effects: effects({ preampDb: 6 }), normalize: false });
    context.currentTime = 0.3;
    chain.apply({ effects: effects({ preampDb: -6 }), normalize: false });
    const preamp = chain["input"].gain as ReturnType<typeof param>;
    context.currentTime = 0.4; // past the first ramp's end, not the second's
    vi.advanceTimersByTime(1_000);
    expect(preamp.events.length).toBeGreaterThan(0);
    context.currentTime = 1;
    vi.advanceTimersByTime(1_000);
    expect(preamp.events).toEqual([]);
    expect(preamp.value).toBeCloseTo(10 ** (-6 / 20));
  });
});

describe("normaliser", () => {
  it("measures every 200 ms towards the target of the held effects, even while they are disabled", () => {
    const { chain, setSamples, dynamicsOf } = setup();
    chain.apply({ effects: effects({ enabled: false, loudnessTarget: "loud" }), normalize: true });
    expect(dynamicsOf("limiter")).toEqual(LIMITER_ON);
    setSamples(0.1); // -20 dB
    vi.advanceTimersByTime(200);
    // target -11, level -20: +9 dB asked, held to +6.
    expect(chain["normalizer"].gain.value).toBeCloseTo(10 ** (6 / 20));
    const timer = chain["normalizeTimer"];
    expect(timer).not.toBeNull();
    chain.apply({ effects: effects({ loudnessTarget: "quiet" }), normalize: true });
    expect(chain["normalizeTimer"]).toBe(timer);
    vi.advanceTimersByTime(200);
    expect(chain["normalizer"].gain.value).toBeCloseTo(10 ** (-3 / 20));
  });

  it("turning it off stops the timer, resets the gain and forgets the average", () => {
    const { chain, setSamples } = setup();
    chain.apply({ effects: effects(), normalize: true });
    setSamples(0.5);
    vi.advanceTimersByTime(200);
    chain.apply({ effects: effects(), normalize: false });
    expect(measuring(chain)).toBe(false);
    expect(chain["normalizer"].gain.value).toBe(1);
    chain.apply({ effects: effects(), normalize: true });
    setSamples(0.1);
    vi.advanceTimersByTime(200);
    // Started afresh at -20 dB: normal target -16 asks +4 dB.
    expect(chain["normalizer"].gain.value).toBeCloseTo(10 ** (4 / 20));
  });
});

describe("LoudnessFollower", () => {
  const block = (value: number) => new Float32Array(2048).fill(value);

  it.each([
    ["silence is ignored", [0, 0.001], null],
    ["the first heard level starts the average", [0, 0.1], -20],
    ["later levels move it by 7 % of the difference", [0.1, 1], -20 + 0.07 * 20],
  ])("%s", (_, values, expected) => {
    const follower = new LoudnessFollower();
    let average: number | null = null;
    for (const v of values) average = follower.measure(block(v));
    if (expected === null) expect(average).toBeNull();
    else expect(average).toBeCloseTo(expected, 6);
  });

  it.each([
    [-16, -40, 6],
    [-16, -10, -6],
    [-23, 0, -9],
  ])("target %d at level %d corrects by %d dB", (target, level, expected) => {
    const follower = new LoudnessFollower();
    follower.measure(block(10 ** (level / 20)));
    expect(follower.correction(target)).toBeCloseTo(expected, 6);
  });
});
