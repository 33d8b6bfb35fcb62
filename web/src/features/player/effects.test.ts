import { describe, expect, it } from "vitest";
import {
  BAND_FREQUENCIES,
  BUILT_IN_PRESETS,
  curveFrequencies,
  defaultEffects,
  generateImpulse,
  responseCurve,
  sanitizeEffects,
  sanitizeName,
  sanitizeSettings,
  type AudioEffects,
} from "./effects";

function effects(change: Partial<AudioEffects>): AudioEffects {
  return { ...defaultEffects(), enabled: true, ...change };
}

describe("reading stored effects", () => {
  it.each([
    ["preamp above its limit", { preampDb: 9 }, (e: AudioEffects) => e.preampDb, 6],
    ["preamp rounded to two decimals", { preampDb: -3.14159 }, (e: AudioEffects) => e.preampDb, -3.14],
    ["preamp that is text", { preampDb: "3" }, (e: AudioEffects) => e.preampDb, 0],
    ["preamp that is NaN", { preampDb: Number.NaN }, (e: AudioEffects) => e.preampDb, 0],
    ["band q below its limit", { bands: [{ frequency: 32, gainDb: 0, q: 0.1 }] }, (e: AudioEffects) => e.bands[0]?.q, 0.3],
    ["band frequency rounded to an integer", { bands: [{ frequency: 31.6, gainDb: 1 }] }, (e: AudioEffects) => e.bands[0]?.frequency, 32],
    ["band frequency out of range", { bands: [{ frequency: 50000 }] }, (e: AudioEffects) => e.bands[0]?.frequency, 20000],
    ["band frequency missing", { bands: [null, { gainDb: 3 }] }, (e: AudioEffects) => e.bands[1]?.frequency, 64],
    ["bands not a list", { bands: "loud" }, (e: AudioEffects) => e.bands.length, 10],
    ["spatial outside the four modes", { spatial: "cathedral" }, (e: AudioEffects) => e.spatial, "off"],
    ["unknown loudness target", { loudnessTarget: "max" }, (e: AudioEffects) => e.loudnessTarget, "normal"],
    ["presetId with capitals", { presetId: "Rock" }, (e: AudioEffects) => e.presetId, "custom"],
    ["presetId with punctuation", { presetId: "rock!" }, (e: AudioEffects) => e.presetId, "custom"],
    ["presetId kept", { presetId: "user-abc" }, (e: AudioEffects) => e.presetId, "user-abc"],
    ["enabled only for true", { enabled: "true" }, (e: AudioEffects) => e.enabled, false],
    ["stereo width above 2", { stereoWidth: 5 }, (e: AudioEffects) => e.stereoWidth, 2],
    ["balance below -1", { balance: -4 }, (e: AudioEffects) => e.balance, -1],
  ])("%s", (_, stored, pick, expected) => {
    expect(pick(sanitizeEffects(stored))).toBe(expected);
  });

  it.each([null, 42, "x", [1, 2]])("a record that is not an object (%j) gives the defaults", (value) => {
    expect(sanitizeSettings(value)).toEqual({ effects: defaultEffects(), customPresets: [], profiles: [], updatedAt: 0 });
  });

  it("keeps presets and profiles with good ids and names, first of each id, within the limits", () => {
    const good = (i: number) => ({ id: `user-${i}`, name: `P${i}`, preampDb: 1 });
    const stored = {
      customPresets: [
        { id: "user-a", name: "A" },
        { id: "user-a", name: "Again" },
        { id: "other-b", name: "B" },
        { id: "user-c", name: "  <>\u0001 " },
        { id: "USER-d", name: "D" },
        ...Array.from({ length: 25 }, (_, i) => good(i)),
      ],
      profiles: [{ id: "profile-x", name: "X", effects: { preampDb: 99 } }, { id: "user-y", name: "Y" }],
      updatedAt: "yesterday",
    };
    const read = sanitizeSettings(stored);
    expect(read.customPresets.map((p) => p.id)).toEqual(["user-a", ...Array.from({ length: 19 }, (_, i) => `user-${i}`)]);
    expect(read.customPresets[0]?.bands).toHaveLength(10);
    expect(read.profiles).toHaveLength(1);
    expect(read.profiles[0]?.effects.preampDb).toBe(6);
    expect(read.updatedAt).toBe(0);
  });

  it.each([
    ["control characters and brackets", "\u0007<b>Loud</b>\n", "bLoud/b"],
    ["trimmed", "  Evening  ", "Evening"],
    ["32 scalar values, astral characters counted once", "🎵".repeat(40), "🎵".repeat(32)],
    ["not text", 7, ""],
  ])("names: %s", (_, value, expected) => {
    expect(sanitizeName(value)).toBe(expected);
  });
});

