// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import { screen } from "@testing-library/react";
import { renderWithProviders } from "../../test/render";
import { SearchBox } from "../search";
import { runShortcut, type ShortcutEnvironment, type ShortcutPlayer } from "./run";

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

  it("focuses and selects the title bar's search box, or goes to /search without one", async () => {
    const navigate = vi.fn();
    runShortcut("search", navigate, environment());
    expect(navigate).toHaveBeenCalledWith("/search");
    const { user, unmount } = renderWithProviders(<SearchBox />);
    const box = screen.getByRole("combobox", { name: "Search" }) as HTMLInputElement;
    await user.type(box, "abc");
    box.blur();
    runShortcut("search", navigate, environment());
    expect(document.activeElement).toBe(box);
    expect([box.selectionStart, box.selectionEnd]).toEqual([0, 3]);
    expect(navigate).toHaveBeenCalledTimes(1);
    unmount();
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

  it.each([
    ["a like", { ok: true as const, liked: true }, ["Added to Liked Songs"]],
    ["an unlike", { ok: true as const, liked: false }, ["Removed from Liked Songs"]],
    ["a refused like", { ok: false as const }, ["Could not update Liked Songs.", "error"]],
    ["a like that throws", new Error("boom"), ["Could not update Liked Songs.", "error"]],
  ])("toggles the playing track's like and toasts the outcome: %s", async (_, answer, toast) => {
    const likes = {
      toggleLike: vi.fn(async () => {
        if (answer instanceof Error) throw answer;
        return answer;
      }),
    };
    const env = environment({ player: fakePlayer(), likes });
    runShortcut("like", vi.fn(), env);
    await vi.waitFor(() => expect(env.toast).toHaveBeenCalledWith(...toast));
    expect(likes.toggleLike).toHaveBeenCalledTimes(1);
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
