import { act, fireEvent, screen, within } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useUIStore } from "../../components/ui-store";
import { fakeConnector } from "../../test/fake-socket";
import { renderWithProviders } from "../../test/render";
import { failure, setApiClient, type ApiClient, type Result } from "../../api/client";
import { queryClient } from "../../query/client";
import { AudioEngineContext, PlayerBar, PlayerSlotsProvider, playerStore } from "../player";
import { initialPlayerFields } from "../player/store";
import { track } from "../player/testing";
import { ConnectProvider } from "./ConnectProvider";
import { DevicePicker, RemotePlaybackBanner } from "./DevicePicker";
import type { ConnectPlayerState } from "./playerAdapter";
import { fakeConnectPlayer } from "./testing";

const ME = "11111111-1111-4111-8111-111111111111";
const SPEAKER = "22222222-2222-4222-8222-222222222222";
const OLD = "33333333-3333-4333-8333-333333333333";

const device = (id: string, fields: Record<string, unknown>) => ({
  id,
  name: "Device",
  type: "desktop",
  platform: null,
  isOnline: true,
  isActive: false,
  supportsVolume: true,
  lastSeenAt: new Date().toISOString(),
  state: null,
  ...fields,
});

const remoteState = {
  track: { id: "r1", title: "Far Song", artists: [{ id: "a", name: "Band" }], artworkUrl: null, durationMs: 200_000 },
  isPlaying: true,
  positionMs: 30_000,
  durationMs: 200_000,
  volume: 0.4,
  shuffle: "off",
  repeat: "off",
  queue: [{ id: "n1", title: "Next One", artists: [{ id: "a", name: "Band" }], artworkUrl: null, durationMs: 1 }],
  contextLabel: null,
  reportedAtMs: Date.now(),
};

async function setup(player: Partial<ConnectPlayerState>, devices: object[]) {
  const net = fakeConnector();
  const fake = fakeConnectPlayer(player);
  const view = renderWithProviders(
    <ConnectProvider player={fake.store} connect={net.connect}>
      <DevicePicker />
      <RemotePlaybackBanner />
    </ConnectProvider>,
  );
  await act(async () => {});
  const socket = net.last;
  act(() => {
    socket.open();
    socket.receive({ type: "CONNECT_REGISTERED", deviceId: ME });
    socket.receive({ type: "CONNECT_DEVICES", devices });
  });
  return { socket, fake, view };
}

const me = device(ME, { name: "Quorvane on Linux", platform: "linux" });
const offline = device(OLD, { name: "Old Phone", type: "mobile", isOnline: false, lastSeenAt: new Date(Date.now() - 5 * 60_000).toISOString() });

afterEach(() => {
  useUIStore.setState({ toast: null });
  setApiClient(null);
});