describe("built-in presets", () => {
  it("has 26 presets with unique ids, ten bands at the default frequencies", () => {
    expect(BUILT_IN_PRESETS).toHaveLength(26);
    expect(new Set(BUILT_IN_PRESETS.map((p) => p.id)).size).toBe(26);
    for (const preset of BUILT_IN_PRESETS) {
      expect(preset.bands.map((b) => b.frequency)).toEqual([...BAND_FREQUENCIES]);
      expect(sanitizeEffects({ ...preset, presetId: preset.id }).presetId).toBe(preset.id);
    }
  });
});

describe("responseCurve", () => {
  const frequencies = curveFrequencies();

  it("spans 20 Hz to 20 kHz in 96 steps", () => {
    expect(frequencies).toHaveLength(96);
    expect(frequencies[0]).toBeCloseTo(20);
    expect(frequencies[95]).toBeCloseTo(20000);
  });

  it("is all zeros while disabled, whatever the settings", () => {
    const curve = responseCurve({ ...effects({ preampDb: 5, bassDb: 10 }), enabled: false }, frequencies);
    expect(curve.every((v) => v === 0)).toBe(true);
  });

  it("is flat for the flat preset and offset by the preamp", () => {
    for (const v of responseCurve(effects({}), frequencies)) expect(v).toBeCloseTo(0, 9);
    for (const v of responseCurve(effects({ preampDb: -4 }), frequencies)) expect(v).toBeCloseTo(-4, 9);
  });

  it("a peaking band reaches its gain at its centre and little far away", () => {
    const bands = defaultEffects().bands.map((b) => (b.frequency === 1000 ? { ...b, gainDb: 9 } : b));
    const [atCentre, far] = responseCurve(effects({ bands }), [1000, 20]);
    expect(atCentre).toBeCloseTo(9, 6);
    expect(Math.abs(far ?? 1)).toBeLessThan(0.05);
  });

  it.each([
    ["bass shelf", { bassDb: 12 }, [5, 100, 16000], [12, 6, 0]],
    ["treble shelf", { trebleDb: -6 }, [20, 8000, 23000], [0, -3, -6]],
  ])("the %s: full gain on its side, half at its corner, none on the other side", (_, change, at, expected) => {
    const curve = responseCurve(effects(change), at);
    curve.forEach((value, i) => expect(value).toBeCloseTo(expected[i] ?? NaN, 0));
  });
});

describe("generateImpulse", () => {
  it("the hall at 48 kHz: 116400 frames, the first 1200 silent, then a decaying tail", () => {
    const [left, right] = generateImpulse(48000, 2.4, 0.025);
    expect(left.length).toBe(116400);
    expect(right.length).toBe(116400);
    expect(left.slice(0, 1200).every((v) => v === 0)).toBe(true);
    expect(left[1200]).not.toBe(0);
    const energy = (data: Float32Array, from: number, to: number) =>
      data.slice(from, to).reduce((sum, v) => sum + v * v, 0) / (to - from);
    // 60 dB over 2.4 s: the last 0.1 s is far below the first.
    expect(energy(left, 1200, 6000)).toBeGreaterThan(1e4 * energy(left, 111600, 116400));
    expect(left.every((v) => Math.abs(v) <= 1)).toBe(true);
  });

  it("is the same every time, and the right channel continues the left's noise", () => {
    const [a, b] = generateImpulse(44100, 0.6, 0.008);
    const [c] = generateImpulse(44100, 0.6, 0.008);
    expect(a.every((v, i) => v === c[i])).toBe(true);
    expect(b.some((v, i) => v !== a[i])).toBe(true);
    expect(a.length).toBe(Math.floor(44100 * 0.608));
  });

  it("the first value follows the xorshift sequence from its seed", () => {
    let s = 2654435769 >>> 0;
    s = (s ^ (s << 13)) >>> 0;
    s = (s ^ (s >>> 17)) >>> 0;
    s = (s ^ (s << 5)) >>> 0;
    const [left] = generateImpulse(1000, 1, 0);
    expect(left[0]).toBeCloseTo((s / 4294967295) * 2 - 1, 6);
  });
});
