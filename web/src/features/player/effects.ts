// The sound settings: the effects record and its limits, the built-in presets,
// user presets and profiles, reading stored copies back, the equaliser's
// response curve and the reverb impulses. Pure: no audio graph, no storage.

export const BAND_FREQUENCIES = [32, 64, 125, 250, 500, 1000, 2000, 4000, 8000, 16000] as const;
export const DEFAULT_Q = 1.4;
export const MAX_USER_PRESETS = 20;
export const MAX_PROFILES = 10;
export const MAX_NAME_LENGTH = 32;
export const BASS_SHELF_HZ = 100;
export const TREBLE_SHELF_HZ = 8000;
export const CURVE_SAMPLE_RATE = 48000;

export type SpatialMode = "off" | "crossfeed" | "room" | "hall";
export type LoudnessTarget = "quiet" | "normal" | "loud";

export interface EqBand {
  frequency: number;
  gainDb: number;
  q: number;
}

export interface AudioEffects {
  enabled: boolean;
  presetId: string;
  preampDb: number;
  bands: EqBand[];
  bassDb: number;
  trebleDb: number;
  balance: number;
  stereoWidth: number;
  loudnessLeveler: boolean;
  spatial: SpatialMode;
  spatialMix: number;
  loudnessTarget: LoudnessTarget;
}

export interface UserPreset {
  id: string;
  name: string;
  preampDb: number;
  bands: EqBand[];
  bassDb: number;
  trebleDb: number;
}

export interface SoundProfile {
  id: string;
  name: string;
  effects: AudioEffects;
}

export interface SoundSettingsRecord {
  effects: AudioEffects;
  customPresets: UserPreset[];
  profiles: SoundProfile[];
  updatedAt: number;
}

/** The built-in presets share the user presets' shape. */
export type BuiltInPreset = UserPreset;

interface Limit {
  min: number;
  max: number;
  fallback: number;
}

export const LIMITS = {
  gainDb: { min: -12, max: 12, fallback: 0 },
  preampDb: { min: -12, max: 6, fallback: 0 },
  shelfDb: { min: -12, max: 12, fallback: 0 },
  q: { min: 0.3, max: 8, fallback: DEFAULT_Q },
  balance: { min: -1, max: 1, fallback: 0 },
  stereoWidth: { min: 0, max: 2, fallback: 1 },
  spatialMix: { min: 0, max: 1, fallback: 0.5 },
} as const satisfies Record<string, Limit>;

export const NORMALIZE_TARGETS_DB: Readonly<Record<LoudnessTarget, number>> = { quiet: -23, normal: -16, loud: -11 };

const SPATIAL_MODES: readonly SpatialMode[] = ["off", "crossfeed", "room", "hall"];
const LOUDNESS_TARGETS: readonly LoudnessTarget[] = ["quiet", "normal", "loud"];
const PRESET_ID = /^[a-z0-9-]{1,40}$/;

/** Rounds to two decimals, then clamps; anything but a finite number takes the fallback. */
export function limitNumber(value: unknown, limit: Limit): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return limit.fallback;
  const rounded = Math.round(value * 100) / 100;
  return Math.min(limit.max, Math.max(limit.min, rounded));
}

function limitFrequency(value: unknown, fallback: number): number {
  return Math.round(limitNumber(value, { min: 20, max: 20000, fallback }));
}