describe("DevicePicker", () => {
  it("opens with a device list request and says when there is nothing to move", async () => {
    const { socket, view } = await setup({}, [me, device(SPEAKER, { name: "Kitchen", type: "speaker" }), offline]);
    await view.user.click(screen.getByRole("button", { name: "Connect to a device" }));
    expect(socket.framesOf("CONNECT_LIST")).toHaveLength(1);
    const panel = screen.getByRole("dialog", { name: "Connect to a device" });
    expect(within(panel).getByText("Current device")).toBeInTheDocument();
    expect(within(panel).getByText("Offline · 5 min ago")).toBeInTheDocument();
    expect(within(panel).getByRole("button", { name: "Forget Old Phone" })).toBeInTheDocument();
    await view.user.click(within(panel).getByText("Kitchen"));
    expect(JSON.stringify(useUIStore.getState())).toContain("Play something first, then move it to another device.");
    expect(socket.framesOf("CONNECT_COMMAND")).toEqual([]);
    await view.user.keyboard("{Escape}");
    expect(screen.queryByRole("dialog")).toBeNull();
  });

  it("reads the times since last seen from the moment the panel opens, not from when the bar was drawn", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    try {
      const { socket, view } = await setup({}, [me]);
      vi.setSystemTime(Date.now() + 60 * 60_000);
      const lastSeen = new Date(Date.now() - 5 * 60_000).toISOString();
      act(() => socket.receive({ type: "CONNECT_DEVICES", devices: [me, { ...offline, lastSeenAt: lastSeen }] }));
      await view.user.click(screen.getByRole("button", { name: "Connect to a device" }));
      expect(within(screen.getByRole("dialog")).getByText("Offline · 5 min ago")).toBeInTheDocument();
    } finally {
      vi.useRealTimers();
    }
  });

  it("with a remote player lists this device first and takes playback back from it", async () => {
    const speaker = device(SPEAKER, { name: "Kitchen", type: "speaker", isActive: true, state: remoteState });
    const { socket, fake, view } = await setup({}, [me, speaker]);
    expect(screen.getByText("Playing on Kitchen")).toBeInTheDocument();
    await view.user.click(screen.getByRole("button", { name: "Connect to a device" }));
    const panel = screen.getByRole("dialog");
    expect(within(panel).getByText("Listening on")).toBeInTheDocument();
    expect(within(panel).getByText("Next One · Band")).toBeInTheDocument();
    const list = within(panel).getByText("Select another device").nextElementSibling as HTMLElement;
    const rows = within(list).getAllByRole("listitem");
    expect(rows.map((r) => r.textContent)).toEqual(["Quorvane on Linux (this device)Computer · linux"]);

    await view.user.click(within(panel).getByRole("button", { name: "Pause" }));
    expect(socket.framesOf("CONNECT_COMMAND").at(-1)).toMatchObject({ targetDeviceId: SPEAKER, command: { kind: "pause" } });

    await view.user.click(within(rows[0]!).getByRole("button"));
    expect(fake.calls[0]![0]).toBe("playTrack");
    expect(socket.framesOf("CONNECT_COMMAND").at(-1)).toMatchObject({ targetDeviceId: SPEAKER, command: { kind: "pause" } });
    expect(JSON.stringify(useUIStore.getState())).toContain("Playing on Quorvane on Linux");
  });

  it.each([
    { target: "Kitchen", why: "the active device itself" },
    { target: "Bedroom", why: "a third device" },
  ])("claims no move when the active device reports no track and $why is picked", async ({ target }) => {
    const playing = { nowPlaying: { id: "t1", title: "Here", artists: [], albumId: null, albumTitle: null, artworkUrl: null, durationMs: 5000, isExplicit: false }, isPlaying: true };
    const silent = device(SPEAKER, { name: "Kitchen", type: "speaker", isActive: true, state: { ...remoteState, track: null, isPlaying: false } });
    const bedroom = device(OLD, { name: "Bedroom", type: "speaker" });
    const { socket, fake, view } = await setup(playing, [me, silent, bedroom]);
    await view.user.click(screen.getByRole("button", { name: "Connect to a device" }));
    await view.user.click(within(screen.getByRole("dialog")).getByText(target));
    const toasts = JSON.stringify(useUIStore.getState());
    expect(toasts).toContain("Play something first, then move it to another device.");
    expect(toasts).not.toContain(`Playing on ${target}`);
    expect(socket.framesOf("CONNECT_COMMAND")).toEqual([]);
    expect(fake.calls).toEqual([]);
  });

  it("tells when the device could not be reached and keeps playing here", async () => {
    const playing = { nowPlaying: { id: "t1", title: "Here", artists: [], albumId: null, albumTitle: null, artworkUrl: null, durationMs: 5000, isExplicit: false }, isPlaying: true };
    const { socket, fake, view } = await setup(playing, [me, device(SPEAKER, { name: "Kitchen" })]);
    await view.user.click(screen.getByRole("button", { name: "Connect to a device" }));
    act(() => socket.serverClose(1006));
    await view.user.click(within(screen.getByRole("dialog")).getByText("Kitchen"));
    expect(JSON.stringify(useUIStore.getState())).toContain("Couldn't reach that device. Try again.");
    expect(fake.calls).toEqual([]);
  });

  it("seeks the remote player where its bar is clicked, and not to the start when the bar is pressed from the keyboard", async () => {
    const speaker = device(SPEAKER, { name: "Kitchen", type: "speaker", isActive: true, state: remoteState });
    const { socket, view } = await setup({}, [me, speaker]);
    await view.user.click(screen.getByRole("button", { name: "Connect to a device" }));
    const bar = within(screen.getByRole("dialog")).getByRole("button", { name: "Seek" });
    bar.getBoundingClientRect = () => ({ left: 100, width: 200, top: 0, right: 300, bottom: 6, height: 6, x: 100, y: 0, toJSON: () => ({}) });
    const seeks = () => socket.framesOf("CONNECT_COMMAND").filter((f) => (f.command as { kind: string }).kind === "seek");
    bar.focus();
    await view.user.keyboard("{Enter}");
    await view.user.keyboard(" ");
    expect(seeks()).toEqual([]);
    fireEvent.click(bar, { clientX: 150, detail: 1 });
    expect(seeks().map((f) => f.command)).toEqual([{ kind: "seek", positionMs: 50_000 }]);
  });

  it("a second press of Forget while the device's request runs sends nothing more", async () => {
    let answer: (value: Result<unknown>) => void = () => {};
    const request = vi.fn(() => new Promise<Result<unknown>>((resolve) => (answer = resolve)));
    setApiClient({ request } as unknown as ApiClient);
    const { socket, view } = await setup({}, [me, offline]);
    await view.user.click(screen.getByRole("button", { name: "Connect to a device" }));
    const forget = screen.getByRole("button", { name: "Forget Old Phone" });
    await view.user.click(forget);
    await view.user.click(forget);
    expect(request).toHaveBeenCalledTimes(1);
    const before = socket.framesOf("CONNECT_LIST").length;
    await act(async () => answer({ ok: true, value: { forgotten: true } }));
    await vi.waitFor(() => expect(socket.framesOf("CONNECT_LIST").length - before).toBe(1));
    expect(useUIStore.getState().toast).toBeNull();
  });

  it.each([
    ["a refused request tells the user", { ok: false, failure: failure("network", "Connection lost.") }, 0, true],
    ["a forgotten device refreshes the list", { ok: true, value: { forgotten: true } }, 1, false],
    ["a device the service did not forget changes nothing", { ok: true, value: { forgotten: false } }, 0, false],
  ] as const)("forgetting: %s", async (_name, answer, lists, toast) => {
    const request = vi.fn(async () => answer as Result<unknown>);
    setApiClient({ request } as unknown as ApiClient);
    const { socket, view } = await setup({}, [me, offline]);
    await view.user.click(screen.getByRole("button", { name: "Connect to a device" }));
    const before = socket.framesOf("CONNECT_LIST").length;
    await view.user.click(screen.getByRole("button", { name: "Forget Old Phone" }));
    await vi.waitFor(() => expect(request).toHaveBeenCalledWith(expect.objectContaining({ method: "DELETE" })));
    // The change has run to its end, and what it set off with it.
    await vi.waitFor(() => expect(queryClient.isMutating()).toBe(0));
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(socket.framesOf("CONNECT_LIST").length - before).toBe(lists);
    expect(useUIStore.getState().toast?.message === "Couldn't remove that device. Try again.").toBe(toast);
  });

  const here = { nowPlaying: { id: "t1", title: "Here", artists: [], albumId: null, albumTitle: null, artworkUrl: null, durationMs: 5000, isExplicit: false }, isPlaying: true };
  const kitchen = device(SPEAKER, { name: "Kitchen", type: "speaker" });
  const kitchenPlaying = device(SPEAKER, { name: "Kitchen", type: "speaker", isActive: true, state: remoteState });
  it.each([
    { what: "moving playback to another device", player: here, before: [me, kitchen], row: /Kitchen/, after: [me, kitchenPlaying] },
    { what: "taking playback back", player: {}, before: [me, kitchenPlaying], row: /this device/, after: [{ ...me, isActive: true }, kitchen] },
  ])("$what from the keyboard: the picked row leaves the list once the move is reported, and the focus stays in the open panel", async ({ player, before, row, after }) => {
    const { socket, view } = await setup(player, before);
    screen.getByRole("button", { name: "Connect to a device" }).focus();
    await view.user.keyboard("{Enter}");
    const panel = screen.getByRole("dialog", { name: "Connect to a device" });
    within(panel).getByRole("button", { name: row }).focus();
    await view.user.keyboard("{Enter}");
    expect(socket.framesOf("CONNECT_COMMAND").length).toBeGreaterThan(0);
    act(() => socket.receive({ type: "CONNECT_DEVICES", devices: after }));
    expect(within(panel).queryByRole("button", { name: row })).toBeNull();
    expect(panel.contains(document.activeElement), "focus in the panel").toBe(true);
  });

  it("forgetting from the keyboard: the row goes with the refreshed list, and the focus stays in the open panel", async () => {
    setApiClient({ request: vi.fn(async () => ({ ok: true, value: { forgotten: true } })) } as unknown as ApiClient);
    const { socket, view } = await setup({}, [me, offline]);
    screen.getByRole("button", { name: "Connect to a device" }).focus();
    await view.user.keyboard("{Enter}");
    const panel = screen.getByRole("dialog", { name: "Connect to a device" });
    within(panel).getByRole("button", { name: "Forget Old Phone" }).focus();
    await view.user.keyboard("{Enter}");
    await vi.waitFor(() => expect(socket.framesOf("CONNECT_LIST")).toHaveLength(2));
    act(() => socket.receive({ type: "CONNECT_DEVICES", devices: [me] }));
    expect(within(panel).queryByRole("button", { name: "Forget Old Phone" })).toBeNull();
    expect(panel.contains(document.activeElement), "focus in the panel").toBe(true);
  });
});

