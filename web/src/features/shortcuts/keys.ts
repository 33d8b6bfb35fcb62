// Which shortcut a key press names, and whether the window-wide handler may
// take it from the focused element.

export const ACTIONS = [
  "toggle",
  "next",
  "previous",
  "seekForward",
  "seekBack",
  "volumeUp",
  "volumeDown",
  "mute",
  "shuffle",
  "repeat",
  "search",
  "back",
  "forward",
  "home",
  "windowBigger",
  "windowSmaller",
  "fullscreen",
  "escape",
  "help",
  "like",
  "filter",
  "preferences",
  "library",
  "playlists",
  "artists",
  "albums",
  "liked",
  "madeForYou",
  "nowPlaying",
  "queue",
  "nowPlayingSidebar",
  "miniPlayer",
  "librarySidebar",
] as const;

export type ShortcutAction = (typeof ACTIONS)[number];

/** Actions on the window itself, taken even from text fields and dialogs. */
export const WINDOW_ACTIONS: ReadonlySet<ShortcutAction> = new Set(["windowBigger", "windowSmaller", "fullscreen", "miniPlayer"]);

/** The parts of a key event the mapping reads. */
export interface KeyPress {
  key: string;
  code?: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const CTRL_KEYS: Record<string, ShortcutAction> = {
  ArrowRight: "next",
  ArrowLeft: "previous",
  ArrowUp: "volumeUp",
  ArrowDown: "volumeDown",
  s: "shuffle",
  r: "repeat",
  l: "search",
  k: "search",
  f: "filter",
  ",": "preferences",
};

const ALT_SHIFT_KEYS: Record<string, ShortcutAction> = {
  h: "home",
  b: "like",
  "0": "library",
  "1": "playlists",
  "3": "artists",
  "4": "albums",
  s: "liked",
  m: "madeForYou",
  j: "nowPlaying",
  q: "queue",
  r: "nowPlayingSidebar",
  l: "librarySidebar",
};

/** The action a key press names, or null. */
export function shortcutForKey(event: KeyPress): ShortcutAction | null {
  if (event.metaKey) return null;
  const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
  const { ctrlKey: ctrl, altKey: alt, shiftKey: shift } = event;
  const plain = !ctrl && !alt && !shift;

  if (plain) {
    if (key === " ") return "toggle";
    if (key === "F11") return "fullscreen";
    if (key === "Escape") return "escape";
    if (key === "m") return "mute";
  }
  if ((ctrl && !alt && (key === "/" || key === "?")) || (shift && !ctrl && !alt && key === "?")) return "help";
  if (ctrl && !alt && (key === "=" || key === "+")) return "windowBigger";
  if (ctrl && !alt && !shift && key === "-") return "windowSmaller";
  if (ctrl && !alt && !shift) return CTRL_KEYS[key] ?? null;
  if (ctrl && shift && !alt) {
    if (key === "ArrowDown") return "mute";
    if (key === "m") return "miniPlayer";
    return null;
  }
  if (shift && !ctrl && !alt) {
    if (key === "ArrowRight") return "seekForward";
    if (key === "ArrowLeft") return "seekBack";
    return null;
  }
  if (alt && !ctrl && !shift) {
    if (key === "ArrowLeft") return "back";
    if (key === "ArrowRight") return "forward";
    return null;
  }
  if (alt && shift && !ctrl) {
    const digit = /^Digit([0-9])$/.exec(event.code ?? "")?.[1];
    return ALT_SHIFT_KEYS[digit ?? key] ?? null;
  }
  return null;
}

const TEXT_INPUT_TYPES = new Set(["text", "search", "email", "password", "url", "tel", "number", "date", "time"]);
const INTERACTIVE_ROLES = new Set(["button", "slider", "switch", "checkbox", "menuitem", "option", "tab"]);

/** A text area, a select, an editable element or an input that takes text. */
export function isTextField(element: Element | null): boolean {
  if (!element) return false;
  const tag = element.tagName;
  if (tag === "TEXTAREA" || tag === "SELECT") return true;
  if ((element as HTMLElement).isContentEditable || element.getAttribute("contenteditable") === "true") return true;
  if (tag !== "INPUT") return false;
  const type = element.getAttribute("type");
  return type === null || type === "" || TEXT_INPUT_TYPES.has(type.toLowerCase());
}

/** A button, a link with an address, an input or an element with a control's role. */
export function isInteractive(element: Element | null): boolean {
  if (!element) return false;
  const tag = element.tagName;
  if (tag === "BUTTON" || tag === "INPUT") return true;
  if (tag === "A" && element.hasAttribute("href")) return true;
  const role = element.getAttribute("role");
  return role !== null && INTERACTIVE_ROLES.has(role);
}

function insideDialog(element: Element | null): boolean {
  return element?.closest('[role="dialog"], [role="alertdialog"], [aria-modal="true"]') != null;
}

/** What the gate reads besides the event: the page and the desktop's fullscreen flag. */
export interface GateContext {
  document: Document;
  desktopFullscreen: boolean;
}

/** Whether the handler takes this key press; answers the action it runs, or null. */
export function acceptShortcut(event: KeyboardEvent, context: GateContext): ShortcutAction | null {
  if (event.defaultPrevented || event.isComposing || (event.repeat && event.key === " ")) return null;
  const action = shortcutForKey(event);
  if (!action) return null;
  const doc = context.document;
  const focused = doc.activeElement;
  if (!WINDOW_ACTIONS.has(action)) {
    if (isTextField(focused) || insideDialog(focused)) return null;
    if (doc.querySelector('[aria-modal="true"]')) return null;
  }
  if (action === "toggle" && isInteractive(focused)) return null;
  if (action === "escape" && !doc.fullscreenElement && !context.desktopFullscreen) return null;
  return action;
}
