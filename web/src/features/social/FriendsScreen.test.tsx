import { act, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { FriendActivity, FriendListening, ListeningPrivacy } from "../../api/account-contracts";
import type { Result } from "../../api/client";
import * as api from "../../api/endpoints";
import { useUIStore } from "../../components/ui-store";
import { fakeConnector } from "../../test/fake-socket";
import { renderWithProviders } from "../../test/render";
import { ConnectProvider } from "../connect";
import { playerStore } from "../player";
import { FriendsScreen } from "./FriendsScreen";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  fetchFriendsListening: vi.fn(),
  fetchFriendsActivity: vi.fn(),
  fetchListeningPrivacy: vi.fn(),
  updateListeningPrivacy: vi.fn(),
}));

const mocked = vi.mocked(api);
const ok = <T,>(value: T): Result<T> => ({ ok: true, value });
const offline: Result<never> = {
  ok: false,
  failure: { code: "network", message: "Connection lost.", httpStatus: null, retryAfterSeconds: null },
};

// The service's clock runs 100 s ahead of the page's.
const SERVICE_LEAD = 100_000;
const FRIEND_ID = "6f1c2a8e-3b4d-4e5f-8a9b-0c1d2e3f4a5b";

function friend(fields: Partial<FriendListening> = {}): FriendListening {
  return {
    userId: FRIEND_ID,
    handle: "ana/b%",
    displayName: "Ana",
    avatarUrl: null,
    status: "playing",
    track: { providerTrackId: "qt123", title: "Song <b>bold</b>", artistNames: ["One", "Two"], artworkUrl: null, durationMs: 200_000 },
    positionMs: 60_000,
    anchorServerTimeMs: Date.now() + SERVICE_LEAD - 5_000,
    platform: "android",
    lastPlayedAt: null,
    jam: null,
    ...fields,
  };
}

const listening = (friends: FriendListening[]) => ok({ friends, serverTimeMs: Date.now() + SERVICE_LEAD });

function entry(fields: Partial<FriendActivity> = {}): FriendActivity {
  return {
    actorId: FRIEND_ID,
    actorName: "Ana",
    actorHandle: "ana",
    trackId: "quorvane:track:qt9",
    trackTitle: "Old Tune",
    artistNames: ["Band"],
    artworkUrl: null,
    positionMs: 83_000,
    durationMs: 200_000,
    isPlaying: false,
    occurredAtMs: Date.now() + SERVICE_LEAD - 5 * 60_000,
    ...fields,
  };
}

const activity = (entries: FriendActivity[]) => ok({ entries, serverTimeMs: Date.now() + SERVICE_LEAD });

async function show() {
  const net = fakeConnector();
  const view = renderWithProviders(
    <ConnectProvider player={playerStore} connect={net.connect}>
      <FriendsScreen />
    </ConnectProvider>,
  );
  await act(async () => {});
  return { ...view, net };
}

const playTrack = vi.fn();

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  vi.clearAllMocks();
  mocked.fetchFriendsActivity.mockResolvedValue(activity([]));
  playerStore.setState({ playTrack, jam: null, nowPlaying: null });
});

afterEach(() => {
  vi.useRealTimers();
  useUIStore.getState().dismissToast();
});