describe("the picker's panel, changed from elsewhere", () => {
  const kitchenPlaying = device(SPEAKER, { name: "Kitchen", type: "speaker", isActive: true, state: remoteState });
  const bedroom = device(OLD, { name: "Bedroom", type: "speaker" });
  it.each([
    { what: "the remote player's pause, as the device stops playing", before: [me, kitchenPlaying], role: "button", focused: "Pause", after: [me, { ...kitchenPlaying, isActive: false, state: null }] },
    { what: "the remote player's volume, as the device leaves", before: [me, kitchenPlaying], role: "slider", focused: "Volume on Kitchen", after: [me] },
    { what: "a device's row, as the device leaves the list", before: [me, bedroom], role: "button", focused: /Bedroom/, after: [me] },
  ])("the focus on $what stays in the open panel", async ({ before, role, focused, after }) => {
    const { socket, view } = await setup({}, before);
    screen.getByRole("button", { name: "Connect to a device" }).focus();
    await view.user.keyboard("{Enter}");
    const panel = screen.getByRole("dialog", { name: "Connect to a device" });
    const control = within(panel).getByRole(role, { name: focused });
    control.focus();
    expect(document.activeElement).toBe(control);
    act(() => socket.receive({ type: "CONNECT_DEVICES", devices: after }));
    expect(control.isConnected).toBe(false);
    expect(panel.contains(document.activeElement), "focus in the panel").toBe(true);
  });
});

