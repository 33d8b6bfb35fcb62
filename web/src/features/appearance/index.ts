// Appearance settings and their document effects. Stand-in until they are built:
// the style sheet's dark defaults apply.

/** Hydrates, applies and saves the appearance while the signed-in frame is shown. */
export function AppearanceSync(_props: { serverCopy?: unknown }) {
  return null;
}

/** The full-window layer behind the layout. */
export function AppearanceBackdrop() {
  return null;
}
