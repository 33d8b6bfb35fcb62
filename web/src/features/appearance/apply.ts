// The document effects of the appearance: data attributes and custom
// properties on the root element, read by the style sheet.

import { prefersLightScheme } from "./colour-scheme";
import { accentRgb, type AppearanceSettings, type Rgb } from "./settings";

const ATTRIBUTES = ["data-theme", "data-cards", "data-player", "data-background"] as const;
const PROPERTIES = ["--qvn-accent", "--qvn-accent-bright", "--qvn-on-accent", "--qvn-accent-media", "--qvn-on-accent-media", "--glass-alpha", "--glass-blur", "--backdrop-blur", "--backdrop-dim"] as const;

/** Light themes darken the accent to 62 % so it reads on light surfaces. */
const LIGHT_ACCENT_FACTOR = 0.62;

export function resolveTheme(settings: AppearanceSettings, prefersLight: boolean): "light" | "dark" {
  if (settings.mode === "system") return prefersLight ? "light" : "dark";
  return settings.mode;
}

/** The accent triple written to the style sheet, darkened for the light theme. */
export function accentTriple(accent: string, theme: "light" | "dark"): Rgb {
  const rgb = accentRgb(accent);
  return theme === "light" ? (rgb.map((c) => Math.round(c * LIGHT_ACCENT_FACTOR)) as unknown as Rgb) : rgb;
}

/** The relative luminance of an sRGB colour (0 black to 1 white). */
function luminance(rgb: Rgb): number {
  const [r, g, b] = rgb.map((c) => {
    const s = c / 255;
    return s <= 0.04045 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
  }) as unknown as Rgb;
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** Text on the accent: black or white, whichever stands out more against it. */
export function onAccentTriple(accent: Rgb): Rgb {
  const l = luminance(accent);
  return (l + 0.05) / 0.05 >= 1.05 / (l + 0.05) ? [0, 0, 0] : [255, 255, 255];
}

/** Every attribute and property `applyAppearance` writes, by name. */
export function appearanceEffects(settings: AppearanceSettings, prefersLight: boolean): Record<string, string> {
  const theme = resolveTheme(settings, prefersLight);
  const accentRgbTriple = accentTriple(settings.accent, theme);
  const accent = accentRgbTriple.join(" ");
  // On artwork (a dark surface in either theme) the accent keeps its dark-theme colour.
  const mediaAccent = accentTriple(settings.accent, "dark");
  const glass = settings.glassIntensity;
  return {
    "data-theme": theme,
    "data-cards": settings.cardStyle,
    "data-player": settings.playerStyle,
    "data-background": settings.background,
    "--qvn-accent": accent,
    "--qvn-accent-bright": accent,
    "--qvn-on-accent": onAccentTriple(accentRgbTriple).join(" "),
    "--qvn-accent-media": mediaAccent.join(" "),
    "--qvn-on-accent-media": onAccentTriple(mediaAccent).join(" "),
    "--glass-alpha": String(Math.round((0.86 - 0.6 * glass) * 100) / 100),
    "--glass-blur": `${Math.round(6 + 18 * glass)}px`,
    "--backdrop-blur": `${settings.backgroundBlur}px`,
    "--backdrop-dim": String(settings.backgroundDim),
  };
}

export function applyAppearance(
  settings: AppearanceSettings,
  prefersLight: boolean = prefersLightScheme(),
  root: HTMLElement = document.documentElement,
): void {
  for (const [name, value] of Object.entries(appearanceEffects(settings, prefersLight))) {
    if (name.startsWith("--")) root.style.setProperty(name, value);
    else root.setAttribute(name, value);
  }
}

/** Removes every effect, so the style sheet's defaults apply again. */
export function resetAppearance(root: HTMLElement = document.documentElement): void {
  for (const name of ATTRIBUTES) root.removeAttribute(name);
  for (const name of PROPERTIES) root.style.removeProperty(name);
}
