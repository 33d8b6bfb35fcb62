// Every like button of the client, as the frame wires them to the library's liked state.

import { Suspense, type ReactElement } from "react";
import { act, screen } from "@testing-library/react";
import { afterAll, beforeEach, describe, expect, it, vi } from "vitest";
import type { Result } from "../api/client";
import type { Track } from "../api/contracts";
import * as api from "../api/endpoints";
import { useUIStore } from "../components/ui-store";
import { TrackActionBar, TrackRow } from "../features/collection";
import { useTrackLike } from "../features/library";
import { resetLikesForTests } from "../features/library/likes";
import {
  AudioEngineContext,
  connectPlayerLibrary,
  MiniPlayerView,
  NowPlayingPanel,
  PlayerBar,
  playerStore,
  type AudioEngineValue,
} from "../features/player";
import { initialPlayerFields } from "../features/player/store";
import { renderWithProviders } from "../test/render";

vi.mock("../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../api/endpoints")>()),
  fetchLikedMap: vi.fn(),
  toggleLike: vi.fn(),
}));
const mocked = vi.mocked(api);

const song: Track = {
  id: "quorvane:track:1",
  title: "Song 1",
  artists: [{ id: "quorvane:artist:a", name: "Artist" }],
  albumId: null,
  albumTitle: null,
  artworkUrl: null,
  durationMs: 200_000,
  isExplicit: false,
};

const engine: AudioEngineValue = {
  getEngine: () => {
    throw new Error("not used");
  },
  requestPlay: async () => {},
  ensureContext: async () => {},
};

const disconnect = connectPlayerLibrary({ useTrackLike });
afterAll(() => disconnect());

beforeEach(() => {
  vi.clearAllMocks();
  resetLikesForTests();
  playerStore.setState(initialPlayerFields());
  useUIStore.setState({ toast: null, queuePanelOpen: false, nowPlayingPanelOpen: false });
});

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

describe("every like button", () => {
  // [where, the view, its label while not liked, while liked]
  const buttons: [string, () => ReactElement, string, string][] = [
    ["a track row", () => <TrackRow index={0} track={song} variant="album" />, "Save to Liked Songs", "Remove from Liked Songs"],
    ["the song page", () => <TrackActionBar track={song} />, "Save to Liked Songs", "Remove from Liked Songs"],
    ["the now-playing bar", () => <PlayerBar />, "Save to your library", "Save to your library"],
    [
      "the Now Playing View",
      () => {
        useUIStore.setState({ nowPlayingPanelOpen: true });
        return <NowPlayingPanel />;
      },
      "Save to Liked Songs",
      "Remove from Liked Songs",
    ],
    ["the mini player", () => <MiniPlayerView />, "Add to Liked Songs", "Remove from Liked Songs"],
  ];

  it.each(buttons)(
    "in %s ignores a press while the song's liked state is looked up, keeping the focus, then toggles the known state",
    async (_where, view, unliked, liked) => {
      const lookup = deferred<Result<{ liked: Record<string, boolean> }>>();
      mocked.fetchLikedMap.mockReturnValueOnce(lookup.promise as never);
      mocked.toggleLike.mockResolvedValue({ ok: true, value: { isLiked: false } });
      act(() => playerStore.getState().playTrack(song, { contextTracks: [song] }));
      const { user } = renderWithProviders(
        <AudioEngineContext.Provider value={engine}>
          <Suspense fallback={null}>{view()}</Suspense>
        </AudioEngineContext.Provider>,
      );

      // The song is liked, but the look-up has not answered yet: a press would un-like it.
      const button = await screen.findByRole("button", { name: unliked });
      await vi.waitFor(() => expect(mocked.fetchLikedMap).toHaveBeenCalled());
      expect(button.getAttribute("aria-disabled")).toBe("true");
      act(() => button.focus());
      await user.keyboard("{Enter}");
      await user.click(button);
      expect(mocked.toggleLike).not.toHaveBeenCalled();
      expect(document.activeElement).toBe(button);

      lookup.resolve({ ok: true, value: { liked: { [song.id]: true } } });
      await vi.waitFor(() => expect(button.getAttribute("aria-pressed")).toBe("true"));
      expect(button.getAttribute("aria-label")).toBe(liked);
      expect(button.getAttribute("aria-disabled")).toBeNull();
      await user.click(button);
      expect(mocked.toggleLike).toHaveBeenCalledTimes(1);
      await vi.waitFor(() => expect(button.getAttribute("aria-pressed")).toBe("false"));
      expect(useUIStore.getState().toast).toBeNull();
    },
  );
});