describe("the remote-playback strip in the player bar", () => {
  const engine = { getEngine: () => { throw new Error("not used"); }, requestPlay: async () => {}, ensureContext: async () => {} };
  const slots = { DevicePicker, RemotePlaybackStrip: RemotePlaybackBanner };
  const kitchenPlaying = device(SPEAKER, { name: "Kitchen", type: "speaker", isActive: true, state: remoteState });
  const kitchenIdle = device(SPEAKER, { name: "Kitchen", type: "speaker" });

  async function setupBar(loadedHere: boolean, devices: object[] = [me, kitchenPlaying]) {
    playerStore.setState(initialPlayerFields());
    if (loadedHere) act(() => playerStore.getState().playTrack(track("1"), { contextTracks: [track("1")] }));
    const net = fakeConnector();
    const fake = fakeConnectPlayer();
    const view = renderWithProviders(
      <AudioEngineContext.Provider value={engine}>
        <ConnectProvider player={fake.store} connect={net.connect}>
          <PlayerSlotsProvider slots={slots}>
            <PlayerBar />
          </PlayerSlotsProvider>
        </ConnectProvider>
      </AudioEngineContext.Provider>,
    );
    await act(async () => {});
    const socket = net.last;
    act(() => {
      socket.open();
      socket.receive({ type: "CONNECT_REGISTERED", deviceId: ME });
      socket.receive({ type: "CONNECT_DEVICES", devices });
    });
    return { socket, view, fake };
  }

  it.each([
    { what: "the playing device cannot be told to stop", devices: [me, kitchenPlaying], closed: true, message: "Couldn't reach that device. Try again." },
    { what: "this device is the active one in the list", devices: [{ ...me, isActive: true }, kitchenPlaying], closed: false, message: "Play something first, then move it to another device." },
  ])("Play on this device says why playback did not come here ($what), and the strip, the focus and playback stay", async ({ devices, closed, message }) => {
    const { socket, view, fake } = await setupBar(false, devices);
    if (closed) act(() => socket.serverClose(1006));
    const strip = screen.getByTestId("remote-playback-banner");
    const button = within(strip).getByRole("button", { name: "Play on this device" });
    button.focus();
    await view.user.keyboard("{Enter}");
    expect(useUIStore.getState().toast).toMatchObject({ message, variant: "error" });
    expect(document.activeElement).toBe(button);
    expect(screen.getByTestId("remote-playback-banner")).toBe(strip);
    expect(fake.calls).toEqual([]);
    expect(socket.framesOf("CONNECT_COMMAND")).toEqual([]);
  });

  it.each([
    { what: "Play on this device pressed", press: "Play on this device", loadedHere: true, after: [{ ...me, isActive: true }, kitchenIdle], focus: "Pause" },
    { what: "the remote's pause as the remote device leaves", press: "Pause on Kitchen", loadedHere: true, after: [me], focus: "Pause" },
    { what: "the remote's pause as the remote device stops, nothing loaded here", press: "Pause on Kitchen", loadedHere: false, after: [me, kitchenIdle], focus: "Connect to a device" },
  ])("the strip closes with the focus on $what: the focus goes to the bar's button $focus", async ({ press, loadedHere, after, focus }) => {
    const { socket, view } = await setupBar(loadedHere);
    const strip = screen.getByTestId("remote-playback-banner");
    within(strip).getByRole("button", { name: press }).focus();
    if (press === "Play on this device") {
      await view.user.keyboard("{Enter}");
      // Taken here, and paused there.
      expect(socket.framesOf("CONNECT_COMMAND").at(-1)).toMatchObject({ targetDeviceId: SPEAKER, command: { kind: "pause" } });
    }
    act(() => socket.receive({ type: "CONNECT_DEVICES", devices: after }));
    await vi.waitFor(() => expect(screen.queryByTestId("remote-playback-banner")).toBeNull());
    await vi.waitFor(() => expect(document.activeElement).toBe(within(screen.getByTestId("player-bar")).getByRole("button", { name: focus })));
  });
});