describe("friends listening", () => {
  it("shows a playing friend where they are by the service's clock and listens along from there", async () => {
    mocked.fetchFriendsListening.mockResolvedValue(listening([friend()]));
    await show();
    const card = await screen.findByRole("article", { name: "Ana" });
    expect(within(card).getByText("Listening now on Android")).toBeInTheDocument();
    expect(within(card).getByTestId("friend-position")).toHaveTextContent("1:05");
    expect(within(card).getByText("Song <b>bold</b>")).toBeInTheDocument();
    expect(within(card).getByText("One, Two")).toBeInTheDocument();
    expect(within(card).getByRole("link", { name: "Ana's profile" })).toHaveAttribute("href", "/user/ana%2Fb%25");
    expect(screen.getByTestId("live-chip")).toHaveTextContent("1 live");

    fireEvent.click(within(card).getByRole("button", { name: "Listen along" }));
    expect(playTrack).toHaveBeenCalledTimes(1);
    const [track, options] = playTrack.mock.calls[0]!;
    expect(track.id).toBe("quorvane:track:qt123");
    expect(options.context).toEqual({ type: "queue", id: `friend:${FRIEND_ID}`, label: "Ana's listening" });
    expect(options.contextTracks).toEqual([track]);
    expect(Math.abs(options.startPositionMs - 65_000)).toBeLessThan(1_000);
  });

  it.each([
    ["a recent friend without a date", friend({ status: "recent", lastPlayedAt: null }), "Played", "Play"],
    ["a paused friend", friend({ status: "paused" }), "Paused", "Listen along"],
  ])("%s", async (_, shown, status, button) => {
    mocked.fetchFriendsListening.mockResolvedValue(listening([shown]));
    await show();
    const card = await screen.findByRole("article", { name: "Ana" });
    expect(within(card).getByText(status)).toBeInTheDocument();
    expect(within(card).getByRole("button", { name: button })).toBeEnabled();
    expect(screen.getByTestId("live-chip")).toHaveTextContent(/^Live$/);
  });

  it("shows a friend in a Jam without a track, and the link into their Jam", async () => {
    mocked.fetchFriendsListening.mockResolvedValue(
      listening([friend({ track: null, jam: { joinCode: "AB/CD", name: "Road trip", participantCount: 3 } })]),
    );
    await show();
    const card = await screen.findByRole("article", { name: "Ana" });
    expect(within(card).getByText("In a Jam right now.")).toBeInTheDocument();
    expect(within(card).queryByRole("button")).toBeNull();
    expect(within(card).getByRole("link", { name: /Join Road trip · 3/ })).toHaveAttribute("href", "/jam/AB%2FCD");
  });

  it("keeps playback to the host while in a Jam without control", async () => {
    playerStore.setState({ jam: { canControlPlayback: false } as never });
    mocked.fetchFriendsListening.mockResolvedValue(listening([friend()]));
    mocked.fetchFriendsActivity.mockResolvedValue(activity([entry()]));
    await show();
    const card = await screen.findByRole("article", { name: "Ana" });
    const along = within(card).getByRole("button", { name: "Listen along" });
    expect(along).toBeDisabled();
    expect(along).toHaveAttribute("title", "The Jam host controls playback");
    expect(await screen.findByRole("button", { name: "Play Old Tune" })).toBeDisabled();
  });

  it("shows placeholders, then the failure text when it never loaded; a later failure keeps the list", async () => {
    let answer!: (result: Result<never>) => void;
    mocked.fetchFriendsListening.mockReturnValueOnce(new Promise((resolve) => (answer = resolve)));
    await show();
    expect(screen.getAllByTestId("friend-card-placeholder")).toHaveLength(3);
    await act(async () => answer(offline));
    expect(screen.getByRole("alert")).toHaveTextContent("Couldn't load your friends' listening. It retries in a minute.");

    mocked.fetchFriendsListening.mockResolvedValueOnce(listening([friend()]));
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(screen.getByRole("article", { name: "Ana" })).toBeInTheDocument();

    mocked.fetchFriendsListening.mockResolvedValueOnce(offline);
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(mocked.fetchFriendsListening).toHaveBeenCalledTimes(3);
    expect(screen.getByRole("article", { name: "Ana" })).toBeInTheDocument();
    expect(screen.queryByText(/It retries in a minute/)).toBeNull();
  });

  it("says so when no one shares their listening", async () => {
    mocked.fetchFriendsListening.mockResolvedValue(listening([]));
    await show();
    expect(await screen.findByText(/No one is sharing their listening with you yet\./)).toBeInTheDocument();
  });

  it("reloads 1,200 ms after a friend's notice; notices during the wait are absorbed", async () => {
    vi.useFakeTimers(); // time moves only when the test says so
    mocked.fetchFriendsListening.mockResolvedValue(listening([friend()]));
    const { net } = await show();
    const socket = net.last;
    act(() => socket.open());
    const notice = { type: "FRIEND_NOW_PLAYING", userId: FRIEND_ID, trackId: null, positionMs: 0, isPlaying: false };
    expect(mocked.fetchFriendsListening).toHaveBeenCalledTimes(1);
    act(() => socket.receive(notice));
    await act(() => vi.advanceTimersByTimeAsync(600));
    act(() => socket.receive(notice));
    await act(() => vi.advanceTimersByTimeAsync(599));
    expect(mocked.fetchFriendsListening).toHaveBeenCalledTimes(1);
    await act(() => vi.advanceTimersByTimeAsync(1));
    expect(mocked.fetchFriendsListening).toHaveBeenCalledTimes(2);
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(mocked.fetchFriendsListening).toHaveBeenCalledTimes(2);
  });

  it("does not let an older, slower answer replace a newer one", async () => {
    let slow!: (result: Result<unknown>) => void;
    mocked.fetchFriendsListening.mockReturnValueOnce(new Promise((resolve) => (slow = resolve)) as never);
    await show();
    mocked.fetchFriendsListening.mockResolvedValueOnce(listening([friend({ displayName: "Newer" })]));
    await act(() => vi.advanceTimersByTimeAsync(60_000));
    expect(screen.getByRole("article", { name: "Newer" })).toBeInTheDocument();
    await act(async () => slow(listening([friend({ displayName: "Older" })])));
    expect(screen.getByRole("article", { name: "Newer" })).toBeInTheDocument();
    expect(screen.queryByRole("article", { name: "Older" })).toBeNull();
  });
});

