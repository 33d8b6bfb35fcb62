// The desktop's light or dark preference, which the "system" theme follows.
// Inside the desktop shell it comes from the shell, which reads the desktop's
// colour-scheme setting (the page's own media query would only echo the
// window's theme, which this client sets itself); no answer means no light
// preference. In a plain browser the media query is used.

import { invoke, isDesktop, listen } from "../../desktop/bridge";

export const COLOUR_SCHEME_COMMAND = "window_color_scheme";
export const COLOUR_SCHEME_EVENT = "quorvane://color-scheme";

type Listener = (prefersLight: boolean) => void;

let prefersLight = false;
const listeners = new Set<Listener>();
let stopWatching: (() => void) | null = null;

/** Reads the shell's {scheme: "dark" | "light" | "default"}: only "light" is a light preference. */
export function isLightScheme(answer: unknown): boolean {
  return !!answer && typeof answer === "object" && (answer as { scheme?: unknown }).scheme === "light";
}

function set(value: boolean): void {
  if (value === prefersLight) return;
  prefersLight = value;
  for (const listener of Array.from(listeners)) listener(value);
}

function startWatching(): () => void {
  if (isDesktop()) {
    let active = true;
    let unlisten: (() => void) | null = null;
    void listen(COLOUR_SCHEME_EVENT, (event) => set(isLightScheme(event.payload)))
      .then((undo) => {
        if (active) unlisten = undo;
        else undo();
      })
      .catch(() => {});
    void invoke(COLOUR_SCHEME_COMMAND)
      .then((answer) => {
        if (active) set(isLightScheme(answer));
      })
      .catch(() => {});
    return () => {
      active = false;
      unlisten?.();
    };
  }
  const media = typeof matchMedia === "function" ? matchMedia("(prefers-color-scheme: light)") : null;
  if (!media) return () => {};
  const onChange = () => set(media.matches);
  set(media.matches);
  media.addEventListener("change", onChange);
  return () => media.removeEventListener("change", onChange);
}

/** Whether the desktop prefers a light scheme, as last known. */
export function prefersLightScheme(): boolean {
  return prefersLight;
}

/** Follows the desktop's preference; answers the function that stops. */
export function watchColourScheme(listener: Listener): () => void {
  listeners.add(listener);
  if (!stopWatching) stopWatching = startWatching();
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0 && stopWatching) {
      stopWatching();
      stopWatching = null;
      prefersLight = false;
    }
  };
}
