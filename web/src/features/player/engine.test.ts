import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CONTEXT_START_MS,
  CrossfadeEngine,
  effectiveCrossfadeMs,
  FADE_FLOOR,
  IDLE_SUSPEND_MS,
  MAX_RESTARTS,
  RESUME_WAIT_MS,
  STANDSTILL_MS,
  type EngineAudioContext,
  type EngineDeps,
  type EngineEventName,
  type EngineMediaElement,
} from "./engine";

class FakeElement implements EngineMediaElement {
  crossOrigin: string | null = null;
  preload = "";
  currentTime = 0;
  duration = Number.NaN;
  paused = true;
  ended = false;
  readyState = 0;
  seeking = false;
  error: { code: number } | null = null;
  volume = 1;
  muted = false;
  loads = 0;
  srcWrites: string[] = [];
  /** Set to make the next play() stay pending or fail. */
  nextPlay: Promise<void> | null = null;
  private attribute: string | null = null;
  private readonly listeners = new Map<string, ((event: Event) => void)[]>();

  get src() {
    return this.attribute ?? "";
  }
  set src(value: string) {
    this.srcWrites.push(value);
    this.attribute = value;
    // A new source starts from its beginning.
    this.currentTime = 0;
    this.readyState = 0;
    // Its metadata comes a moment later, unless the test brings it (`loadMetadata`).
    if (FakeElement.metadataByTest) return;
    queueMicrotask(() => {
      if (this.attribute === value && this.readyState === 0) this.loadMetadata();
    });
  }
  /** Whether the tests bring every element's metadata themselves. */
  static metadataByTest = false;
  hasAttribute(name: string) {
    return name === "src" && this.attribute !== null;
  }
  removeAttribute(name: string) {
    if (name === "src") this.attribute = null;
  }
  play() {
    this.paused = false;
    const pending = this.nextPlay ?? Promise.resolve();
    this.nextPlay = null;
    return pending;
  }
  pause() {
    this.paused = true;
  }
  load() {
    this.loads += 1;
  }
  addEventListener(name: string, listener: (event: Event) => void) {
    this.listeners.set(name, [...(this.listeners.get(name) ?? []), listener]);
  }
  removeEventListener(name: string, listener: (event: Event) => void) {
    this.listeners.set(name, (this.listeners.get(name) ?? []).filter((known) => known !== listener));
  }
  fire(name: string) {
    for (const listener of this.listeners.get(name) ?? []) listener(new Event(name));
  }
  /** Its stream's metadata has come. */
  loadMetadata() {
    this.readyState = Math.max(this.readyState, 1);
    this.fire("loadedmetadata");
  }
}

function fakeParam() {
  const calls: string[] = [];
  const param = {
    value: 1,
    calls,
    cancelScheduledValues: () => calls.push("cancel"),
    setValueAtTime: (value: number) => calls.push(`set ${value}`),
    linearRampToValueAtTime: (value: number, time: number) => {
      calls.push(`ramp ${value} @${time}`);
      param.value = value;
    },
  };
  return param;
}

function fakeContext(state: "running" | "suspended" = "running") {
  const stateListeners: (() => void)[] = [];
  const gains: ReturnType<typeof fakeGain>[] = [];
  function fakeGain() {
    return { gain: fakeParam(), connect: vi.fn() };
  }
  const context = {
    state: state as string,
    currentTime: 10,
    destination: { connect: vi.fn() },
    resume: vi.fn(async () => {
      context.state = "running";
    }),
    suspend: vi.fn(async () => {
      context.changeState("suspended");
    }),
    createGain: () => {
      const gain = fakeGain();
      gains.push(gain);
      return gain;
    },
    createMediaElementSource: () => ({ connect: vi.fn() }),
    /** What the elements' taps read: a peak level per call, the last one repeating. */
    tapLevels: [0] as number[],
    createAnalyser: () => ({
      fftSize: 2048,
      connect: vi.fn(),
      getFloatTimeDomainData: (array: Float32Array) => {
        array.fill(context.tapLevels.length > 1 ? context.tapLevels.shift()! : context.tapLevels[0]!);
      },
    }),
    addEventListener: (_: string, listener: () => void) => stateListeners.push(listener),
    gains,
    changeState(next: string) {
      context.state = next;
      for (const listener of stateListeners) listener();
    },
  };
  return context;
}

/** Records, in order, the context's resumes (each of which starts it) and the element's plays with the context's state then. */
function resumesAndPlays(context: ReturnType<typeof fakeContext>, element: FakeElement): string[] {
  const order: string[] = [];
  context.resume.mockImplementation(async () => {
    order.push("resume");
    context.changeState("running");
  });
  const play = element.play.bind(element);
  element.play = () => {
    order.push(`play while ${context.state}`);
    return play();
  };
  return order;
}

function setup(overrides: Partial<EngineDeps> & { context?: ReturnType<typeof fakeContext> | null } = {}) {
  const elements: FakeElement[] = [];
  const context = overrides.context === undefined ? fakeContext() : overrides.context;
  const visibility = { visibilityState: "visible", listeners: [] as (() => void)[] };
  const deps: EngineDeps = {
    createElement: () => {
      const element = new FakeElement();
      elements.push(element);
      return element;
    },
    createContext: context === null ? null : () => context as unknown as EngineAudioContext,
    createChain: (ctx) => ({ input: ctx.createGain(), apply: vi.fn() }),
    document: {
      get visibilityState() {
        return visibility.visibilityState;
      },
      addEventListener: (_: string, listener: () => void) => visibility.listeners.push(listener),
    },
    userAgent: "Mozilla/5.0 (X11; Linux x86_64)",
    maxTouchPoints: 0,
    defaultEffects: { enabled: false },
    ...overrides,
  };
  const engine = new CrossfadeEngine(deps);
  const events: string[] = [];
  const names: EngineEventName[] = ["playing", "timeupdate", "ended", "error", "crossfadeTrigger", "pause"];
  for (const name of names) engine.addEventListener(name, () => events.push(name));
  const [a, b] = elements as [FakeElement, FakeElement];
  // gains[0] is the chain input; then the gain of A and of B.
  const gainOf = (element: FakeElement) => context!.gains[element === a ? 1 : 2]!.gain;
  return { engine, a, b, context, events, gainOf, visibility };
}