describe("recent activity", () => {
  it("shows the age of a playing entry, the position of others, and plays an entry without options", async () => {
    mocked.fetchFriendsListening.mockResolvedValue(listening([]));
    mocked.fetchFriendsActivity.mockResolvedValue(
      activity([entry({ isPlaying: true, trackTitle: "Now Tune" }), entry({ occurredAtMs: 1, trackId: "qt1" })]),
    );
    playerStore.setState({ nowPlaying: { id: "quorvane:track:qt9" } as never });
    await show();
    const rows = await screen.findAllByTestId("activity-row");
    expect(rows[0]).toHaveTextContent("Now Tune · Band");
    expect(rows[0]).toHaveTextContent("5m");
    expect(rows[1]).toHaveTextContent("1:23");
    expect(within(rows[0]!).getByText("Now Tune · Band").className).toMatch(/\btext-accent\b/);
    fireEvent.click(within(rows[1]!).getByRole("button", { name: "Play Old Tune" }));
    expect(playTrack).toHaveBeenCalledWith(expect.objectContaining({ id: "quorvane:track:qt1", title: "Old Tune" }));
    expect(playTrack.mock.calls[0]).toHaveLength(1);
  });

  it("says so when there is no activity", async () => {
    mocked.fetchFriendsListening.mockResolvedValue(listening([]));
    await show();
    expect(await screen.findByText(/Nothing yet\. Activity appears/)).toBeInTheDocument();
    expect(mocked.fetchFriendsActivity).toHaveBeenCalledWith(30, expect.anything());
  });
});

