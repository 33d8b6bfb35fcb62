// F6 and Shift+F6 move the focus between the frame's regions (title bar, library, main view,
// player bar), as desktop applications move between their panes. A region is an element marked
// `data-frame-region`; the keys walk the marked regions in the document's order, round the end.

export const FRAME_REGION_ATTRIBUTE = "data-frame-region";

const TABBABLE = 'a[href], button:not(:disabled), input:not(:disabled), select:not(:disabled), textarea:not(:disabled), [tabindex]';

/** The region after (or before) region `current` of `count`; from none (-1), the first (or the last). */
export function regionStep(current: number, count: number, backwards: boolean): number {
  if (count === 0) return -1;
  if (current < 0) return backwards ? count - 1 : 0;
  return (current + (backwards ? count - 1 : 1)) % count;
}

function isShown(element: HTMLElement): boolean {
  return element.getClientRects().length > 0 && getComputedStyle(element).visibility !== "hidden";
}

/** The element of `region` that a move into it focuses: its first Tab stop, else the region itself. */
function landingOf(region: HTMLElement): HTMLElement {
  for (const element of region.querySelectorAll<HTMLElement>(TABBABLE)) {
    if (element.tabIndex >= 0 && !element.closest("[inert], [aria-hidden='true']") && isShown(element)) return element;
  }
  if (!region.hasAttribute("tabindex")) region.tabIndex = -1;
  return region;
}

/** Moves the focus to the next (or previous) region of `doc`; answers whether there was one to go to. */
export function moveBetweenRegions(doc: Document, backwards: boolean): boolean {
  const regions = [...doc.querySelectorAll<HTMLElement>(`[${FRAME_REGION_ATTRIBUTE}]`)].filter(isShown);
  const active = doc.activeElement;
  const current = regions.findIndex((region) => active !== null && region.contains(active));
  const next = regionStep(current, regions.length, backwards);
  if (next < 0) return false;
  landingOf(regions[next]!).focus();
  return true;
}

/** Whether a key press is F6 or Shift+F6 with no other modifier. */
export function isRegionKey(event: Pick<KeyboardEvent, "key" | "ctrlKey" | "altKey" | "metaKey">): boolean {
  return event.key === "F6" && !event.ctrlKey && !event.altKey && !event.metaKey;
}
