import { act, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { fakeConnector } from "../../test/fake-socket";
import { renderWithProviders } from "../../test/render";
import { ConnectProvider, useConnectState, usePlaylistChanged } from "./ConnectProvider";
import { fakeConnectPlayer } from "./testing";

const player = fakeConnectPlayer().store;

function Probe() {
  const phase = useConnectState((s) => s.phase);
  const count = useConnectState((s) => s.devices.length);
  usePlaylistChanged((change) => {
    document.title = change.operation;
  });
  return <p>{`${phase} ${count}`}</p>;
}

describe("ConnectProvider", () => {
  it("reads the idle store outside a provider", () => {
    renderWithProviders(<Probe />);
    expect(screen.getByText("idle 0")).toBeInTheDocument();
  });

  it("wakes the client when the machine is back online or the window shows again, and disposes it on unmount", async () => {
    const net = fakeConnector();
    const view = renderWithProviders(
      <ConnectProvider player={player} connect={net.connect}>
        <Probe />
      </ConnectProvider>,
    );
    await act(async () => {});
    net.last.open();
    await screen.findByText("open 0");
    act(() => net.last.receive({ type: "PLAYLIST_CHANGED", playlistId: "11111111-1111-4111-8111-111111111111", version: 1, actorId: null, actorName: null, operation: "restored", trackTitle: null }));
    expect(document.title).toBe("restored");

    act(() => net.last.serverClose(4403));
    await screen.findByText("closed 0");
    await act(async () => window.dispatchEvent(new Event("online")));
    expect(net.calls).toBe(2);
    act(() => net.last.serverClose(4401));
    Object.defineProperty(document, "visibilityState", { configurable: true, value: "visible" });
    await act(async () => document.dispatchEvent(new Event("visibilitychange")));
    expect(net.calls).toBe(3);

    view.unmount();
    expect(net.last.closedWith).toHaveLength(1);
    await act(async () => window.dispatchEvent(new Event("online")));
    expect(net.calls).toBe(3);
  });
});
