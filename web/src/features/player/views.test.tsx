import { act, fireEvent, screen, within } from "@testing-library/react";
import { useSyncExternalStore, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { failure, type Result } from "../../api/client";
import * as api from "../../api/endpoints";
import { useUIStore } from "../../components/ui-store";
import { renderWithProviders } from "../../test/render";
import { AudioEngineContext, type AudioEngineValue } from "./audioEngineContext";
import type { JamBinding } from "./jam";
import { FullScreenPlayer } from "./fullscreen/FullScreenPlayer";
import { connectPlayerLibrary } from "./libraryLinks";
import { MiniPlayerView } from "./mini/MiniPlayerView";
import { NowPlayingPanel } from "./NowPlayingPanel";
import { PlayerBar } from "./PlayerBar";
import { playerStore } from "./playerStore";
import { QueuePanel } from "./QueuePanel";
import { QueueScreen } from "./QueueScreen";
import { PlayerSlotsProvider, type QueueTrackRowProps } from "./slots";
import { initialPlayerFields } from "./store";
import { track } from "./testing";

// The full-screen player's side panels read through these; each answers as the real request unless a test says otherwise.
vi.mock("../../api/endpoints", async (importOriginal) => {
  const original = await importOriginal<typeof import("../../api/endpoints")>();
  return {
    ...original,
    fetchArtistDetail: vi.fn(original.fetchArtistDetail),
    fetchRecommendations: vi.fn(original.fetchRecommendations),
    fetchLyricLines: vi.fn(original.fetchLyricLines),
  };
});
const mockedApi = vi.mocked(api);

const calls: string[] = [];
const engine: AudioEngineValue = {
  getEngine: () => {
    throw new Error("not used");
  },
  requestPlay: async () => {},
  ensureContext: async () => {
    calls.push("ensureContext");
  },
};

function renderInPlayer(ui: ReactNode) {
  return renderWithProviders(<AudioEngineContext.Provider value={engine}>{ui}</AudioEngineContext.Provider>);
}

function load(count = 3) {
  const tracks = Array.from({ length: count }, (_, i) => track(String(i + 1), 200_000));
  act(() => playerStore.getState().playTrack(tracks[0]!, { contextTracks: tracks }));
  act(() => playerStore.getState().reportStatus("playing"));
  return tracks;
}

const readOnly: JamBinding = {
  sessionId: "s",
  role: "guest",
  playbackMode: "local",
  canControlPlayback: false,
  canAddToQueue: false,
  trackId: null,
  queue: [],
  queueIndex: 0,
  currentQueueItemId: null,
  shuffle: "off",
  repeatMode: "off",
  sessionSignature: "",
  isPlaying: true,
  positionMsAtAnchor: 0,
  anchorServerTimeMs: 0,
  sequence: 0,
  connected: true,
};

const TRANSPORT = ["Enable shuffle", "Previous track", "Play", "Pause", "Next track", "Enable repeat"];

function transport() {
  return screen
    .getAllByRole("button")
    .filter((b) => TRANSPORT.includes(b.getAttribute("aria-label") ?? ""));
}

beforeEach(() => {
  calls.length = 0;
  playerStore.setState(initialPlayerFields());
  useUIStore.setState({ queuePanelOpen: false, nowPlayingPanelOpen: false });
});
afterEach(() => vi.useRealTimers());

describe("the now-playing bar", () => {
  it("with nothing loaded says so and disables every control that needs a track", () => {
    renderInPlayer(<PlayerBar />);
    const bar = screen.getByRole("region", { name: "Playback controls" });
    expect(within(bar).getByText("Nothing playing")).toBeTruthy();
    expect(within(bar).getByText("Pick a track to start")).toBeTruthy();
    expect(transport()).toHaveLength(5);
    for (const button of transport()) expect(button).toHaveProperty("disabled", true);
    expect(screen.getByRole("slider", { name: "Seek" })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Save to your library" })).toHaveProperty("disabled", true);
  });

  it.each([
    ["a track and no Jam", null, false],
    ["a read-only Jam binding", readOnly, true],
  ])("with %s the transport and the seek bar are %s disabled", (_name, jam, disabled) => {
    load();
    act(() => playerStore.setState({ jam }));
    renderInPlayer(<PlayerBar />);
    for (const button of transport()) expect(button).toHaveProperty("disabled", disabled);
    expect(screen.getByRole("slider", { name: "Seek" })).toHaveProperty("disabled", disabled);
    expect(screen.getByRole("link", { name: "Song 1" }).getAttribute("href")).toBe("/track/1");
    expect(screen.getByRole("link", { name: "Artist" }).getAttribute("href")).toBe("/artist/a");
  });

  it("names the shuffle and repeat buttons by the mode they lead to", async () => {
    load();
    const { user } = renderInPlayer(<PlayerBar />);
    const seen: string[] = [];
    for (let i = 0; i < 3; i++) {
      const button = screen.getByRole("button", { name: /shuffle/ });
      seen.push(`${button.getAttribute("aria-label")}:${button.getAttribute("aria-pressed")}`);
      await user.click(button);
    }
    for (let i = 0; i < 3; i++) {
      const button = screen.getByRole("button", { name: /repeat/ });
      seen.push(`${button.getAttribute("aria-label")}:${button.getAttribute("aria-pressed")}`);
      await user.click(button);
    }
    expect(seen).toEqual([
      "Enable shuffle:false",
      "Enable smart shuffle:true",
      "Disable shuffle:true",
      "Enable repeat:false",
      "Enable repeat one:true",
      "Disable repeat:true",
    ]);
  });

  it("builds the audio context before resuming", async () => {
    load();
    act(() => playerStore.getState().pause());
    const togglePlayback = playerStore.getState().togglePlayback;
    playerStore.setState({
      togglePlayback: () => {
        calls.push("togglePlayback");
        togglePlayback();
      },
    });
    const { user } = renderInPlayer(<PlayerBar />);
    await user.click(screen.getByRole("button", { name: "Play" }));
    expect(calls).toEqual(["ensureContext", "togglePlayback"]);
    expect(screen.getByRole("button", { name: "Pause" })).toBeTruthy();
  });

  it("shows a rate limit with its wait, and Dismiss clears it", async () => {
    load();
    act(() =>
      playerStore.setState({
        status: "error",
        error: {
          code: "rate_limited",
          message: "Too many requests. Playback will resume shortly.",
          trackId: null,
          retryable: true,
          retryAfterSeconds: 30,
          occurredAtMs: 0,
        },
      }),
    );
    const { user } = renderInPlayer(<PlayerBar />);
    const notice = screen.getByRole("status");
    expect(notice.textContent).toContain("Too many requests. Playback will resume shortly.");
    expect(notice.textContent).toContain("30s");
    await user.click(within(notice).getByRole("button", { name: "Dismiss" }));
    expect(playerStore.getState()).toMatchObject({ error: null, status: "ready" });
    expect(screen.queryByRole("status")).toBeNull();
  });

  it("moves the bar and its time together in whole seconds", () => {
    load();
    renderInPlayer(<PlayerBar />);
    const slider = screen.getByRole("slider", { name: "Seek" });
    for (const [progress, value, elapsed] of [
      [83_700, "83000", "1:23"],
      [83_999, "83000", "1:23"],
      [84_000, "84000", "1:24"],
    ] as const) {
      act(() => playerStore.getState().reportProgress(progress));
      expect([(slider as HTMLInputElement).value, screen.getByTestId("elapsed").textContent]).toEqual([value, elapsed]);
    }
  });

  it("holds the bar's time while the full-screen player lies over it, and is current once it is closed", () => {
    load();
    renderInPlayer(<PlayerBar />);
    act(() => playerStore.getState().reportProgress(10_000));
    act(() => playerStore.setState({ isFullScreen: true }));
    act(() => playerStore.getState().reportProgress(42_000));
    expect(screen.getByTestId("elapsed").textContent).toBe("0:10");
    act(() => playerStore.setState({ isFullScreen: false }));
    expect(screen.getByTestId("elapsed").textContent).toBe("0:42");
    expect((screen.getByRole("slider", { name: "Seek" }) as HTMLInputElement).value).toBe("42000");
  });

  it("scrubs locally and seeks once on release", () => {
    load();
    renderInPlayer(<PlayerBar />);
    const seek = vi.fn(playerStore.getState().seek);
    playerStore.setState({ seek });
    const slider = screen.getByRole("slider", { name: "Seek" });
    fireEvent.pointerDown(slider, { button: 0, pointerId: 1 });
    fireEvent.change(slider, { target: { value: "60000" } });
    fireEvent.change(slider, { target: { value: "83000" } });
    // The element's progress does not pull the thumb back while dragging.
    act(() => playerStore.getState().reportProgress(5_000));
    expect(screen.getByTestId("elapsed").textContent).toBe("1:23");
    expect(slider.getAttribute("aria-valuetext")).toBe("1:23");
    fireEvent.pointerUp(slider, { pointerId: 1 });
    fireEvent.blur(slider);
    expect(seek.mock.calls).toEqual([[83_000]]);
    expect(playerStore.getState()).toMatchObject({ progress: 83_000, pendingSeekMs: 83_000, isScrubbing: false });
  });

  it("opens the full-screen player from the bar's own blank space, not from a panel of its controls shown above the page", () => {
    // A control's pop-over panel lives outside the bar in the page, as the device picker's does.
    function PickerWithPanel() {
      return createPortal(<div role="dialog" aria-label="Panel">Connect to a device</div>, document.body);
    }
    renderWithProviders(
      <AudioEngineContext.Provider value={engine}>
        <PlayerSlotsProvider slots={{ DevicePicker: PickerWithPanel }}>
          <PlayerBar />
        </PlayerSlotsProvider>
      </AudioEngineContext.Provider>,
    );
    const own = playerStore.getState().toggleFullScreen;
    const toggle = vi.fn();
    playerStore.setState({ toggleFullScreen: toggle });
    try {
      fireEvent.click(screen.getByText("Connect to a device"));
      expect(toggle).not.toHaveBeenCalled();
      fireEvent.click(screen.getByText("Nothing playing"));
      expect(toggle).toHaveBeenCalledTimes(1);
    } finally {
      playerStore.setState({ toggleFullScreen: own });
    }
  });

  it("counts every queue item in the Queue toggle, and keeps one side panel open at a time", async () => {
    load(12);
    const { user } = renderInPlayer(
      <>
        <QueuePanel />
        <NowPlayingPanel />
        <PlayerBar />
      </>,
    );
    act(() => playerStore.getState().next());
    const queueToggle = screen.getByRole("button", { name: "Queue" });
    expect(queueToggle.textContent).toBe("12 queued");
    await user.click(queueToggle);
    expect(screen.getByRole("complementary", { name: "Queue" })).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Now Playing View" }));
    expect(useUIStore.getState()).toMatchObject({ queuePanelOpen: false, nowPlayingPanelOpen: true });
    await user.click(queueToggle);
    expect(useUIStore.getState()).toMatchObject({ queuePanelOpen: true, nowPlayingPanelOpen: false });
  });
});

describe("the side panels from the keyboard", () => {
  it.each([
    ["Queue", "Close queue"],
    ["Now Playing View", "Close Now Playing View"],
  ])("the %s toggle opens its panel, and the panel's close button gives the focus back to it", async (toggleName, closeName) => {
    load();
    const { user } = renderInPlayer(
      <>
        <QueuePanel />
        <NowPlayingPanel />
        <PlayerBar />
      </>,
    );
    const toggle = screen.getByRole("button", { name: new RegExp(`^${toggleName}$`) });
    toggle.focus();
    await user.keyboard("{Enter}");
    const close = screen.getByRole("button", { name: closeName });
    close.focus();
    await user.keyboard("{Enter}");
    expect(useUIStore.getState()).toMatchObject({ queuePanelOpen: false, nowPlayingPanelOpen: false });
    expect(document.activeElement).toBe(toggle);
  });
});

describe("the queue panel", () => {
  it("is empty with nothing loaded or upcoming", () => {
    useUIStore.setState({ queuePanelOpen: true });
    renderInPlayer(<QueuePanel />);
    expect(screen.getByText("Your queue is empty")).toBeTruthy();
    expect(screen.getByText("Play a song to get started")).toBeTruthy();
    expect(screen.queryByRole("button", { name: "Clear queue" })).toBeNull();
  });

  // A row's buttons sit inside the row that a key picks up to move it: Enter and Space press them all the same.
  it.each([
    ["a click", null],
    ["Enter", "{Enter}"],
    ["Space", " "],
  ])("removes an upcoming row without touching what plays, and plays a row by its queue position (by %s)", async (_, key) => {
    load(4);
    useUIStore.setState({ queuePanelOpen: true });
    const { user } = renderInPlayer(<QueuePanel />);
    const press = async (name: string) => {
      const button = screen.getByRole("button", { name });
      if (key === null) return user.click(button);
      button.focus();
      return user.keyboard(key);
    };
    const upcoming = () =>
      within(screen.getByRole("list", { name: "Next in queue" }))
        .getAllByRole("button", { name: /^Play / })
        .map((b) => b.getAttribute("aria-label"));
    expect(upcoming()).toEqual(["Play Song 2", "Play Song 3", "Play Song 4"]);
    const nonce = playerStore.getState().loadNonce;
    await press("Remove Song 2 from queue");
    expect(upcoming()).toEqual(["Play Song 3", "Play Song 4"]);
    expect(playerStore.getState()).toMatchObject({ loadNonce: nonce, isPlaying: true });
    expect(playerStore.getState().nowPlaying?.title).toBe("Song 1");
    await press("Play Song 4");
    expect(playerStore.getState().nowPlaying?.title).toBe("Song 4");
  });

  it("a row picks itself up with Space, as its keyboard way to be moved", async () => {
    load(4);
    useUIStore.setState({ queuePanelOpen: true });
    const { user } = renderInPlayer(<QueuePanel />);
    const row = screen.getByRole("button", { name: "Remove Song 3 from queue" }).closest("li")!;
    row.focus();
    await user.keyboard(" ");
    expect(row.getAttribute("aria-pressed")).toBe("true");
    await user.keyboard("{Escape}");
    expect(row.getAttribute("aria-pressed")).not.toBe("true");
  });

  it("in the full-screen player, Escape that puts a picked-up row back leaves the panel and the view open", async () => {
    load(4);
    act(() => playerStore.setState({ isFullScreen: true }));
    useUIStore.setState({ queuePanelOpen: true });
    const { user } = renderInPlayer(<FullScreenPlayer />);
    const row = within(screen.getByRole("list", { name: "Next in queue" }))
      .getByRole("button", { name: "Remove Song 3 from queue" })
      .closest("li")!;
    act(() => row.focus());
    await user.keyboard(" ");
    expect(row.getAttribute("aria-pressed")).toBe("true");
    await user.keyboard("{Escape}");
    expect(row.getAttribute("aria-pressed")).not.toBe("true");
    expect(useUIStore.getState().queuePanelOpen).toBe(true);
    expect(playerStore.getState().isFullScreen).toBe(true);
    // The next Escape closes the panel, as ever.
    await user.keyboard("{Escape}");
    expect(useUIStore.getState().queuePanelOpen).toBe(false);
    expect(playerStore.getState().isFullScreen).toBe(true);
  });

  it("closes when the full-screen player closes", () => {
    load();
    act(() => playerStore.setState({ isFullScreen: true }));
    useUIStore.setState({ queuePanelOpen: true });
    renderInPlayer(<QueuePanel />);
    act(() => playerStore.setState({ isFullScreen: false }));
    expect(useUIStore.getState().queuePanelOpen).toBe(false);
  });
});

describe("controls that go as they are pressed from the keyboard", () => {
  // The queue screen's rows as the frame gives them: a row that plays by its own button or Enter.
  const rowSlots = {
    TrackRow: ({ track: shown, onPlay }: QueueTrackRowProps) => (
      <div role="row" tabIndex={0} aria-label={shown.title}>
        <button type="button" onClick={onPlay}>{`Play ${shown.title}`}</button>
      </div>
    ),
  };
  const panel = () => {
    useUIStore.setState({ queuePanelOpen: true });
    return <QueuePanel />;
  };
  const queueScreen = () => (
    <PlayerSlotsProvider slots={rowSlots}>
      <QueueScreen />
    </PlayerSlotsProvider>
  );
  const bar = () => {
    const error = { code: "network", message: "Network error", trackId: null, retryable: true, retryAfterSeconds: null, occurredAtMs: 0 } as const;
    act(() => playerStore.setState({ error }));
    return <PlayerBar />;
  };
  const focused = () =>
    document.activeElement?.getAttribute("aria-label") ?? `${document.activeElement?.tagName}:${document.activeElement?.textContent}`;

  it.each([
    ["the panel's remove button", 4, panel, "Remove Song 2 from queue", "Remove Song 3 from queue"],
    ["the panel's remove button of the last row", 4, panel, "Remove Song 4 from queue", "Remove Song 3 from queue"],
    ["the panel's remove button of the only row", 2, panel, "Remove Song 2 from queue", "H2:Queue"],
    ["the panel's play button", 4, panel, "Play Song 2", "Play Song 3"],
    ["the panel's play button of the last row", 4, panel, "Play Song 4", "H2:Queue"],
    ["the screen's row play", 4, queueScreen, "Play Song 2", "Song 3"],
    ["the screen's Clear queue", 4, queueScreen, "Clear queue", "H1:Queue"],
    ["the player error's Dismiss", 2, bar, "Dismiss", "Pause"],
  ])("%s hands the focus on", async (_name, count, ui, press, expected) => {
    load(count);
    const { user } = renderInPlayer(ui());
    act(() => screen.getByRole("button", { name: press }).focus());
    await user.keyboard("{Enter}");
    expect(focused()).toBe(expected);
  });
});

describe("the queue screen and the Now Playing View", () => {
  it("the queue screen shows the empty state, then the queue", () => {
    renderInPlayer(<QueueScreen />);
    expect(screen.getByText("Your queue is empty")).toBeTruthy();
    load(2);
    expect(screen.getByRole("heading", { name: "Queue", level: 1 })).toBeTruthy();
    expect(screen.getByRole("button", { name: "Clear queue" })).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Next in queue" })).toBeTruthy();
  });

  it("the Now Playing View names the context and offers the next item", async () => {
    useUIStore.setState({ nowPlayingPanelOpen: true });
    const { user } = renderInPlayer(<NowPlayingPanel />);
    expect(screen.getByText("Nothing is playing")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Now Playing View" })).toBeTruthy();
    const tracks = [track("1"), track("2")];
    act(() =>
      playerStore.getState().playTrack(tracks[0]!, {
        contextTracks: tracks,
        context: { type: "album", id: "al", label: "Blue Hours" },
      }),
    );
    expect(screen.getByText("Playing from album")).toBeTruthy();
    expect(screen.getByRole("heading", { name: "Blue Hours" })).toBeTruthy();
    await user.click(screen.getByRole("button", { name: "Open Queue" }));
    expect(useUIStore.getState()).toMatchObject({ queuePanelOpen: true, nowPlayingPanelOpen: false });
  });
});

describe("menus of the playing track", () => {
  const nowPlayingView = () => {
    useUIStore.setState({ nowPlayingPanelOpen: true });
    return <NowPlayingPanel />;
  };
  const fullScreen = () => {
    act(() => playerStore.setState({ isFullScreen: true }));
    return <FullScreenPlayer />;
  };

  // Its entries act on the track the menu was opened for; left open, they would add or link that one.
  it.each([
    ["the Now Playing View's More options", nowPlayingView, "More options"],
    ["the Now Playing View's track menu", nowPlayingView, "More options for this track"],
    ["the full-screen player's More options", fullScreen, "More options"],
  ])("%s closes when the next track plays, and gives the focus back", async (_name, ui, opener) => {
    load(3);
    const { user } = renderInPlayer(ui());
    const button = screen.getByRole("button", { name: opener });
    act(() => button.focus());
    await user.keyboard("{Enter}");
    expect(await screen.findByRole("menuitem", { name: "Add to queue" })).toBeTruthy();
    act(() => playerStore.getState().next());
    await vi.waitFor(() => expect(screen.queryByRole("menu")).toBeNull());
    await vi.waitFor(() => expect(document.activeElement).toBe(screen.getByRole("button", { name: opener })));
  });
});

describe("the mini player's like", () => {
  // Liked states kept here: a like runs until the test answers it, and then takes or not;
  // a song whose state is not known takes no like.
  function fakeLikes(unknown = new Set<string>()) {
    const liked = new Map<string, boolean>();
    const running = new Set<string>();
    const listeners = new Set<() => void>();
    let version = 0;
    const changed = () => {
      version += 1;
      for (const listener of listeners) listener();
    };
    const subscribe = (listener: () => void) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    };
    return {
      useTrackLike(id: string | null | undefined) {
        useSyncExternalStore(subscribe, () => version);
        const key = id ?? "";
        return {
          liked: liked.get(key) ?? false,
          busy: running.has(key),
          toggle: () => {
            if (unknown.has(key)) return false;
            running.add(key);
            changed();
            return true;
          },
        };
      },
      answer(id: string, took: boolean) {
        running.delete(id);
        if (took) liked.set(id, !(liked.get(id) ?? false));
        changed();
      },
    };
  }

  it.each([
    ["a like that took", true, null],
    ["a like that failed", false, "Could not update Liked Songs."],
  ])("answered after the next song started, reports %s by its own song", async (_name, took, toast) => {
    const likes = fakeLikes();
    const disconnect = connectPlayerLibrary(likes);
    try {
      useUIStore.setState({ toast: null });
      load(2);
      const { user } = renderInPlayer(<MiniPlayerView />);
      await user.click(screen.getByRole("button", { name: "Add to Liked Songs" }));
      act(() => playerStore.getState().next());
      act(() => likes.answer("quorvane:track:1", took));
      expect(useUIStore.getState().toast?.message ?? null).toBe(toast);
    } finally {
      disconnect();
    }
  });

  it("reports nothing for a press the like ignores (the song's state not known yet)", async () => {
    const likes = fakeLikes(new Set(["quorvane:track:1"]));
    const disconnect = connectPlayerLibrary(likes);
    try {
      useUIStore.setState({ toast: null });
      load(1);
      const { user } = renderInPlayer(<MiniPlayerView />);
      await user.click(screen.getByRole("button", { name: "Add to Liked Songs" }));
      expect(useUIStore.getState().toast).toBeNull();
    } finally {
      disconnect();
    }
  });
});

describe("Copy link to song in the player's menus", () => {
  afterEach(() => {
    Reflect.deleteProperty(navigator, "clipboard");
    Reflect.deleteProperty(document, "execCommand");
  });

  it("copies through the page's copy command when the clipboard refuses, as every other song menu does", async () => {
    useUIStore.setState({ toast: null, nowPlayingPanelOpen: true });
    load(1);
    const { user } = renderInPlayer(<NowPlayingPanel />);
    // After the test's user, which brings a clipboard of its own.
    Object.defineProperty(navigator, "clipboard", { configurable: true, value: { writeText: () => Promise.reject(new Error("denied")) } });
    const copy = vi.fn(() => true);
    Object.defineProperty(document, "execCommand", { configurable: true, value: copy });
    await user.click(screen.getByRole("button", { name: "More options" }));
    await user.click(await screen.findByRole("menuitem", { name: "Copy link to song" }));
    await vi.waitFor(() => expect(useUIStore.getState().toast?.message).toBe("Link copied to clipboard"));
    expect(copy).toHaveBeenCalledWith("copy");
  });
});

describe("the full-screen player's panels through a later read that fails", () => {
  afterEach(() => {
    mockedApi.fetchArtistDetail.mockReset();
    mockedApi.fetchRecommendations.mockReset();
    mockedApi.fetchLyricLines.mockReset();
  });

  const failing = (code: string, message: string, status: number | null): Result<never> => ({
    ok: false,
    failure: failure(code, message, status),
  });
  const serverFault = failing("http_error", "Request failed (503)", 503);
  const noAnswer = failing("network", "Connection lost. Check your network and try again.", null);
  const forbidden = failing("forbidden", "You cannot see this.", 403);
  const gone = failing("not_found", "Artist not found.", 404);

  const artist = { id: "quorvane:artist:a", name: "Shown Artist", imageUrl: null, monthlyListeners: 1234 };
  const similar = { seeds: ["1"], limit: 10, tracks: [track("9", 200_000, "Shown Similar")] };
  const lyrics = { ok: true as const, synced: false, lines: [{ timeMs: null, text: "Shown line" }] };

  // Each panel: how its later read answers, what shows its data, what shows in its place.
  const panels = {
    "the artist card": {
      answer: (result: Result<unknown>) => mockedApi.fetchArtistDetail.mockResolvedValue(result as never),
      shown: () => screen.queryByText("Shown Artist"),
      instead: "Artist details unavailable",
    },
    "the similar songs": {
      answer: (result: Result<unknown>) => mockedApi.fetchRecommendations.mockResolvedValue(result as never),
      shown: () => screen.queryByText("Shown Similar"),
      instead: "No similar songs found",
    },
    "the lyrics": {
      answer: (result: Result<unknown>) => mockedApi.fetchLyricLines.mockResolvedValue(result as never),
      shown: () => screen.queryByText("Shown line"),
      instead: "Lyrics unavailable",
    },
  } as const;

  it.each([
    ["the artist card", "a server fault", "kept", serverFault],
    ["the artist card", "no answer", "kept", noAnswer],
    ["the artist card", "the artist gone", "replaced", gone],
    ["the similar songs", "a server fault", "kept", serverFault],
    ["the similar songs", "no answer", "kept", noAnswer],
    ["the similar songs", "a refusal", "replaced", forbidden],
    ["the lyrics", "a server fault", "kept", serverFault],
    ["the lyrics", "no answer", "kept", noAnswer],
    ["the lyrics", "a refusal", "replaced", forbidden],
  ] as const)("%s, then %s: %s", async (name, _why, outcome, later) => {
    const panel = panels[name];
    mockedApi.fetchArtistDetail.mockResolvedValue({ ok: true, value: artist } as never);
    mockedApi.fetchRecommendations.mockResolvedValue({ ok: true, value: similar } as never);
    mockedApi.fetchLyricLines.mockResolvedValue({ ok: true, value: lyrics } as never);
    load(1);
    act(() => playerStore.setState({ isFullScreen: true }));
    const { queryClient, user } = renderInPlayer(<FullScreenPlayer />);
    if (name === "the lyrics") await user.click(screen.getByRole("button", { name: "Lyrics" }));
    await vi.waitFor(() => expect(panel.shown()).toBeTruthy());

    // A like (or any change) marks every shown query stale: the panels read again behind the user's back.
    panel.answer(later);
    await act(() => queryClient.invalidateQueries());
    await vi.waitFor(() => expect(queryClient.isFetching()).toBe(0));
    // The cache tells its views on a later turn: let that render land.
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    if (outcome === "kept") {
      expect(panel.shown()).toBeTruthy();
      expect(screen.queryByText(panel.instead)).toBeNull();
    } else {
      expect(panel.shown()).toBeNull();
      expect(screen.getByText(panel.instead)).toBeTruthy();
    }
  });
});
