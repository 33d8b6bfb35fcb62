// The appearance settings: their shape, defaults, palette and gradients, and
// the one rule that turns any stored or received value into valid settings.

export type ThemeMode = "dark" | "light" | "system";
export type BackgroundKind = "artwork" | "gradient" | "solid" | "image";
export type CardStyle = "glass" | "solid" | "outline";
export type PlayerStyle = "floating" | "docked";

export interface AppearanceSettings {
  mode: ThemeMode;
  accent: string;
  background: BackgroundKind;
  gradientId: string;
  backgroundImageUrl: string | null;
  backgroundBlur: number;
  backgroundDim: number;
  glassIntensity: number;
  cardStyle: CardStyle;
  playerStyle: PlayerStyle;
}

export type Rgb = readonly [number, number, number];

export interface AccentColour {
  id: string;
  name: string;
  rgb: Rgb;
  hex: string;
}

export const ACCENT_PALETTE: readonly AccentColour[] = [
  { id: "green", name: "Green", rgb: [30, 215, 96], hex: "#1ed760" },
  { id: "violet", name: "Violet", rgb: [167, 139, 250], hex: "#a78bfa" },
  { id: "blue", name: "Blue", rgb: [96, 165, 250], hex: "#60a5fa" },
  { id: "teal", name: "Teal", rgb: [45, 212, 191], hex: "#2dd4bf" },
  { id: "pink", name: "Pink", rgb: [244, 114, 182], hex: "#f472b6" },
  { id: "orange", name: "Orange", rgb: [251, 146, 60], hex: "#fb923c" },
  { id: "red", name: "Red", rgb: [248, 113, 113], hex: "#f87171" },
  { id: "gold", name: "Gold", rgb: [250, 204, 21], hex: "#facc15" },
];

export interface Gradient {
  id: string;
  name: string;
  stops: readonly [string, string, string, string];
}

export const GRADIENTS: readonly Gradient[] = [
  { id: "aurora", name: "Aurora", stops: ["#07130f", "#0f3b2e", "#1d6b52", "#2f2a6b"] },
  { id: "midnight", name: "Midnight", stops: ["#05060c", "#11183a", "#25306b", "#0b0d1a"] },
  { id: "sunset", name: "Sunset", stops: ["#150806", "#4a1626", "#a43d3a", "#f0904a"] },
  { id: "ocean", name: "Ocean", stops: ["#020c14", "#06324a", "#0b6b8a", "#4cc3d9"] },
  { id: "ember", name: "Ember", stops: ["#0d0604", "#3d1308", "#8a2c0b", "#d4661a"] },
  { id: "orchid", name: "Orchid", stops: ["#0c0612", "#2f1043", "#6d2a8a", "#c06ad8"] },
  { id: "mono", name: "Graphite", stops: ["#050505", "#141416", "#2a2a2e", "#46464c"] },
];

/** The CSS background of a gradient: linear at 155 degrees through its stops. */
export function gradientCss(gradient: Gradient): string {
  return `linear-gradient(155deg, ${gradient.stops.join(", ")})`;
}

export function gradientById(id: string): Gradient {
  return GRADIENTS.find((g) => g.id === id) ?? (GRADIENTS[0] as Gradient);
}

export const DEFAULT_APPEARANCE: Readonly<AppearanceSettings> = Object.freeze({
  mode: "dark",
  accent: "green",
  background: "artwork",
  gradientId: "aurora",
  backgroundImageUrl: null,
  backgroundBlur: 40,
  backgroundDim: 0.45,
  glassIntensity: 0.6,
  cardStyle: "glass",
  playerStyle: "floating",
});

const HEX_COLOUR = /^#[0-9a-fA-F]{6}$/;
const MAX_IMAGE_URL_LENGTH = 2_048;

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return typeof value === "string" && (allowed as readonly string[]).includes(value) ? (value as T) : fallback;
}

function number(value: unknown, min: number, max: number, fallback: number): number {
  const n = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : NaN;
  if (!Number.isFinite(n)) return fallback;
  return Math.min(max, Math.max(min, Math.round(n * 100) / 100));
}

/** An absolute https address, or http on localhost or 127.0.0.1, without credentials, of at most 2,048 characters. */
export function isAllowedImageUrl(value: unknown): value is string {
  if (typeof value !== "string" || value.length > MAX_IMAGE_URL_LENGTH) return false;
  let url: URL;
  try {
    url = new URL(value);
  } catch {
    return false;
  }
  if (url.username !== "" || url.password !== "") return false;
  if (url.protocol === "https:") return true;
  return url.protocol === "http:" && (url.hostname === "localhost" || url.hostname === "127.0.0.1");
}

function accent(value: unknown): string {
  if (typeof value !== "string") return DEFAULT_APPEARANCE.accent;
  if (ACCENT_PALETTE.some((a) => a.id === value)) return value;
  return HEX_COLOUR.test(value) ? value.toLowerCase() : DEFAULT_APPEARANCE.accent;
}

/** Complete, valid settings from any value; each bad field falls back to its default on its own. */
export function sanitizeAppearance(value: unknown): AppearanceSettings {
  if (!value || typeof value !== "object" || Array.isArray(value)) return { ...DEFAULT_APPEARANCE };
  const v = value as Record<string, unknown>;
  const d = DEFAULT_APPEARANCE;
  const settings: AppearanceSettings = {
    mode: oneOf(v.mode, ["dark", "light", "system"], d.mode),
    accent: accent(v.accent),
    background: oneOf(v.background, ["artwork", "gradient", "solid", "image"], d.background),
    gradientId: GRADIENTS.some((g) => g.id === v.gradientId) ? (v.gradientId as string) : d.gradientId,
    backgroundImageUrl: isAllowedImageUrl(v.backgroundImageUrl) ? v.backgroundImageUrl : null,
    backgroundBlur: number(v.backgroundBlur, 0, 80, d.backgroundBlur),
    backgroundDim: number(v.backgroundDim, 0, 0.9, d.backgroundDim),
    glassIntensity: number(v.glassIntensity, 0, 1, d.glassIntensity),
    cardStyle: oneOf(v.cardStyle, ["glass", "solid", "outline"], d.cardStyle),
    playerStyle: oneOf(v.playerStyle, ["floating", "docked"], d.playerStyle),
  };
  if (settings.background === "image" && settings.backgroundImageUrl === null) settings.background = "artwork";
  return settings;
}

/** The accent's RGB triple: a palette entry's, a hex colour's bytes, else green's. */
export function accentRgb(value: string): Rgb {
  const entry = ACCENT_PALETTE.find((a) => a.id === value);
  if (entry) return entry.rgb;
  if (HEX_COLOUR.test(value)) {
    return [1, 3, 5].map((i) => parseInt(value.slice(i, i + 2), 16)) as unknown as Rgb;
  }
  return (ACCENT_PALETTE[0] as AccentColour).rgb;
}

/** The accent as "#" and six lower-case hexadecimal digits. */
export function accentHex(value: string): string {
  return ACCENT_PALETTE.find((a) => a.id === value)?.hex ?? (HEX_COLOUR.test(value) ? value.toLowerCase() : "#1ed760");
}
