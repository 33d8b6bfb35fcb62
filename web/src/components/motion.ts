// Endless indicators (the "playing" bars, pulsing marks) stand still while nobody sees them move: the
// page hidden, or the window not the focused one. The root element then carries `data-still`, which
// the style sheet turns into a paused animation, so a hidden or background window draws no frames for
// them. Nothing is lost: they take up where they stood once the window is seen again. A part of the page
// that an opaque view lies over (the frame under the full-screen player) carries `data-covered` to the
// same end: unseen, their steps would still have the web view draw and compose the whole window, at the
// price of everything drawn over them.

export interface MotionDocument {
  readonly visibilityState: string;
  readonly documentElement: { toggleAttribute(name: string, force: boolean): boolean };
  hasFocus(): boolean;
  addEventListener(name: "visibilitychange", listener: () => void): void;
  removeEventListener(name: "visibilitychange", listener: () => void): void;
}

export interface MotionWindow {
  addEventListener(name: "focus" | "blur", listener: () => void): void;
  removeEventListener(name: "focus" | "blur", listener: () => void): void;
}

export const STILL_ATTRIBUTE = "data-still";

/** Keeps `data-still` on the root element while the page is hidden or unfocused; returns the undo. */
export function watchStillness(doc: MotionDocument, win: MotionWindow): () => void {
  let focused = doc.hasFocus();
  const update = () => {
    doc.documentElement.toggleAttribute(STILL_ATTRIBUTE, doc.visibilityState !== "visible" || !focused);
  };
  const onFocus = () => {
    focused = true;
    update();
  };
  const onBlur = () => {
    focused = false;
    update();
  };
  doc.addEventListener("visibilitychange", update);
  win.addEventListener("focus", onFocus);
  win.addEventListener("blur", onBlur);
  update();
  return () => {
    doc.removeEventListener("visibilitychange", update);
    win.removeEventListener("focus", onFocus);
    win.removeEventListener("blur", onBlur);
    doc.documentElement.toggleAttribute(STILL_ATTRIBUTE, false);
  };
}

// Script animations (`element.animate`) and the window's engine: every element such an animation has
// run on stays in memory, with everything below it, for as long as the page lives, finished, cancelled
// and removed alike (style sheet animations and transitions do not do this). Motion hands its opacity,
// transform and filter animations to `element.animate` whenever `Element.prototype` carries it, so each
// screen that faded in was kept whole after it was left, and a day of moving between screens grew the
// engine's memory by hundreds of megabytes. Moving `animate` from `Element.prototype` to the element
// kinds below it makes Motion run those animations on its own frame loop, as it does every other
// value; `animate` stays callable on every HTML and SVG element.
/** Moves `animate` off `Element.prototype` onto the element kinds under it; false when it is not there. */
export function keepMotionOffScriptAnimations(): boolean {
  const animate = Object.getOwnPropertyDescriptor(Element.prototype, "animate");
  if (!animate) return false;
  for (const kind of [HTMLElement.prototype, SVGElement.prototype]) {
    if (!Object.prototype.hasOwnProperty.call(kind, "animate")) Object.defineProperty(kind, "animate", animate);
  }
  delete (Element.prototype as { animate?: unknown }).animate;
  return true;
}
