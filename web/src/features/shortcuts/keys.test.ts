// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { acceptShortcut, shortcutForKey, type KeyPress } from "./keys";
import { HELP_ROWS } from "./help";

function press(combo: string, code?: string): KeyPress {
  const parts = combo.split("+");
  const key = parts.pop() === "" ? "+" : combo.slice(combo.lastIndexOf("+") + 1);
  const mods = new Set(parts);
  return {
    key: key === "Space" ? " " : key,
    code,
    ctrlKey: mods.has("Ctrl"),
    altKey: mods.has("Alt"),
    shiftKey: mods.has("Shift"),
    metaKey: mods.has("Meta"),
  };
}

describe("shortcutForKey", () => {
  it.each([
    ["Space", "toggle"],
    ["F11", "fullscreen"],
    ["Escape", "escape"],
    ["m", "mute"],
    ["M", "mute"],
    ["Ctrl+/", "help"],
    ["Ctrl+Shift+?", "help"],
    ["Shift+?", "help"],
    ["Ctrl+=", "windowBigger"],
    ["Ctrl+Shift++", "windowBigger"],
    ["Ctrl+-", "windowSmaller"],
    ["Ctrl+ArrowRight", "next"],
    ["Ctrl+ArrowLeft", "previous"],
    ["Ctrl+ArrowUp", "volumeUp"],
    ["Ctrl+ArrowDown", "volumeDown"],
    ["Ctrl+s", "shuffle"],
    ["Ctrl+R", "repeat"],
    ["Ctrl+l", "search"],
    ["Ctrl+k", "search"],
    ["Ctrl+f", "filter"],
    ["Ctrl+,", "preferences"],
    ["Ctrl+Shift+ArrowDown", "mute"],
    ["Ctrl+Shift+M", "miniPlayer"],
    ["Shift+ArrowRight", "seekForward"],
    ["Shift+ArrowLeft", "seekBack"],
    ["Alt+ArrowLeft", "back"],
    ["Alt+ArrowRight", "forward"],
    ["Alt+Shift+H", "home"],
    ["Alt+Shift+B", "like"],
    ["Alt+Shift+S", "liked"],
    ["Alt+Shift+M", "madeForYou"],
    ["Alt+Shift+J", "nowPlaying"],
    ["Alt+Shift+Q", "queue"],
    ["Alt+Shift+R", "nowPlayingSidebar"],
    ["Alt+Shift+L", "librarySidebar"],
    ["Alt+Shift+1", "playlists"],
    ["Alt+Shift+3", "artists"],
    ["Alt+Shift+4", "albums"],
    // Not shortcuts.
    ["Meta+Space", null],
    ["Meta+Ctrl+s", null],
    ["Shift+Space", null],
    ["Ctrl+Alt+s", null],
    ["Ctrl+Shift+-", null],
    ["Ctrl+Alt+/", null],
    ["Ctrl+Shift+s", null],
    ["Alt+Shift+2", null],
    ["x", null],
  ])("%s -> %s", (combo, action) => {
    expect(shortcutForKey(press(combo))).toBe(action);
  });

  it("reads the physical digit with Alt + Shift, whatever character the layout produces", () => {
    expect(shortcutForKey(press("Alt+Shift+=", "Digit0"))).toBe("library");
    expect(shortcutForKey(press("Alt+Shift+!", "Digit1"))).toBe("playlists");
    expect(shortcutForKey(press("Alt+Shift+)", "Numpad0"))).toBeNull();
  });
});

describe("the help table", () => {
  it("has 31 rows with two blanks around every 'or' and '/'", () => {
    expect(HELP_ROWS).toHaveLength(31);
    for (const { keys } of HELP_ROWS) {
      expect(keys.replace(/ {2}(or|\/) {2}/g, "|")).not.toMatch(/\bor\b| \/ /);
    }
    expect(HELP_ROWS.filter((r) => r.group === "Playback")).toHaveLength(11);
    expect(HELP_ROWS.find((r) => r.description === "Mute / unmute")?.keys).toBe("M  or  Ctrl + Shift + ↓");
  });
});

describe("acceptShortcut", () => {
  afterEach(() => {
    document.body.innerHTML = "";
  });

  function keydown(combo: string, init: KeyboardEventInit = {}): KeyboardEvent {
    const p = press(combo);
    return new KeyboardEvent("keydown", { ...p, cancelable: true, ...init });
  }
  const accept = (event: KeyboardEvent, desktopFullscreen = false) =>
    acceptShortcut(event, { document, desktopFullscreen });

  it.each([
    ['<input type="text">', "text field"],
    ["<input>", "input without a type"],
    ['<input type="password">', "password field"],
    ["<textarea></textarea>", "text area"],
    ["<select><option>a</option></select>", "select"],
    ['<div contenteditable="true" tabindex="0"></div>', "editable element"],
    ['<div role="dialog"><button>in a dialog</button></div>', "dialog"],
  ])("leaves keys to a focused %s (%s) except window actions", (html) => {
    document.body.innerHTML = html;
    (document.body.querySelector("input, textarea, select, [contenteditable], button") as HTMLElement).focus();
    expect(accept(keydown("Space"))).toBeNull();
    expect(accept(keydown("Ctrl+s"))).toBeNull();
    expect(accept(keydown("F11"))).toBe("fullscreen");
    expect(accept(keydown("Ctrl+Shift+M"))).toBe("miniPlayer");
  });

  it("ignores everything but window actions while a modal is open anywhere", () => {
    document.body.innerHTML = '<button id="b">x</button><div aria-modal="true"></div>';
    expect(accept(keydown("Ctrl+s"))).toBeNull();
    expect(accept(keydown("F11"))).toBe("fullscreen");
  });

  it("leaves Space to a focused control, and toggles elsewhere", () => {
    document.body.innerHTML = '<button>play</button><a href="/x">link</a><div role="slider" tabindex="0"></div>';
    for (const el of Array.from(document.body.children) as HTMLElement[]) {
      el.focus();
      expect(accept(keydown("Space"))).toBeNull();
      expect(accept(keydown("Ctrl+s"))).toBe("shuffle");
    }
    (document.activeElement as HTMLElement).blur();
    expect(accept(keydown("Space"))).toBe("toggle");
  });

  it("ignores held-down Space, text composition and handled events", () => {
    expect(accept(keydown("Space", { repeat: true }))).toBeNull();
    expect(accept(keydown("Ctrl+ArrowRight", { repeat: true }))).toBe("next");
    expect(accept(keydown("Space", { isComposing: true }))).toBeNull();
    const handled = keydown("Space");
    handled.preventDefault();
    expect(accept(handled)).toBeNull();
  });

  it("takes Escape only while something is fullscreen", () => {
    expect(accept(keydown("Escape"))).toBeNull();
    expect(accept(keydown("Escape"), true)).toBe("escape");
  });
});

