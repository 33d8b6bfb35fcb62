// Appearance settings, their document effects and the settings section.

export { AppearanceSync } from "./AppearanceSync";
export { AppearanceBackdrop } from "./AppearanceBackdrop";
export { AppearanceSection } from "./AppearanceSection";
export { appearanceSettings, useAppearance } from "./store";
export { applyAppearance, resetAppearance } from "./apply";
export { sanitizeAppearance, DEFAULT_APPEARANCE, ACCENT_PALETTE, GRADIENTS } from "./settings";
export type { AppearanceSettings } from "./settings";
export { prefersLightScheme, watchColourScheme } from "./colour-scheme";