describe("crossfade engine", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => {
    vi.useRealTimers();
    FakeElement.metadataByTest = false;
  });

  it("makes both elements anonymous and eagerly loading", () => {
    const { a, b } = setup();
    for (const element of [a, b]) expect(element).toMatchObject({ crossOrigin: "anonymous", preload: "auto" });
  });

  it("plays only the newest of two quick calls and fades the element the older one started", async () => {
    const { engine, a, b, gainOf } = setup();
    let release: () => void = () => {};
    b.nextPlay = new Promise<void>((resolve) => (release = resolve));
    const first = engine.playUrl("https://cdn/1", 6000, true);
    await vi.advanceTimersByTimeAsync(0);
    const second = engine.playUrl("https://cdn/2", 6000, true);
    await vi.advanceTimersByTimeAsync(0);
    release();
    await Promise.all([first, second]);
    expect(engine.getActiveAudio()).toBe(a);
    expect(a).toMatchObject({ src: "https://cdn/2", paused: false });
    expect(gainOf(b).calls.at(-1)).toBe(`ramp ${FADE_FLOOR} @10.05`);
    await vi.advanceTimersByTimeAsync(150);
    expect(b).toMatchObject({ paused: true, src: "" });
    expect(b.srcWrites).not.toContain("");
  });

  it.each([
    { immediate: true, crossfade: 6000, duration: 200, fadeSeconds: 0.05, emptiedAfter: 150 },
    { immediate: false, crossfade: 6000, duration: 200, fadeSeconds: 6, emptiedAfter: 6100 },
    { immediate: false, crossfade: 6000, duration: 4, fadeSeconds: 2, emptiedAfter: 2100 },
  ])("fades the old track over $fadeSeconds s (immediate $immediate, crossfade $crossfade ms)", async (row) => {
    const { engine, b, gainOf } = setup();
    await engine.playUrl("u1", row.crossfade);
    b.duration = row.duration;
    await engine.playUrl("u2", row.crossfade, row.immediate);
    expect(gainOf(b).calls.at(-1)).toBe(`ramp ${FADE_FLOOR} @${10 + row.fadeSeconds}`);
    await vi.advanceTimersByTimeAsync(row.emptiedAfter - 1);
    expect(b.paused).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(b).toMatchObject({ paused: true, src: "" });
    expect(b.loads).toBeGreaterThan(0);
    expect(gainOf(b).value).toBe(0.8);
  });

  it("stops the old track at once with crossfade 0, and leaves a paused one alone", async () => {
    const { engine, a, b } = setup();
    await engine.playUrl("u1", 0);
    await engine.playUrl("u2", 0, false);
    expect(b).toMatchObject({ paused: true, src: "" });
    engine.pause();
    await engine.playUrl("u3", 0);
    expect(a).toMatchObject({ src: "u2", paused: true });
  });

  it("emits the crossfade trigger once per track, never with crossfade 0", async () => {
    const { engine, b, events } = setup();
    await engine.playUrl("u1", 6000);
    b.duration = 200;
    for (const time of [100, 193.8, 194, 195]) {
      b.currentTime = time;
      b.fire("timeupdate");
    }
    expect(events.filter((name) => name === "crossfadeTrigger")).toHaveLength(1);
    await engine.playUrl("u2", 0);
    const a = engine.getActiveAudio() as FakeElement;
    a.duration = 200;
    a.currentTime = 199.9;
    a.fire("timeupdate");
    expect(events.filter((name) => name === "crossfadeTrigger")).toHaveLength(1);
  });

  describe("moves the trigger earlier by as long as the last start took, at most 3 s", () => {
    // An element whose start takes `ms` of the clock.
    function slowStart(element: FakeElement, ms: number, clock: { ms: number }) {
      element.nextPlay = new Promise((resolve) =>
        setTimeout(() => {
          clock.ms += ms;
          resolve();
        }, ms),
      );
    }
    async function settle(started: Promise<void>) {
      await vi.advanceTimersByTimeAsync(10_000);
      await started;
    }
    // How a track starts; its start takes `startMs` in all.
    const starts = {
      // The controller hands over a URL it has.
      url: async (engine: CrossfadeEngine, startMs: number, clock: { ms: number }) => {
        slowStart(engine.getInactiveAudio() as FakeElement, startMs, clock);
        await settle(engine.playUrl("u1", 6000));
      },
      // A restored track, loaded while paused, started by Play: it is loaded again as it starts.
      restored: async (engine: CrossfadeEngine, startMs: number, clock: { ms: number }) => {
        engine.loadUrl("u1", 6000);
        slowStart(engine.getInactiveAudio() as FakeElement, startMs, clock);
        await engine.play();
        (engine.getActiveAudio() as FakeElement).loadMetadata();
        await settle(Promise.resolve());
      },
      // A hand-over: the next track's link is looked up for a third of the time after the trigger.
      handover: async (engine: CrossfadeEngine, startMs: number, clock: { ms: number }) => {
        await engine.playUrl("u0", 6000);
        const first = engine.getActiveAudio() as FakeElement;
        first.duration = 200;
        first.currentTime = 194;
        first.fire("timeupdate");
        clock.ms += startMs / 3;
        slowStart(engine.getInactiveAudio() as FakeElement, (startMs * 2) / 3, clock);
        await settle(engine.playUrl("u1", 6000));
      },
    };
    it.each([
      ["url", 2000, 192],
      ["url", 9000, 191],
      ["restored", 2000, 192],
      ["handover", 2000, 192],
      ["handover", 9000, 191],
    ] as const)("started as %s in %i ms: fires at %i s of 200", async (how, startMs, firesAt) => {
      const clock = { ms: 0 };
      const { engine, events } = setup({ now: () => clock.ms });
      await starts[how](engine, startMs, clock);
      events.length = 0;
      const audio = engine.getActiveAudio() as FakeElement;
      audio.duration = 200;
      for (const time of [firesAt - 0.2, firesAt]) {
        audio.currentTime = time;
        audio.fire("timeupdate");
        expect(events.includes("crossfadeTrigger"), `at ${time}`).toBe(time === firesAt);
      }
    });
  });

  it("loads a paused track without playing it, and arms its trigger afresh", async () => {
    const { engine, b, events } = setup();
    await engine.playUrl("u1", 6000);
    b.duration = 200;
    b.currentTime = 195;
    b.fire("timeupdate");
    b.pause();
    engine.loadUrl("u2", 6000);
    expect(engine.getActiveAudio()).toBe(b);
    expect(b.src).toBe("u2");
    expect(b.loads).toBeGreaterThan(0);
    expect(b.paused).toBe(true);
    await engine.play();
    const playing = engine.getActiveAudio() as FakeElement;
    playing.loadMetadata();
    playing.duration = 200;
    playing.currentTime = 195;
    playing.fire("timeupdate");
    expect(events.filter((name) => name === "crossfadeTrigger")).toHaveLength(2);
  });

  it("wires both elements into the graph before a loaded track gets its source", () => {
    const context = fakeContext("suspended");
    const wiredWithSource: boolean[] = [];
    context.createMediaElementSource = ((element: FakeElement) => {
      wiredWithSource.push(element.hasAttribute("src"));
      return { connect: vi.fn() };
    }) as unknown as typeof context.createMediaElementSource;
    const { engine, a } = setup({ context });
    engine.loadUrl("u1", 6000);
    expect(wiredWithSource).toEqual([false, false]);
    expect(a.src).toBe("u1");
    expect(context.resume).not.toHaveBeenCalled();
  });

  it("triggers a track shorter than the crossfade at half its length", async () => {
    const { engine, b, events } = setup();
    await engine.playUrl("u1", 6000);
    b.duration = 4;
    b.currentTime = 1.8;
    b.fire("timeupdate");
    expect(events).not.toContain("crossfadeTrigger");
    b.currentTime = 1.95;
    b.fire("timeupdate");
    expect(events).toContain("crossfadeTrigger");
  });

  it("stops both tracks when paused mid-fade", async () => {
    const { engine, a, b } = setup();
    await engine.playUrl("u1", 6000);
    b.duration = 200;
    await engine.playUrl("u2", 6000);
    engine.pause();
    expect(b).toMatchObject({ paused: true, src: "" });
    expect(a.paused).toBe(true);
  });

  it("never emits events of the element fading out", async () => {
    const { engine, a, b, events } = setup();
    await engine.playUrl("u1", 6000);
    await engine.playUrl("u2", 6000);
    events.length = 0;
    b.fire("ended");
    b.fire("error");
    a.fire("playing");
    expect(events).toEqual(["playing"]);
  });

  // What sounds is the track the player shows: a start that fails stops the track it replaced, and a skip
  // is heard at once however long its start takes.
  describe("a start that fails or stalls stops the track it replaced", () => {
    const refused = () => Promise.reject(Object.assign(new Error("no"), { name: "NotSupportedError" }));
    type Step = (next: FakeElement) => void;
    it.each<{ name: string; immediate: boolean; stalls?: boolean; go?: Step; during?: Step; after?: Step }>([
      { name: "a refused play of an automatic advance", immediate: false, go: (next: FakeElement) => (next.nextPlay = refused()) },
      { name: "a refused play of a skip", immediate: true, go: (next: FakeElement) => (next.nextPlay = refused()) },
      {
        name: "a media error while the next track loads",
        immediate: false,
        go: () => (FakeElement.metadataByTest = true),
        during: (next: FakeElement) => {
          next.error = { code: 2 };
          next.fire("error");
        },
      },
      {
        name: "a media error after the crossfade began",
        immediate: false,
        after: (next: FakeElement) => {
          next.error = { code: 2 };
          next.fire("error");
        },
      },
      { name: "a skip whose start stalls before its metadata", immediate: true, stalls: true, go: () => (FakeElement.metadataByTest = true) },
    ])("$name", async (row) => {
      const { engine, a, b, events } = setup();
      await engine.playUrl("u1", 6000);
      b.duration = 200;
      events.length = 0;
      row.go?.(a);
      const started = engine.playUrl("u2", 6000, row.immediate);
      await vi.advanceTimersByTimeAsync(0);
      row.during?.(a);
      if (!row.stalls) await started;
      row.after?.(a);
      // A skip's fade of 50 ms plays out before its element is emptied.
      await vi.advanceTimersByTimeAsync(row.immediate ? 150 : 0);
      expect(b).toMatchObject({ paused: true, src: "" });
      expect(engine.getActiveAudio()).toBe(a);
      expect(events.includes("error")).toBe(!row.stalls);
    });

    // A stream that cannot be fetched at all fails its element, which then refuses to play as well: one
    // failure, told once. Told twice, recovery counted a second failure and skipped the track at once
    // instead of trying it once more with a fresh link.
    it.each([
      { name: "in the graph", context: undefined },
      { name: "without a graph", context: null },
    ])("tells a stream that cannot be fetched once, $name", async ({ context }) => {
      const { engine, a, b, events } = setup({ context });
      FakeElement.metadataByTest = true;
      // The element that takes the track refuses its start as its load fails, asked to play before or after.
      const next = context === null ? a : b;
      let refuse = () => {};
      next.nextPlay = new Promise((_, reject) => {
        refuse = () => reject(Object.assign(new Error("no"), { name: "NotSupportedError" }));
      });
      const started = engine.playUrl("u1", 6000, true);
      await vi.advanceTimersByTimeAsync(0);
      expect(engine.getActiveAudio()).toBe(next);
      next.error = { code: 4 };
      next.fire("error");
      refuse();
      await started;
      expect(events.filter((name) => name === "error")).toEqual(["error"]);
    });

    it("leaves an automatic advance's old track playing until its successor starts", async () => {
      const { engine, a, b } = setup();
      await engine.playUrl("u1", 6000);
      FakeElement.metadataByTest = true;
      void engine.playUrl("u2", 6000);
      await vi.advanceTimersByTimeAsync(1000);
      expect([a.paused, b.paused]).toEqual([true, false]);
      a.loadMetadata();
      await vi.advanceTimersByTimeAsync(0);
      expect([a.paused, b.paused]).toEqual([false, false]);
    });
  });

  // A skip is heard at once, while the next track's source is still being found.
  describe("a skip before the next track's source is known", () => {
    it("fades the track that plays out in 50 ms and pauses it without telling; the next starts on the other element", async () => {
      const { engine, a, b, events, gainOf } = setup();
      await engine.playUrl("u1", 6000);
      events.length = 0;
      engine.fadeOutNow();
      expect(gainOf(b).calls.at(-1)).toBe(`ramp ${FADE_FLOOR} @10.05`);
      // A change of volume meanwhile does not bring it back.
      engine.setVolume(0.5);
      expect(gainOf(b).calls.at(-1)).toBe(`ramp ${FADE_FLOOR} @10.05`);
      await vi.advanceTimersByTimeAsync(149);
      expect(b.paused).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(b.paused).toBe(true);
      b.fire("pause");
      expect(events).toEqual([]);
      // What the element decoded ahead of its pause stays unheard.
      expect(gainOf(b).value).toBe(FADE_FLOOR);
      await engine.playUrl("u2", 6000, true);
      expect(engine.getActiveAudio()).toBe(a);
      expect(a).toMatchObject({ src: "u2", paused: false });
      expect(gainOf(a).value).toBe(0.5);
    });

    it("is heard again when played again without another track", async () => {
      const { engine, b, gainOf } = setup();
      await engine.playUrl("u1", 6000);
      b.fire("playing");
      engine.fadeOutNow();
      await vi.advanceTimersByTimeAsync(150);
      expect(b.paused).toBe(true);
      await engine.play();
      expect(engine.getActiveAudio()).toBe(b);
      expect(b.paused).toBe(false);
      expect(gainOf(b).value).toBe(0.8);
    });

    it("gives up a start under way and fades the track still playing until it would have started", async () => {
      const { engine, a, b, gainOf } = setup();
      await engine.playUrl("u1", 6000);
      b.duration = 200;
      FakeElement.metadataByTest = true;
      const started = engine.playUrl("u2", 6000);
      await vi.advanceTimersByTimeAsync(0);
      expect([a.paused, b.paused]).toEqual([true, false]);
      engine.fadeOutNow();
      expect(gainOf(b).calls.at(-1)).toBe(`ramp ${FADE_FLOOR} @10.05`);
      a.loadMetadata();
      await started;
      await vi.advanceTimersByTimeAsync(150);
      expect([a.paused, b.paused]).toEqual([true, true]);
    });

    it("pauses at once without a graph", async () => {
      const { engine, a } = setup({ context: null });
      await engine.playUrl("u1", 6000);
      expect(a.paused).toBe(false);
      engine.fadeOutNow();
      expect(a.paused).toBe(true);
    });
  });

  describe("volume and silencing reach the track that still sounds beside the active one", () => {
    it.each([
      { name: "muted mid-fade: silent at once", crossfading: true, volume: 0, last: "ramp 0 @10.05" },
      { name: "turned down mid-fade: the fade goes on to its end", crossfading: true, volume: 0.5, last: `ramp ${FADE_FLOOR} @16` },
      { name: "muted while its successor loads", crossfading: false, volume: 0, last: "ramp 0 @10.05" },
      { name: "turned down while its successor loads", crossfading: false, volume: 0.5, last: "ramp 0.5 @10.05" },
    ])("$name", async (row) => {
      const { engine, a, b, gainOf } = setup();
      await engine.playUrl("u1", 6000);
      b.duration = 200;
      if (!row.crossfading) FakeElement.metadataByTest = true;
      void engine.playUrl("u2", 6000);
      await vi.advanceTimersByTimeAsync(0);
      expect(b.paused).toBe(false);
      engine.setVolume(row.volume);
      expect(gainOf(b).calls.at(-1)).toBe(row.last);
      expect(gainOf(a).calls.at(-1)).toBe(`ramp ${row.volume} @10.05`);
    });
  });

  it("loads no element ahead: the next track gets its source as it starts", async () => {
    const { engine, a } = setup();
    await engine.playUrl("u1", 6000);
    expect(engine.getInactiveAudio()).toBe(a);
    engine.preloadUrl("u2");
    expect(a.srcWrites).toEqual([]);
    await engine.playUrl("u2", 6000);
    expect(a.srcWrites).toEqual(["u2"]);
  });

  // In the desktop web engine an element in the graph given its source again in place may lose its
  // sound: the track moves to the other, empty element instead. Told to play before its metadata came,
  // that element sometimes runs its clock unheard: it plays only once it stands where it is to start.
  it.each([
    ["where it stood", 42, true],
    ["at its start", 0, false],
  ] as const)("loads a track loaded ahead again %s when it starts, on the other element, plays it once it stands there, and only once", async (_, at, moves) => {
    FakeElement.metadataByTest = true;
    const { engine, a, b } = setup();
    engine.loadUrl("u1", 6000);
    a.currentTime = at;
    await engine.play();
    expect(engine.getActiveAudio()).toBe(b);
    expect(a.srcWrites).toEqual(["u1"]);
    expect(a.hasAttribute("src")).toBe(false);
    expect(b.srcWrites).toEqual(["u1"]);
    expect(b.paused).toBe(true);
    b.fire("loadedmetadata");
    expect([b.currentTime, b.paused]).toEqual([at, moves]);
    if (moves) b.fire("seeked");
    expect(b.paused).toBe(false);
    b.fire("playing");
    b.pause();
    await engine.play();
    expect([a.srcWrites, b.srcWrites]).toEqual([["u1"], ["u1"]]);
  });

  // Told to play in the moment its source is given, an element in the graph sometimes runs its clock
  // unheard while its stream loads: a new track plays once its metadata came.
  describe("a new track's start waits for its metadata", () => {
    async function starting(before: (engine: CrossfadeEngine) => void | Promise<void> = () => {}) {
      const t = setup();
      await before(t.engine);
      FakeElement.metadataByTest = true;
      const previous = t.engine.getActiveAudio() as FakeElement;
      const next = t.engine.getInactiveAudio() as FakeElement;
      const started = t.engine.playUrl("u1", 0);
      await vi.advanceTimersByTimeAsync(0);
      expect(next).toMatchObject({ src: "u1", paused: true });
      return { ...t, previous, next, started };
    }

    it("and then plays", async () => {
      const { next, started } = await starting();
      next.loadMetadata();
      await started;
      expect(next.paused).toBe(false);
    });

    it("and stays paused when paused meanwhile, to play from a fresh load", async () => {
      const { engine, next, started } = await starting();
      engine.pause();
      next.loadMetadata();
      await started;
      expect(next.paused).toBe(true);
      await engine.play();
      const playing = engine.getActiveAudio() as FakeElement;
      expect(playing).not.toBe(next);
      playing.loadMetadata();
      expect(playing).toMatchObject({ src: "u1", paused: false });
    });

    it("and starts where a seek asked meanwhile, the track before it stopped at once", async () => {
      const { engine, previous, next, started } = await starting(async (engine) => {
        await engine.playUrl("u0", 0);
      });
      expect(previous).toMatchObject({ src: "u0", paused: false });
      engine.seek(20_000);
      next.loadMetadata();
      await started;
      expect(previous).toMatchObject({ src: "", paused: true });
      expect([next.currentTime, next.paused]).toEqual([20, true]);
      next.fire("seeked");
      expect(next.paused).toBe(false);
    });
  });

  it("lets a seek asked during that reload win over the old position", async () => {
    FakeElement.metadataByTest = true;
    const { engine, a, b } = setup();
    engine.loadUrl("u1", 6000);
    a.currentTime = 42;
    await engine.play();
    engine.seek(10_000);
    b.fire("loadedmetadata");
    expect(b.currentTime).toBe(10);
  });

  describe("a seek", () => {
    // In the desktop web engine an element in the graph that has played does not survive a seek.
    async function playing() {
      const t = setup();
      const names: EngineEventName[] = ["loadedmetadata", "waiting"];
      for (const name of names) t.engine.addEventListener(name, () => t.events.push(name));
      await t.engine.playUrl("u1", 0);
      FakeElement.metadataByTest = true;
      t.b.readyState = 4;
      t.b.fire("playing");
      t.events.length = 0;
      return t;
    }

    it("gives a playing track to the other element, moves it and plays on; its listeners see only the seek end", async () => {
      const { engine, a, b, events } = await playing();
      engine.seek(20_000);
      expect(engine.getActiveAudio()).toBe(a);
      expect([a.srcWrites, b.srcWrites]).toEqual([["u1"], ["u1"]]);
      expect(b).toMatchObject({ paused: true, src: "" });
      for (const name of ["pause", "waiting", "timeupdate"]) {
        a.fire(name);
        b.fire(name);
      }
      a.readyState = 1;
      a.fire("loadedmetadata");
      expect(a.currentTime).toBe(20);
      // Moved while its start is under way, it would stall: it starts once it stands there.
      expect(a.paused).toBe(true);
      a.fire("timeupdate");
      a.fire("seeked");
      expect(a.paused).toBe(false);
      a.fire("timeupdate");
      a.fire("playing");
      expect(events).toEqual(["timeupdate", "playing"]);
    });

    it("asked again while the other element moves goes there before it starts", async () => {
      const { engine, a } = await playing();
      engine.seek(20_000);
      a.fire("loadedmetadata");
      engine.seek(25_000);
      a.fire("seeked");
      expect([a.currentTime, a.paused]).toEqual([25, true]);
      a.fire("seeked");
      expect(a.paused).toBe(false);
    });

    it.each([
      ["paused", true],
      ["playing", false],
    ])("of a %s element stays paused, and moves to an element loaded as it plays again", async (_, pauseFirst) => {
      const { engine, a, b } = await playing();
      if (pauseFirst) engine.pause();
      engine.seek(5_000);
      if (!pauseFirst) engine.pause();
      if (!pauseFirst) {
        // The playing element's track moved to the other element, which loads and stands there.
        expect(engine.getActiveAudio()).toBe(a);
        a.fire("loadedmetadata");
        expect(a.currentTime).toBe(5);
        a.fire("seeked");
      }
      expect([a.paused, b.paused]).toEqual([true, true]);
      const writes = a.srcWrites.length + b.srcWrites.length;
      await engine.play();
      // The element that sat loaded while paused is not the one that plays.
      expect(a.srcWrites.length + b.srcWrites.length).toBe(writes + 1);
      const next = engine.getActiveAudio() as FakeElement;
      next.fire("loadedmetadata");
      expect(next).toMatchObject({ currentTime: 5, paused: true });
      next.fire("seeked");
      expect(next).toMatchObject({ currentTime: 5, paused: false });
    });

    it("while a new track's start is under way moves it to the other element, which starts there; the given-up start is no error", async () => {
      const { engine, a, b, events } = setup();
      b.nextPlay = new Promise((_, reject) => {
        b.pause = () => {
          b.paused = true;
          reject(new DOMException("The operation was aborted.", "AbortError"));
        };
      });
      const starting = engine.playUrl("u1", 0);
      await vi.advanceTimersByTimeAsync(0);
      FakeElement.metadataByTest = true;
      engine.seek(20_000);
      await starting;
      expect(engine.getActiveAudio()).toBe(a);
      expect(b).toMatchObject({ paused: true, src: "" });
      a.fire("loadedmetadata");
      expect([a.currentTime, a.paused]).toEqual([20, true]);
      a.fire("seeked");
      expect(a.paused).toBe(false);
      expect(events).not.toContain("error");
    });

    it("asked again during the reload goes to the last position, with one reload", async () => {
      const { engine, a, b } = await playing();
      engine.seek(5_000);
      engine.seek(9_000);
      a.fire("loadedmetadata");
      expect(a.currentTime).toBe(9);
      expect([a.srcWrites, b.srcWrites]).toEqual([["u1"], ["u1"]]);
    });

    it("during a crossfade ends it: the fading element is emptied and takes the track", async () => {
      const { engine, a, b, gainOf } = await playing();
      const next = engine.playUrl("u2", 6000);
      await vi.advanceTimersByTimeAsync(0);
      a.loadMetadata();
      await next;
      a.readyState = 4;
      a.fire("playing");
      expect(b.paused).toBe(false);
      engine.seek(3_000);
      expect(engine.getActiveAudio()).toBe(b);
      expect(b.srcWrites).toEqual(["u1", "u2"]);
      expect(b.loads).toBeGreaterThan(0);
      expect(a).toMatchObject({ paused: true, src: "" });
      expect(gainOf(b).value).toBe(0.8);
      // The fade's end no longer empties the element that now plays.
      await vi.advanceTimersByTimeAsync(10_000);
      expect(b.src).toBe("u2");
    });

    it.each([
      ["an element that has not played yet", false],
      ["an element without the graph", true],
    ])("moves %s in place", async (_, withoutGraph) => {
      const { engine, a, b } = setup(withoutGraph ? { context: null } : {});
      if (withoutGraph) {
        await engine.playUrl("u1", 0);
        a.fire("playing");
      } else {
        engine.loadUrl("u1", 0);
        a.readyState = 1;
      }
      engine.seek(7_000);
      expect(a.currentTime).toBe(7);
      expect(a.srcWrites).toEqual(["u1"]);
      expect(b.srcWrites).toEqual([]);
    });
  });

  /** A 30 s track playing on the second element from `seconds`, with the events told so far cleared. */
  async function playingFrom(seconds: number, crossfadeMs = 0) {
    const t = setup({ now: () => Date.now() });
    await t.engine.playUrl("u1", crossfadeMs);
    t.b.readyState = 4;
    t.b.duration = 30;
    t.b.currentTime = seconds;
    t.b.fire("playing");
    t.events.length = 0;
    return t;
  }

  // In the desktop web engine an element in the graph may, seldom, stand still or run to its end unheard
  // just after it started, while it reports that it plays.
  describe("a start that goes wrong", () => {
    it("standing still for 3 s is started afresh where it stood, on the other element, twice at most", async () => {
      const { engine, a, b } = await playingFrom(1);
      // Moving time is no standstill.
      for (let i = 0; i < 10; i += 1) {
        b.currentTime += 0.5;
        await vi.advanceTimersByTimeAsync(500);
      }
      expect(engine.getActiveAudio()).toBe(b);
      await vi.advanceTimersByTimeAsync(STANDSTILL_MS + 500);
      expect(engine.getActiveAudio()).toBe(a);
      expect(b).toMatchObject({ paused: true, src: "" });
      a.fire("loadedmetadata");
      a.fire("seeked");
      expect(a).toMatchObject({ currentTime: 6, paused: false, src: "u1" });
      a.fire("playing");
      for (let restart = 2; restart <= MAX_RESTARTS + 1; restart += 1) {
        await vi.advanceTimersByTimeAsync(STANDSTILL_MS + 500);
        const moved = engine.getActiveAudio() as FakeElement;
        moved.fire("loadedmetadata");
        moved.fire("seeked");
        moved.fire("playing");
      }
      // The last standstill is left to show.
      expect(a.srcWrites.length + b.srcWrites.length).toBe(1 + MAX_RESTARTS);
    });

    it.each([
      ["just after its start", false, 1.7, 0],
      ["just after it was resumed from a pause", true, 4.1, 0],
      ["just after its start, with a crossfade", false, 1.7, 6000],
    ])("reporting its end %s is started afresh where it would stand; that end and its pause are not told", async (_, resumed, at, crossfadeMs) => {
      const { engine, a, b, events } = await playingFrom(resumed ? 1 : 1.1, crossfadeMs);
      if (resumed) {
        b.paused = true;
        b.fire("pause");
        await vi.advanceTimersByTimeAsync(60_000);
        b.currentTime = 3.5;
        b.paused = false;
        b.fire("play");
      }
      await vi.advanceTimersByTimeAsync(600);
      b.currentTime = 30;
      // With a crossfade, the leap's time is where the next track would begin.
      if (crossfadeMs > 0) b.fire("timeupdate");
      b.ended = true;
      b.paused = true;
      b.fire("pause");
      b.fire("ended");
      expect(engine.getActiveAudio()).toBe(a);
      a.fire("loadedmetadata");
      expect(a.currentTime).toBeCloseTo(at, 5);
      // Only the pause asked before the resume is told.
      expect(events).toEqual(resumed ? ["pause"] : []);
    });

    it("is not what a paused and played again track that ends is", async () => {
      const { engine, b, events } = await playingFrom(20);
      b.currentTime = 28;
      b.paused = true;
      b.fire("pause");
      await vi.advanceTimersByTimeAsync(60_000);
      b.paused = false;
      b.fire("play");
      b.fire("playing");
      await vi.advanceTimersByTimeAsync(2_000);
      b.currentTime = 30;
      b.ended = true;
      b.fire("ended");
      expect(engine.getActiveAudio()).toBe(b);
      expect(events).toContain("ended");
    });
  });

  describe("a paused element that leaps ahead before it plays again", () => {
    // Seen under load in the desktop web engine: paused at 1.9 s, it played again at 19.6 s and ran on
    // unheard to its end a moment later.
    it.each([
      ["a leap of 17.7 s is started afresh where it was paused, on the other element", 19.6, "other"],
      ["a move of 2 s is no leap: it plays on as it is", 3.9, "same"],
    ])("%s", async (_, playsAt, expected) => {
      const t = await playingFrom(1);
      await vi.advanceTimersByTimeAsync(900);
      t.b.currentTime = 1.9;
      t.engine.pause();
      t.b.fire("pause");
      await vi.advanceTimersByTimeAsync(400);
      t.b.currentTime = playsAt;
      await t.engine.play();
      t.b.fire("play");
      if (expected === "same") {
        expect(t.engine.getActiveAudio()).toBe(t.b);
        return;
      }
      expect(t.engine.getActiveAudio()).toBe(t.a);
      expect(t.b).toMatchObject({ paused: true, src: "" });
      t.a.fire("loadedmetadata");
      expect(t.a.currentTime).toBeCloseTo(1.9, 5);
    });

    it("a seek while paused is no leap", async () => {
      const t = await playingFrom(1);
      t.engine.pause();
      t.b.fire("pause");
      t.engine.seek(20_000);
      t.b.fire("play");
      expect(t.b.srcWrites.length + t.a.srcWrites.length).toBe(1);
    });
  });

  describe("the end of a track", () => {
    it("is told once its element's output has fallen silent, at most 3 s after the element ended", async () => {
      for (const [levels, afterMs] of [
        [[0], 0],
        [[0.4, 0.4, 0.4, 0], 75],
        [[0.4], 3000],
      ] as const) {
        const { engine, b, context, events } = setup();
        await engine.playUrl("u1", 0);
        events.length = 0;
        context!.tapLevels = [...levels];
        b.fire("ended");
        if (afterMs > 0) {
          await vi.advanceTimersByTimeAsync(afterMs - 1);
          expect(events, `levels ${levels.join(",")}`).toEqual([]);
        }
        await vi.advanceTimersByTimeAsync(afterMs > 0 ? 1 : 0);
        expect(events, `levels ${levels.join(",")}`).toEqual(["ended"]);
      }
    });

    // The element pauses as it ends, while its last second still plays through the graph: that pause is
    // no pause of the player's, which would show paused (and offer Play on the ended element) meanwhile.
    it("comes without the element's pause, which is not told", async () => {
      const { engine, b, context, events } = setup();
      await engine.playUrl("u1", 0);
      events.length = 0;
      context!.tapLevels = [0.4, 0.4, 0];
      b.ended = true;
      b.paused = true;
      b.fire("pause");
      b.fire("ended");
      expect(events).toEqual([]);
      await vi.advanceTimersByTimeAsync(100);
      expect(events).toEqual(["ended"]);
    });

    it("is not told when another track started meanwhile", async () => {
      const { engine, b, context, events } = setup();
      await engine.playUrl("u1", 0);
      context!.tapLevels = [0.4];
      b.fire("ended");
      await engine.playUrl("u2", 0);
      await vi.advanceTimersByTimeAsync(5000);
      expect(events).not.toContain("ended");
    });
  });

  it("loads a track whose start was refused again on the next play", async () => {
    const { engine, a, b } = setup();
    b.nextPlay = Promise.reject(Object.assign(new Error("no"), { name: "NotAllowedError" }));
    await engine.playUrl("u1", 6000);
    await engine.play();
    expect(engine.getActiveAudio()).toBe(a);
    expect([a.srcWrites, b.src]).toEqual([["u1"], ""]);
  });

  it.each([
    [1.5, 1],
    [-1, 0],
    [Number.NaN, 0],
    ["loud", 0],
    [0.5, 0.5],
  ] as const)("setVolume(%s) stores %s", async (volume, stored) => {
    const { engine, a, gainOf } = setup();
    engine.setVolume(volume as number);
    expect(a.volume).toBe(stored);
    await engine.ensureContext();
    expect(gainOf(a).value).toBe(stored);
    expect(a.volume).toBe(1);
  });

  it("ramps to silence and back when silenced", async () => {
    const { engine, b, gainOf } = setup();
    await engine.playUrl("u1", 0);
    const gain = gainOf(b);
    engine.setSilenced(true);
    expect(gain.calls.at(-1)).toBe("ramp 0 @10.05");
    engine.setSilenced(true);
    engine.setSilenced(false);
    expect(gain.calls.at(-1)).toBe("ramp 0.8 @10.05");
    expect(engine.isSilenced()).toBe(false);
  });

  it("plays on the active element without a graph on a mobile device with effects off", async () => {
    const { engine, a, events } = setup({ userAgent: "Mozilla/5.0 (iPhone)" });
    engine.setVolume(0.4);
    await engine.playUrl("u1", 6000);
    expect(a).toMatchObject({ src: "u1", paused: false, volume: 0.4 });
    a.duration = 10;
    a.currentTime = 9.9;
    a.fire("timeupdate");
    expect(events).not.toContain("crossfadeTrigger");
  });

  it.each([
    ["once the context runs", 3_000, 3_000],
    ["after the longest wait when it never runs", null, RESUME_WAIT_MS + CONTEXT_START_MS],
  ] as const)("starts an element routed into a suspended context %s", async (_, runsAfterMs, startsAfterMs) => {
    const context = fakeContext("suspended");
    context.resume.mockImplementation(() => new Promise(() => {}));
    if (runsAfterMs !== null) setTimeout(() => context.changeState("running"), runsAfterMs);
    const { engine, b } = setup({ context });
    const started = engine.playUrl("u1", 6000);
    await vi.advanceTimersByTimeAsync(startsAfterMs - 300);
    expect(b.srcWrites).toEqual([]);
    expect(context.resume.mock.calls.length).toBeGreaterThan(1);
    await vi.advanceTimersByTimeAsync(300);
    await started;
    expect(b).toMatchObject({ src: "u1", paused: false });
  });

  it.each([
    ["a new track", (engine: CrossfadeEngine) => engine.playUrl("u2", 6000), "u2"],
    ["the loaded track", (engine: CrossfadeEngine) => engine.play(), "u1"],
  ] as const)("keeps %s paused when paused while the context is still starting", async (_, start, source) => {
    const context = fakeContext("suspended");
    context.resume.mockImplementation(() => new Promise(() => {}));
    const { engine, a, b } = setup({ context });
    engine.loadUrl("u1", 6000);
    const started = start(engine);
    await vi.advanceTimersByTimeAsync(2_000);
    engine.pause();
    context.changeState("running");
    await vi.advanceTimersByTimeAsync(CONTEXT_START_MS);
    await started;
    expect(a.paused && b.paused).toBe(true);
    await engine.play();
    (engine.getActiveAudio() as FakeElement).loadMetadata();
    expect(engine.getActiveAudio()).toMatchObject({ src: source, paused: false });
  });

  it("starts an element as soon as its context reports running", async () => {
    const context = fakeContext("suspended");
    context.resume.mockImplementation(() => new Promise(() => {}));
    setTimeout(() => context.changeState("running"), RESUME_WAIT_MS + 10);
    const { engine, b } = setup({ context });
    const started = engine.playUrl("u1", 6000);
    await vi.advanceTimersByTimeAsync(RESUME_WAIT_MS + 11);
    expect(b).toMatchObject({ src: "u1", paused: false });
    await started;
  });

  describe("a long pause", () => {
    it.each([
      ["suspends the context once paused that long", IDLE_SUSPEND_MS, false, true],
      ["leaves it running for a shorter pause", IDLE_SUSPEND_MS - 1, false, false],
      ["leaves it running when playback went on meanwhile", IDLE_SUSPEND_MS, true, false],
    ])("%s", async (_name, pausedMs, playedAgain, suspended) => {
      const context = fakeContext();
      const { engine } = setup({ context });
      await engine.playUrl("u1", 0);
      engine.pause();
      if (playedAgain) await engine.play();
      await vi.advanceTimersByTimeAsync(pausedMs);
      expect(context.suspend).toHaveBeenCalledTimes(suspended ? 1 : 0);
    });

    it.each([
      ["suspends the context as soon as the page is hidden, and a restore leaves it suspended", true, 1],
      ["leaves it running while hidden when playback went on meanwhile", false, 0],
    ])("%s", async (_name, paused, suspends) => {
      const context = fakeContext();
      const { engine, b, visibility } = setup({ context });
      await engine.playUrl("u1", 0);
      b.fire("playing");
      engine.pause();
      if (!paused) await engine.play();
      const resumes = context.resume.mock.calls.length;
      for (const state of ["hidden", "visible"]) {
        visibility.visibilityState = state;
        for (const listener of visibility.listeners) listener();
      }
      expect(context.suspend).toHaveBeenCalledTimes(suspends);
      expect(context.state).toBe(paused ? "suspended" : "running");
      expect(context.resume).toHaveBeenCalledTimes(resumes);
      await vi.advanceTimersByTimeAsync(IDLE_SUSPEND_MS);
      expect(context.suspend).toHaveBeenCalledTimes(suspends);
    });

    it("keeps its context suspended until played, then resumes it before the element starts", async () => {
      const context = fakeContext();
      const { engine, b } = setup({ context });
      await engine.playUrl("u1", 0);
      b.fire("playing");
      engine.pause();
      await vi.advanceTimersByTimeAsync(IDLE_SUSPEND_MS);
      expect(context.state).toBe("suspended");
      expect(context.resume).not.toHaveBeenCalled();
      const order = resumesAndPlays(context, b);
      await engine.play();
      expect(order).toEqual(["resume", "play while running"]);
      expect(b.paused).toBe(false);
    });
  });

  describe("a pause nobody asked for", () => {
    // The web engine pauses an element whose page becomes hidden while it is not heard yet; this engine's
    // own pauses, and any pause of a page still shown, are told as they are.
    it.each([
      { name: "plays on, unheard, on a hidden page", page: "hidden", asked: false, refused: false, played: 1, told: 0 },
      { name: "is told on a shown page", page: "visible", asked: false, refused: false, played: 0, told: 1 },
      { name: "is told when this engine paused it", page: "hidden", asked: true, refused: false, played: 0, told: 1 },
      { name: "is told once playing on is refused", page: "hidden", asked: false, refused: true, played: 1, told: 1 },
    ])("$name", async (row) => {
      const { engine, b, events, visibility } = setup();
      await engine.playUrl("u1", 0);
      b.fire("playing");
      visibility.visibilityState = row.page;
      if (row.asked) engine.pause();
      b.paused = true;
      if (row.refused) b.nextPlay = Promise.reject(new DOMException("refused", "NotAllowedError"));
      const plays = vi.spyOn(b, "play");
      b.fire("pause");
      await vi.advanceTimersByTimeAsync(0);
      expect(plays).toHaveBeenCalledTimes(row.played);
      expect(events.filter((name) => name === "pause")).toHaveLength(row.told);
    });

    it("is told after the third one of a track, and counted afresh for the next track", async () => {
      const { engine, a, b, events, visibility } = setup();
      await engine.playUrl("u1", 0);
      visibility.visibilityState = "hidden";
      const unasked = async (element: FakeElement) => {
        element.paused = true;
        element.fire("pause");
        await vi.advanceTimersByTimeAsync(0);
      };
      for (let i = 0; i < 3; i++) await unasked(b);
      expect(events).not.toContain("pause");
      await unasked(b);
      expect(events.filter((name) => name === "pause")).toHaveLength(1);
      await engine.playUrl("u2", 0);
      await unasked(a);
      expect(a.paused).toBe(false);
      expect(events.filter((name) => name === "pause")).toHaveLength(1);
    });
  });

  describe("prepared while idle", () => {
    it.each([
      ["a context that runs at once", "running"],
      ["a context that starts suspended", "suspended"],
    ] as const)("builds the graph and keeps %s suspended until the first play resumes it", async (_name, initial) => {
      const context = fakeContext(initial);
      const { engine, b } = setup({ context });
      engine.prepare();
      await vi.advanceTimersByTimeAsync(0);
      context.changeState("suspended");
      await vi.advanceTimersByTimeAsync(IDLE_SUSPEND_MS);
      expect(context.state).toBe("suspended");
      expect(context.resume).not.toHaveBeenCalled();
      const order = resumesAndPlays(context, b);
      await engine.playUrl("u1", 0);
      expect(order).toEqual(["resume", "play while running"]);
    });

    it("leaves an engine that already built its graph alone, playing or not", async () => {
      const context = fakeContext();
      const createContext = vi.fn(() => context as unknown as EngineAudioContext);
      const { engine } = setup({ context, createContext });
      await engine.playUrl("u1", 0);
      engine.prepare();
      expect(createContext).toHaveBeenCalledTimes(1);
      expect(context.suspend).not.toHaveBeenCalled();
    });

    it("builds nothing where no graph is wanted", () => {
      const createContext = vi.fn(() => fakeContext() as unknown as EngineAudioContext);
      const { engine } = setup({ createContext, userAgent: "Mozilla/5.0 (Android)" });
      engine.prepare();
      expect(createContext).not.toHaveBeenCalled();
    });
  });

  it("waits at most 1 s for a suspended context to resume", async () => {
    const context = fakeContext("suspended");
    context.resume.mockImplementation(() => new Promise(() => {}));
    const { engine } = setup({ context });
    let done = false;
    void engine.ensureContext().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
  });

  it("resumes the context when the page becomes visible again", async () => {
    const context = fakeContext();
    const { engine, visibility } = setup({ context });
    await engine.ensureContext();
    visibility.visibilityState = "hidden";
    context.changeState("suspended");
    expect(context.resume).not.toHaveBeenCalled();
    visibility.visibilityState = "visible";
    for (const listener of visibility.listeners) listener();
    expect(context.resume).toHaveBeenCalledTimes(1);
    context.changeState("interrupted");
    expect(context.resume).toHaveBeenCalledTimes(2);
  });

  it("builds the graph when sound settings arrive for a loaded element", async () => {
    const context = fakeContext();
    const createContext = vi.fn(() => context as unknown as EngineAudioContext);
    const { engine, a } = setup({ context, createContext, userAgent: "Mozilla/5.0 (Android)" });
    engine.setSound({ effects: { enabled: true }, normalize: false });
    expect(createContext).not.toHaveBeenCalled();
    a.src = "u";
    engine.setSound({ effects: { enabled: true }, normalize: false });
    expect(createContext).toHaveBeenCalledTimes(1);
  });
});

describe("effective crossfade", () => {
  it.each([
    [6000, 200, 6000],
    [6000, 4, 2000],
    [6000, Number.NaN, 6000],
    [0, 200, 0],
    [-5, 200, 0],
  ])("%i ms over a %s s track is %i ms", (crossfade, duration, expected) => {
    expect(effectiveCrossfadeMs(crossfade, duration)).toBe(expected);
  });
});
