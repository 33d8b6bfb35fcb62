// Keyboard focus around a press that runs a request. A control that turns
// disabled, or goes away with its row or panel, drops the focus to the page's
// body, and the keyboard user starts again from the top. So a busy control
// stays focusable and refuses presses, and a control that goes away hands the
// focus on to the nearest control that stays.

import { useEffect, useRef, type FocusEvent, type MouseEvent, type RefObject, type SyntheticEvent } from "react";

/**
 * The props of a button that is busy while its request runs: it reads as disabled and takes no press
 * (a refused press of a submit button does not submit its form either), but keeps the focus.
 * Style it with `aria-disabled:`.
 */
export function busyButton(busy: boolean, onClick?: (event: MouseEvent<HTMLButtonElement>) => void) {
  return {
    "aria-disabled": busy || undefined,
    onClick: (event: MouseEvent<HTMLButtonElement>) => {
      if (busy) event.preventDefault();
      else onClick?.(event);
    },
  };
}

/** Pressed controls that may go away, each with what takes the focus in its place. */
const successors = new WeakMap<Element, () => HTMLElement | null>();

/** What takes the focus in place of `element` once it has gone away, if it was noted. */
export function focusSuccessor(element: Element): HTMLElement | null {
  return successors.get(element)?.() ?? null;
}

/** Gives the focus back to `element`, or, when it has gone, to what takes its place. */
export function focusBack(element: HTMLElement): void {
  if (element.isConnected) element.focus({ preventScroll: true });
  else focusSuccessor(element)?.focus({ preventScroll: true });
}

/**
 * Notes that the focused control may go away: call it from the press handler of the control, or
 * from the submit handler of a form (then the focused field or button in it is the one noted).
 */
export type NoteRemoval = (event: SyntheticEvent<HTMLElement>) => void;

/**
 * The element a component watches (set it through the returned ref): after each render, once it has
 * gone from the page and the focus fell to the page's body, the focus goes to what `next` finds.
 */
function useRefocusWhenGone(next: (gone: Element) => HTMLElement | null) {
  const watched = useRef<Element | null>(null);
  useEffect(() => {
    const gone = watched.current;
    if (gone === null || gone.isConnected) return;
    watched.current = null;
    const active = document.activeElement;
    if (active === null || active === document.body) next(gone)?.focus();
  });
  return watched;
}

/**
 * Where the focus goes once a control that held it has gone away (its row removed, its panel
 * replaced): to the control matching `control` now in the same place of the same list (the next
 * row's, or the last row's when it was the last), else to `fallback`, a heading with tabIndex -1
 * (or a function that finds it then).
 * Rows are list items, or elements marked `data-row`. Checked after each render of the component that uses it, so that component
 * must draw the list or the panel; a dialog opened by the control gives the focus to the same place
 * when the control has gone by the time it closes.
 */
export function useFocusAfterRemoval(fallback: RefObject<HTMLElement | null> | (() => HTMLElement | null), control?: string): NoteRemoval {
  const pendingRef = useRefocusWhenGone((pressed) => focusSuccessor(pressed));
  return (event) => {
    const pressed = document.activeElement;
    if (pressed === null || !event.currentTarget.contains(pressed)) return;
    const row = pressed.closest("li, [data-row]");
    const list = row?.parentElement ?? null;
    const position = row && list ? Array.prototype.indexOf.call(list.children, row) : 0;
    pendingRef.current = pressed;
    successors.set(pressed, () => {
      const rows = list?.isConnected ? Array.from(list.children) : [];
      const now = rows[Math.min(position, rows.length - 1)];
      return (control ? now?.querySelector<HTMLElement>(control) : null) ?? (typeof fallback === "function" ? fallback() : fallback.current);
    });
  };
}

/**
 * For a region whose content can be replaced without a press in it (a live change from elsewhere):
 * when the control last focused in it has gone and the focus fell to the page's body, the focus goes
 * to `fallback`, a heading with tabIndex -1 or the nearest control that stays (or a function that
 * finds it then). Returns the region's focus handler. Checked after each render of the component
 * that uses it.
 */
export function useFocusKeptOnReplace(
  fallback: RefObject<HTMLElement | null> | (() => HTMLElement | null),
): (event: FocusEvent<HTMLElement>) => void {
  const lastFocusedRef = useRefocusWhenGone(() => (typeof fallback === "function" ? fallback() : fallback.current));
  return (event) => {
    lastFocusedRef.current = event.target;
  };
}