describe("privacy menu", () => {
  const settings: ListeningPrivacy = { listeningActivity: "friends", recentlyPlayed: "followers" };
  const checked = (row: string) =>
    within(screen.getByRole("radiogroup", { name: row }))
      .getAllByRole("radio")
      .filter((radio) => radio.getAttribute("aria-checked") === "true")
      .map((radio) => radio.textContent);

  beforeEach(() => mocked.fetchFriendsListening.mockResolvedValue(listening([])));

  it("shows a choice at once, sends only that field, and takes the answer", async () => {
    mocked.fetchListeningPrivacy.mockResolvedValue(ok(settings));
    mocked.updateListeningPrivacy.mockResolvedValue(ok({ listeningActivity: "public", recentlyPlayed: "private" }));
    const { user } = await show();
    await user.click(screen.getByRole("button", { name: "Your privacy" }));
    expect(await screen.findByRole("dialog", { name: "Who sees your listening" })).toBeInTheDocument();
    expect(checked("What you play now, and your Jams")).toEqual(["Friends"]);
    await user.click(within(screen.getByRole("radiogroup", { name: "What you play now, and your Jams" })).getByRole("radio", { name: "Everyone" }));
    expect(mocked.updateListeningPrivacy).toHaveBeenCalledWith({ listeningActivity: "public" });
    await waitFor(() => expect(checked("What you played recently")).toEqual(["Only me"]));
  });

  it("a saved choice settles the profile answer, whose preferences carry the same audiences", async () => {
    mocked.fetchListeningPrivacy.mockResolvedValue(ok(settings));
    mocked.updateListeningPrivacy.mockResolvedValue(ok({ ...settings, recentlyPlayed: "private" }));
    const { user, queryClient } = await show();
    queryClient.setQueryData(["me"], { user: { id: "u1" }, preferences: null, onboardedAt: null });
    await user.click(screen.getByRole("button", { name: "Your privacy" }));
    const row = await screen.findByRole("radiogroup", { name: "What you played recently" });
    await user.click(within(row).getByRole("radio", { name: "Only me" }));
    await waitFor(() => expect(queryClient.getQueryState(["me"])?.isInvalidated).toBe(true));
    // Opening the panel again shows the saved choice from the cache.
    await user.click(screen.getByRole("button", { name: "Your privacy" }));
    await user.click(screen.getByRole("button", { name: "Your privacy" }));
    expect(checked("What you played recently")).toEqual(["Only me"]);
  });

  it("returns to the previous choice when saving fails", async () => {
    mocked.fetchListeningPrivacy.mockResolvedValue(ok(settings));
    let answer!: (result: Result<never>) => void;
    mocked.updateListeningPrivacy.mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const { user } = await show();
    await user.click(screen.getByRole("button", { name: "Your privacy" }));
    const row = await screen.findByRole("radiogroup", { name: "What you played recently" });
    await user.click(within(row).getByRole("radio", { name: "Only me" }));
    expect(checked("What you played recently")).toEqual(["Only me"]);
    await act(async () => answer(offline));
    await waitFor(() => expect(checked("What you played recently")).toEqual(["Followers"]));
    expect(useUIStore.getState().toast).toEqual(expect.objectContaining({ message: "Couldn't save that. Try again.", variant: "error" }));
  });

  it("keeps its placeholder after a failed load and loads again on a later opening", async () => {
    mocked.fetchListeningPrivacy.mockResolvedValueOnce(offline).mockResolvedValueOnce(ok(settings));
    const { user } = await show();
    const button = screen.getByRole("button", { name: "Your privacy" });
    await user.click(button);
    await act(async () => {});
    expect(screen.getByTestId("privacy-placeholder")).toBeInTheDocument();
    expect(useUIStore.getState().toast).toEqual(expect.objectContaining({ message: "Couldn't load your privacy settings.", variant: "error" }));
    await user.click(button);
    expect(screen.queryByRole("dialog")).toBeNull();
    await user.click(button);
    expect(await screen.findByRole("radiogroup", { name: "What you play now, and your Jams" })).toBeInTheDocument();
    expect(mocked.fetchListeningPrivacy).toHaveBeenCalledTimes(2);
  });

  it("closes on a press outside", async () => {
    mocked.fetchListeningPrivacy.mockResolvedValue(ok(settings));
    const { user } = await show();
    await user.click(screen.getByRole("button", { name: "Your privacy" }));
    expect(await screen.findByRole("dialog")).toBeInTheDocument();
    await user.click(screen.getByRole("heading", { name: "Recent activity" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
  });
});