export function defaultBands(): EqBand[] {
  return BAND_FREQUENCIES.map((frequency) => ({ frequency, gainDb: 0, q: DEFAULT_Q }));
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** Reads a stored band list position by position; bad entries take the defaults. */
export function sanitizeBands(value: unknown): EqBand[] {
  if (!Array.isArray(value)) return defaultBands();
  return BAND_FREQUENCIES.map((frequency, index) => {
    const entry: unknown = value[index];
    if (!isObject(entry)) return { frequency, gainDb: 0, q: DEFAULT_Q };
    return {
      frequency: limitFrequency(entry.frequency, frequency),
      gainDb: limitNumber(entry.gainDb, LIMITS.gainDb),
      q: limitNumber(entry.q, LIMITS.q),
    };
  });
}

export function defaultEffects(): AudioEffects {
  return {
    enabled: false,
    presetId: "flat",
    preampDb: 0,
    bands: defaultBands(),
    bassDb: 0,
    trebleDb: 0,
    balance: 0,
    stereoWidth: 1,
    loudnessLeveler: false,
    spatial: "off",
    spatialMix: 0.5,
    loudnessTarget: "normal",
  };
}

export function sanitizeEffects(value: unknown): AudioEffects {
  const raw = isObject(value) ? value : {};
  return {
    enabled: raw.enabled === true,
    presetId: raw.presetId === undefined ? "flat" : typeof raw.presetId === "string" && PRESET_ID.test(raw.presetId) ? raw.presetId : "custom",
    preampDb: limitNumber(raw.preampDb, LIMITS.preampDb),
    bands: sanitizeBands(raw.bands),
    bassDb: limitNumber(raw.bassDb, LIMITS.shelfDb),
    trebleDb: limitNumber(raw.trebleDb, LIMITS.shelfDb),
    balance: limitNumber(raw.balance, LIMITS.balance),
    stereoWidth: limitNumber(raw.stereoWidth, LIMITS.stereoWidth),
    loudnessLeveler: raw.loudnessLeveler === true,
    spatial: SPATIAL_MODES.includes(raw.spatial as SpatialMode) ? (raw.spatial as SpatialMode) : "off",
    spatialMix: limitNumber(raw.spatialMix, LIMITS.spatialMix),
    loudnessTarget: LOUDNESS_TARGETS.includes(raw.loudnessTarget as LoudnessTarget)
      ? (raw.loudnessTarget as LoudnessTarget)
      : "normal",
  };
}

/** Control characters and angle brackets removed, trimmed, at most 32 Unicode scalar values. */
export function sanitizeName(value: unknown): string {
  if (typeof value !== "string") return "";
  // eslint-disable-next-line no-control-regex
  const cleaned = value.replace(/[\u0000-\u001f<>]/g, "").trim();
  return Array.from(cleaned).slice(0, MAX_NAME_LENGTH).join("");
}

function sanitizeId(value: unknown): string {
  return typeof value === "string" && PRESET_ID.test(value) ? value : "";
}

function sanitizeList<T>(
  value: unknown,
  prefix: string,
  max: number,
  build: (raw: Record<string, unknown>, id: string, name: string) => T,
): T[] {
  if (!Array.isArray(value)) return [];
  const seen = new Set<string>();
  const kept: T[] = [];
  for (const entry of value) {
    if (!isObject(entry)) continue;
    const id = sanitizeId(entry.id);
    const name = sanitizeName(entry.name);
    if (!id.startsWith(prefix) || name === "" || seen.has(id)) continue;
    seen.add(id);
    kept.push(build(entry, id, name));
  }
  return kept.slice(0, max);
}

export function sanitizeSettings(value: unknown): SoundSettingsRecord {
  const raw = isObject(value) ? value : {};
  return {
    effects: sanitizeEffects(raw.effects),
    customPresets: sanitizeList(raw.customPresets, "user-", MAX_USER_PRESETS, (entry, id, name) => ({
      id,
      name,
      preampDb: limitNumber(entry.preampDb, LIMITS.preampDb),
      bands: sanitizeBands(entry.bands),
      bassDb: limitNumber(entry.bassDb, LIMITS.shelfDb),
      trebleDb: limitNumber(entry.trebleDb, LIMITS.shelfDb),
    })),
    profiles: sanitizeList(raw.profiles, "profile-", MAX_PROFILES, (entry, id, name) => ({
      id,
      name,
      effects: sanitizeEffects(entry.effects),
    })),
    updatedAt: typeof raw.updatedAt === "number" && Number.isFinite(raw.updatedAt) ? raw.updatedAt : 0,
  };
}

function preset(id: string, name: string, preampDb: number, gains: number[], bassDb = 0, trebleDb = 0): BuiltInPreset {
  return {
    id,
    name,
    preampDb,
    bands: BAND_FREQUENCIES.map((frequency, i) => ({ frequency, gainDb: gains[i] ?? 0, q: DEFAULT_Q })),
    bassDb,
    trebleDb,
  };
}

export const BUILT_IN_PRESETS: readonly BuiltInPreset[] = [
  preset("flat", "Flat", 0, [0, 0, 0, 0, 0, 0, 0, 0, 0, 0]),
  preset("bass-boost", "Bass boost", -4, [6, 5, 4, 2, 0, 0, 0, 0, 0, 0], 2, 0),
  preset("bass-reducer", "Bass reducer", 0, [-6, -5, -4, -2, 0, 0, 0, 0, 0, 0]),
  preset("treble-boost", "Treble boost", -3, [0, 0, 0, 0, 0, 1, 2, 4, 5, 6], 0, 1),
  preset("vocal", "Vocal", -2, [-2, -2, -1, 1, 3, 4, 3, 1, 0, -1]),
  preset("pop", "Pop", -2, [-1, 0, 2, 3, 4, 3, 1, 0, -1, -1]),
  preset("rock", "Rock", -3, [5, 4, 2, 0, -1, -1, 1, 3, 4, 5]),
  preset("electronic", "Electronic", -3, [5, 4, 1, 0, -2, 1, 0, 1, 4, 5]),
  preset("hip-hop", "Hip-hop", -4, [6, 5, 2, 3, -1, -1, 1, 0, 2, 3]),
  preset("jazz", "Jazz", -2, [3, 2, 1, 2, -1, -1, 0, 1, 2, 3]),
  preset("classical", "Classical", -2, [4, 3, 2, 1, -1, -1, 0, 2, 3, 4]),
  preset("acoustic", "Acoustic", -2, [4, 3, 2, 1, 1, 1, 2, 2, 3, 2]),
  preset("lounge", "Lounge", -1, [-3, -2, -1, 1, 3, 1, 0, -1, 1, 0]),
  preset("small-speakers", "Small speakers", -4, [0, 3, 5, 4, 1, 0, 0, 1, 2, 0]),
  preset("late-night", "Late night", 0, [-3, -2, -1, 0, 1, 2, 2, 1, -1, -2]),
  preset("deep", "Deep", -4, [5, 4, 3, 1, 0, -1, -1, 0, 1, 2], 2, -1),
  preset("loudness", "Loudness", -4, [5, 4, 2, 0, -1, -1, 0, 2, 4, 4]),
  preset("r-n-b", "R&B", -3, [4, 5, 3, 0, -2, -1, 1, 2, 2, 3]),
  preset("dance", "Dance", -4, [5, 6, 3, 0, 0, -1, 0, 2, 4, 4]),
  preset("metal", "Metal", -4, [4, 3, 1, 0, -2, 0, 2, 4, 4, 3]),
  preset("lo-fi", "Lo-fi", -1, [2, 2, 1, 1, 0, 0, -1, -3, -5, -7]),
  preset("piano", "Piano", -2, [1, 1, 0, 2, 3, 1, 3, 4, 2, 2]),
  preset("bollywood", "Bollywood", -3, [3, 3, 1, 0, 1, 3, 3, 2, 2, 2]),
  preset("spoken-word", "Spoken word", -2, [-6, -5, -3, 0, 2, 4, 4, 3, 1, -2]),
  preset("headphones", "Headphones", -3, [3, 2, 1, 0, 0, -1, 0, 2, 1, -1]),
  preset("car", "Car", -4, [4, 3, 2, 0, -1, 0, 1, 2, 3, 4]),
];

// ---------------------------------------------------------------------------
// Response curve: the published cookbook biquads, evaluated on the unit circle.

type Biquad = [b0: number, b1: number, b2: number, a0: number, a1: number, a2: number];

function peaking(frequency: number, gainDb: number, q: number): Biquad {
  const A = 10 ** (gainDb / 40);
  const w0 = (2 * Math.PI * frequency) / CURVE_SAMPLE_RATE;
  const alpha = Math.sin(w0) / (2 * q);
  const cos = Math.cos(w0);
  return [1 + alpha * A, -2 * cos, 1 - alpha * A, 1 + alpha / A, -2 * cos, 1 - alpha / A];
}

function shelf(kind: "low" | "high", frequency: number, gainDb: number): Biquad {
  const A = 10 ** (gainDb / 40);
  const w0 = (2 * Math.PI * frequency) / CURVE_SAMPLE_RATE;
  const cos = Math.cos(w0);
  const alpha = (Math.sin(w0) / 2) * Math.SQRT2;
  const root = 2 * Math.sqrt(A) * alpha;
  if (kind === "low") {
    return [
      A * (A + 1 - (A - 1) * cos + root),
      2 * A * (A - 1 - (A + 1) * cos),
      A * (A + 1 - (A - 1) * cos - root),
      A + 1 + (A - 1) * cos + root,
      -2 * (A - 1 + (A + 1) * cos),
      A + 1 + (A - 1) * cos - root,
    ];
  }
  return [
    A * (A + 1 + (A - 1) * cos + root),
    -2 * A * (A - 1 + (A + 1) * cos),
    A * (A + 1 + (A - 1) * cos - root),
    A + 1 - (A - 1) * cos + root,
    2 * (A - 1 - (A + 1) * cos),
    A + 1 - (A - 1) * cos - root,
  ];
}

function magnitudeDb([b0, b1, b2, a0, a1, a2]: Biquad, frequency: number): number {
  const w = (2 * Math.PI * frequency) / CURVE_SAMPLE_RATE;
  const c1 = Math.cos(w);
  const s1 = Math.sin(w);
  const c2 = Math.cos(2 * w);
  const s2 = Math.sin(2 * w);
  const numerator = (b0 + b1 * c1 + b2 * c2) ** 2 + (b1 * s1 + b2 * s2) ** 2;
  const denominator = (a0 + a1 * c1 + a2 * c2) ** 2 + (a1 * s1 + a2 * s2) ** 2;
  return 10 * Math.log10(numerator / denominator);
}

/** The equaliser's magnitude response in dB at each frequency; all zeros while disabled. */
export function responseCurve(effects: AudioEffects, frequencies: readonly number[]): number[] {
  if (!effects.enabled) return frequencies.map(() => 0);
  const filters: Biquad[] = [
    shelf("low", BASS_SHELF_HZ, effects.bassDb),
    shelf("high", TREBLE_SHELF_HZ, effects.trebleDb),
    ...effects.bands.map((band) => peaking(band.frequency, band.gainDb, band.q)),
  ];
  return frequencies.map((f) => filters.reduce((sum, filter) => sum + magnitudeDb(filter, f), effects.preampDb));
}

/** The 96 frequencies the equaliser panel draws, logarithmic from 20 Hz to 20 kHz. */
export function curveFrequencies(count = 96): number[] {
  return Array.from({ length: count }, (_, n) => 20 * 1000 ** (n / (count - 1)));
}

// ---------------------------------------------------------------------------
// Reverb impulses.

export const REVERBS: Readonly<Record<"room" | "hall", { seconds: number; preDelay: number; wet: number }>> = {
  room: { seconds: 0.6, preDelay: 0.008, wet: 0.35 },
  hall: { seconds: 2.4, preDelay: 0.025, wet: 0.3 },
};

// Products like 48000 x 2.425 land a hair under the whole number they stand for.
function wholeFrames(value: number): number {
  return Math.floor(value + 1e-6);
}

/**
 * A decaying noise impulse (left, then right, from one seeded xorshift
 * sequence): silent for the pre-delay, then falling by 60 dB over `seconds`.
 */
export function generateImpulse(sampleRate: number, seconds: number, preDelay: number): [Float32Array, Float32Array] {
  const length = Math.max(1, wholeFrames(sampleRate * (seconds + preDelay)));
  const silent = Math.min(length, wholeFrames(sampleRate * preDelay));
  let state = 2654435769 | 0;
  const channels: [Float32Array, Float32Array] = [new Float32Array(length), new Float32Array(length)];
  for (const data of channels) {
    for (let i = silent; i < length; i++) {
      state ^= state << 13;
      state ^= state >>> 17;
      state ^= state << 5;
      const noise = ((state >>> 0) / 4294967295) * 2 - 1;
      const t = (i - silent) / sampleRate;
      data[i] = noise * Math.exp((-6.9 * t) / seconds);
    }
  }
  return channels;
}
