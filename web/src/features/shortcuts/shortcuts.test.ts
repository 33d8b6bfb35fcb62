// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { acceptShortcut, shortcutForKey, type KeyPress } from "./keys";
import { HELP_ROWS } from "./help";
import { runShortcut, type ShortcutEnvironment, type ShortcutPlayer } from "./run";

function press(spec: string, code?: string): KeyPress {
  const parts = spec.split("+");
  const key = parts.pop() === "" ? "+" : spec.slice(spec.lastIndexOf("+") + 1);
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
  ])("%s -> %s", (spec, action) => {
    expect(shortcutForKey(press(spec))).toBe(action);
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

  function keydown(spec: string, init: KeyboardEventInit = {}): KeyboardEvent {
    const p = press(spec);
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

describe("runShortcut", () => {
  afterEach(() => {
    document.body.innerHTML = "";
  });

  function fakePlayer(state: Partial<{ track: string | null; position: number; duration: number; volume: number; muted: boolean }> = {}) {
    const s = { track: "t1", position: 0, duration: 0, volume: 0.5, muted: false, ...state };
    const player: ShortcutPlayer = {
      currentTrackId: () => s.track,
      positionMs: () => s.position,
      durationMs: () => s.duration,
      volume: () => s.volume,
      isMuted: () => s.muted,
      togglePlayback: vi.fn(),
      next: vi.fn(),
      previous: vi.fn(),
      seek: vi.fn(),
      setVolume: vi.fn(),
      toggleMute: vi.fn(),
      toggleShuffle: vi.fn(),
      cycleRepeatMode: vi.fn(),
      toggleFullScreen: vi.fn(),
    };
    return player;
  }

  function environment(overrides: Partial<ShortcutEnvironment> = {}): ShortcutEnvironment {
    return {
      player: null,
      likes: null,
      setLibraryFilter: vi.fn(),
      document,
      history: { back: vi.fn(), forward: vi.fn() },
      toast: vi.fn(),
      toggleQueuePanel: vi.fn(),
      toggleNowPlayingPanel: vi.fn(),
      toggleSidebarCollapsed: vi.fn(),
      openHelp: vi.fn(),
      toggleMiniPlayer: vi.fn(),
      toggleFullscreen: vi.fn(),
      escapeFullscreen: vi.fn(),
      stepWindowSize: vi.fn(),
      ...overrides,
    };
  }

  it.each([
    [0.95, false, "volumeUp", 1.1],
    [0.6, true, "volumeUp", 0.1],
    [0.6, true, "volumeDown", -0.1],
    [0.3, false, "volumeDown", 0.2],
    [0.7, false, "volumeUp", 0.8],
  ] as const)("volume %s (muted %s) %s asks for %s", (volume, muted, action, expected) => {
    const player = fakePlayer({ volume, muted });
    runShortcut(action, vi.fn(), environment({ player }));
    expect(player.setVolume).toHaveBeenCalledWith(expected);
  });

  it.each([
    [10_000, 200_000, "seekForward", 15_000],
    [3_000, 200_000, "seekBack", 0],
    [198_000, 200_000, "seekForward", 200_000],
    [1_000.4, 200_000, "seekForward", 6_000],
  ] as const)("seek from %s of %s (%s) goes to %s", (position, duration, action, expected) => {
    const player = fakePlayer({ position, duration });
    runShortcut(action, vi.fn(), environment({ player }));
    expect(player.seek).toHaveBeenCalledWith(expected);
  });

  it("does not seek without a duration, nor toggle without a track", () => {
    const player = fakePlayer({ track: null, position: 5_000, duration: 0 });
    const env = environment({ player });
    runShortcut("seekForward", vi.fn(), env);
    runShortcut("toggle", vi.fn(), env);
    runShortcut("nowPlaying", vi.fn(), env);
    expect(player.seek).not.toHaveBeenCalled();
    expect(player.togglePlayback).not.toHaveBeenCalled();
    expect(player.toggleFullScreen).not.toHaveBeenCalled();
  });

  it("does nothing for playback while no player is connected", () => {
    const env = environment();
    expect(() => runShortcut("toggle", vi.fn(), env)).not.toThrow();
    expect(() => runShortcut("volumeUp", vi.fn(), env)).not.toThrow();
  });

  it.each([
    ["home", "/home"],
    ["preferences", "/account"],
    ["liked", "/liked"],
    ["madeForYou", "/discover"],
  ] as const)("%s goes to %s", (action, path) => {
    const navigate = vi.fn();
    runShortcut(action, navigate, environment());
    expect(navigate).toHaveBeenCalledWith(path);
  });

  it.each([
    ["library", "all"],
    ["playlists", "playlists"],
    ["artists", "artists"],
    ["albums", "albums"],
  ] as const)("%s sets the library filter %s and opens the library", (action, filter) => {
    const navigate = vi.fn();
    const env = environment();
    runShortcut(action, navigate, env);
    expect(env.setLibraryFilter).toHaveBeenCalledWith(filter);
    expect(navigate).toHaveBeenCalledWith("/library");
  });

  it("focuses the search box, or goes to /search without one", () => {
    const navigate = vi.fn();
    runShortcut("search", navigate, environment());
    expect(navigate).toHaveBeenCalledWith("/search");
    document.body.innerHTML = '<input type="search" value="abc">';
    runShortcut("search", navigate, environment());
    expect(document.activeElement).toBe(document.querySelector("input"));
    expect(navigate).toHaveBeenCalledTimes(1);
  });

  it("focuses the playlist filter before any 'Search in' field", () => {
    document.body.innerHTML =
      '<input id="a" aria-label="Search in Your Library"><input id="b" placeholder="Find in playlist"><input id="c">';
    runShortcut("filter", vi.fn(), environment());
    expect(document.activeElement?.id).toBe("b");
    document.body.innerHTML = '<input id="c"><label for="d">FIND IN list</label><input id="d">';
    runShortcut("filter", vi.fn(), environment());
    expect(document.activeElement?.id).toBe("d");
  });

  it("flips the like at once, keeps the answer and toasts; rolls back on failure", async () => {
    const liked = new Map<string, boolean>([["t1", false]]);
    const marks: boolean[] = [];
    const likes = {
      isLiked: (id: string) => liked.get(id) ?? false,
      setLiked: (id: string, value: boolean) => {
        liked.set(id, value);
        marks.push(value);
      },
      toggleLikedTrack: vi.fn(async () => ({ ok: true as const, liked: true })),
    };
    const env = environment({ player: fakePlayer(), likes });
    runShortcut("like", vi.fn(), env);
    expect(marks).toEqual([true]);
    await vi.waitFor(() => expect(env.toast).toHaveBeenCalledWith("Added to Liked Songs"));
    likes.toggleLikedTrack.mockResolvedValueOnce({ ok: false } as never);
    runShortcut("like", vi.fn(), env);
    await vi.waitFor(() => expect(env.toast).toHaveBeenCalledWith("Could not update Liked Songs.", "error"));
    expect(marks).toEqual([true, true, false, true]);
    expect(liked.get("t1")).toBe(true);
  });

  it("ignores failing window calls", () => {
    const env = environment({
      stepWindowSize: () => Promise.reject(new Error("no window")),
      toggleFullscreen: () => {
        throw new Error("no window");
      },
    });
    expect(() => runShortcut("windowBigger", vi.fn(), env)).not.toThrow();
    expect(() => runShortcut("fullscreen", vi.fn(), env)).not.toThrow();
  });
});
