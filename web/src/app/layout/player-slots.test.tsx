import { act, fireEvent, screen, within } from "@testing-library/react";
import type { ReactNode } from "react";
import { beforeEach, describe, expect, it } from "vitest";
import { useUIStore } from "../../components/ui-store";
import { applyLibrarySnapshot, emptyLibraryData } from "../../features/library";
import { AudioEngineContext, NowPlayingPanel, PlayerSlotsProvider, playerStore, type AudioEngineValue } from "../../features/player";
import { artistDetailQuery } from "../../features/player/fullscreen/ArtistSide";
import { QueueScreen } from "../../features/player/QueueScreen";
import { initialPlayerFields } from "../../features/player/store";
import { track } from "../../features/player/testing";
import { createTestQueryClient, renderWithProviders } from "../../test/render";
import { PLAYER_SLOTS } from "./player-slots";

const engine: AudioEngineValue = {
  getEngine: () => {
    throw new Error("not used");
  },
  requestPlay: async () => {},
  ensureContext: async () => {},
};

function renderInFrame(ui: ReactNode) {
  const queryClient = createTestQueryClient();
  queryClient.setQueryData(artistDetailQuery("quorvane:artist:a").queryKey, {
    id: "quorvane:artist:a",
    name: "Artist",
    imageUrl: null,
    monthlyListeners: 12,
  } as never);
  return renderWithProviders(
    <AudioEngineContext.Provider value={engine}>
      <PlayerSlotsProvider slots={PLAYER_SLOTS}>{ui}</PlayerSlotsProvider>
    </AudioEngineContext.Provider>,
    { queryClient },
  );
}

function playThree() {
  const tracks = [track("1"), track("2"), track("3")];
  act(() => playerStore.getState().playTrack(tracks[0]!, { contextTracks: tracks }));
}

beforeEach(() => {
  playerStore.setState(initialPlayerFields());
  useUIStore.setState({ queuePanelOpen: false, nowPlayingPanelOpen: false });
});

describe("the player's places in the frame", () => {
  it("draws the queue screen's rows as track rows: what plays pauses and resumes, an upcoming row plays by its position", async () => {
    playThree();
    const { user } = renderInFrame(<QueueScreen />);
    const now = screen.getByRole("heading", { name: "Now playing" }).parentElement as HTMLElement;
    await user.click(within(now).getByRole("button", { name: "Pause Song 1" }));
    expect(playerStore.getState()).toMatchObject({ isPlaying: false, queueIndex: 0 });
    await user.click(within(now).getByRole("button", { name: "Play Song 1" }));
    expect(playerStore.getState()).toMatchObject({ isPlaying: true, queueIndex: 0 });
    const next = within(screen.getByRole("list", { name: "Next in queue" }));
    await user.click(next.getByRole("button", { name: "Play Song 3" }));
    expect(playerStore.getState()).toMatchObject({ queueIndex: 2 });
    expect(playerStore.getState().nowPlaying?.title).toBe("Song 3");
  });

  it("an upcoming copy of the playing song is not the playing row: its button plays that copy, not pause", async () => {
    playThree();
    act(() => playerStore.getState().addToQueue(track("1")));
    const { user } = renderInFrame(<QueueScreen />);
    const next = within(screen.getByRole("list", { name: "Next in queue" }));
    expect(next.queryByRole("button", { name: "Pause Song 1" })).toBeNull();
    await user.click(next.getByRole("button", { name: "Play Song 1" }));
    expect(playerStore.getState()).toMatchObject({ queueIndex: 1, isPlaying: true });
    expect(playerStore.getState().queue[1]?.source).toBe("user");
  });

  it("gives queue rows the track menu of rows", async () => {
    playThree();
    renderInFrame(<QueueScreen />);
    const row = within(screen.getByRole("list", { name: "Next in queue" })).getAllByRole("row")[0]!;
    fireEvent.contextMenu(row);
    const menu = await screen.findByRole("menu");
    expect(within(menu).getByRole("menuitem", { name: "Play now" })).toBeTruthy();
    expect(within(menu).getByRole("menuitem", { name: "Add to queue" })).toBeTruthy();
  });

  it("shows the artist's follow button in the Now Playing View", () => {
    useUIStore.setState({ nowPlayingPanelOpen: true });
    playThree();
    renderInFrame(<NowPlayingPanel />);
    const about = screen.getByRole("heading", { name: "About the artist" }).parentElement as HTMLElement;
    expect(within(about).getByRole("button", { name: /^Follow/ })).toBeTruthy();
  });

  it("offers the library's playlists under \"Add to playlist\" in the Now Playing View's menu", async () => {
    useUIStore.setState({ nowPlayingPanelOpen: true });
    applyLibrarySnapshot({ ...emptyLibraryData(), playlists: [{ id: "p1", name: "Road" }] as never });
    playThree();
    const { user } = renderInFrame(<NowPlayingPanel />);
    await user.click(screen.getAllByRole("button", { name: /More options/ })[0]!);
    await user.click(await screen.findByRole("menuitem", { name: "Add to playlist" }));
    const names = screen.getAllByRole("menuitem").map((item) => item.textContent);
    expect(names).toEqual(expect.arrayContaining(["+ New playlist", "Road"]));
  });
});
