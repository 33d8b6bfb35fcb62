import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { Route, Routes, useLocation } from "react-router";
import type { DiscordSettings } from "../../api/account-contracts";
import type { Result } from "../../api/client";
import * as api from "../../api/endpoints";
import { useUIStore } from "../../components/ui-store";
import { renderWithProviders } from "../../test/render";
import { playerStore } from "../player";
import { DiscordCard, type DiscordFlash } from "./DiscordCard";

vi.mock("../../api/endpoints", async (importOriginal) => ({
  ...(await importOriginal<typeof import("../../api/endpoints")>()),
  updateDiscordSharing: vi.fn(),
  disconnectDiscord: vi.fn(),
}));

const connected: DiscordSettings = {
  configured: true,
  connected: true,
  enabled: true,
  needsReconnect: false,
  sharingLive: false,
  username: "demo_discord",
  avatarUrl: null,
};
const notConnected: DiscordSettings = { ...connected, connected: false, enabled: false, username: null };
const refused = (code: string): Result<never> => ({
  ok: false,
  failure: { code, message: "x", httpStatus: 429, retryAfterSeconds: null },
});

function Address() {
  const location = useLocation();
  return <output data-testid="address">{location.pathname + location.search}</output>;
}

function renderCard(settings: DiscordSettings, flash: DiscordFlash | null = null) {
  const ui = (s: DiscordSettings, f: DiscordFlash | null) => (
    <Routes>
      <Route path="*" element={<><DiscordCard initialSettings={s} flash={f} /><Address /></>} />
    </Routes>
  );
  const view = renderWithProviders(ui(settings, flash), { route: "/account?tab=profile&discord=1" });
  return { ...view, update: (s: DiscordSettings, f: DiscordFlash | null) => view.rerender(ui(s, f)) };
}

const toast = () => useUIStore.getState().toast;
const sharingSwitch = () => screen.getByRole("switch", { name: "Share listening activity on Discord" });

beforeEach(() => {
  useUIStore.setState({ toast: null });
  playerStore.setState({ nowPlaying: null, isPlaying: false, progress: 0, duration: 0 });
});
afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
});

describe("DiscordCard", () => {
  it.each([
    [{ ...notConnected }, "Connect Discord", false, "Connect your Discord account"],
    [{ ...notConnected, needsReconnect: true }, "Reconnect Discord", false, "Discord access expired or was removed."],
    [{ ...notConnected, configured: false }, "Connect Discord", true, "Discord sharing isn't available right now."],
  ])("not connected: %o", (settings, label, disabled, text) => {
    renderCard(settings);
    const button = screen.getByRole("button", { name: label });
    expect(button.hasAttribute("disabled")).toBe(disabled);
    expect(screen.getByText(text, { exact: false })).toBeInTheDocument();
    expect(sharingSwitch()).toBeDisabled();
    expect(screen.getByText("Connect Discord to turn this on.")).toBeInTheDocument();
    expect(screen.queryByText("Preview")).toBeNull();
  });

  it.each([
    [true, true, "Live on Discord"],
    [true, false, "Sharing on"],
    [false, true, "Sharing off"],
  ])("status pill with sharing %s and live %s", (enabled, sharingLive, pill) => {
    renderCard({ ...connected, enabled, sharingLive });
    expect(screen.getByText(pill)).toBeInTheDocument();
  });

  it("a refused sharing change puts the old value back with the reason's toast", async () => {
    let answer!: (r: Result<{ enabled: boolean }>) => void;
    vi.mocked(api.updateDiscordSharing).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    renderCard(connected);
    fireEvent.click(sharingSwitch());
    expect(sharingSwitch()).toHaveAttribute("aria-checked", "false");
    // Disabled while the change runs, yet focusable: a press changes nothing.
    expect(sharingSwitch()).toHaveAttribute("aria-disabled", "true");
    fireEvent.click(sharingSwitch());
    expect(sharingSwitch()).toHaveAttribute("aria-checked", "false");
    expect(screen.getByRole("status", { name: "Saving" })).toBeInTheDocument();
    await act(async () => answer(refused("rate_limited")));
    expect(sharingSwitch()).toHaveAttribute("aria-checked", "true");
    expect(toast()).toMatchObject({ variant: "error", message: "You're changing this too quickly. Try again in a moment." });
    expect(api.updateDiscordSharing).toHaveBeenCalledWith(false);
    expect(api.updateDiscordSharing).toHaveBeenCalledTimes(1);
  });

  it("the switch starts from the service's settings once they replace the stand-in ones", async () => {
    vi.mocked(api.updateDiscordSharing).mockResolvedValue({ ok: true, value: { enabled: false } });
    const { update } = renderCard({ ...notConnected, configured: false });
    expect(sharingSwitch()).toBeDisabled();
    update(connected, null);
    expect(sharingSwitch()).toHaveAttribute("aria-checked", "true");
    fireEvent.click(sharingSwitch());
    await waitFor(() => expect(sharingSwitch()).not.toHaveAttribute("aria-disabled"));
    expect(sharingSwitch()).toHaveAttribute("aria-checked", "false");
    expect(api.updateDiscordSharing).toHaveBeenCalledWith(false);
  });

  it("settings read while a change runs do not put the old value back", async () => {
    let answer!: (r: Result<{ enabled: boolean }>) => void;
    vi.mocked(api.updateDiscordSharing).mockReturnValue(new Promise((resolve) => (answer = resolve)));
    const { update } = renderCard({ ...connected, enabled: false });
    fireEvent.click(sharingSwitch());
    expect(sharingSwitch()).toHaveAttribute("aria-checked", "true");
    // A read answered after the service took the change, then one answered before it that lands late.
    update({ ...connected, enabled: true }, null);
    update({ ...connected, enabled: false }, null);
    expect(sharingSwitch()).toHaveAttribute("aria-checked", "true");
    await act(async () => answer({ ok: true, value: { enabled: true } }));
    expect(sharingSwitch()).toHaveAttribute("aria-checked", "true");
    // Settings changed elsewhere are shown again once no change runs.
    update({ ...connected, enabled: true }, null);
    update({ ...connected, enabled: false }, null);
    expect(sharingSwitch()).toHaveAttribute("aria-checked", "false");
  });

  it("disconnect needs a second press within 4 s", async () => {
    vi.useFakeTimers();
    vi.mocked(api.disconnectDiscord).mockResolvedValue({ ok: true, value: { ok: true } } as never);
    renderCard(connected);
    fireEvent.click(screen.getByRole("button", { name: "Disconnect Discord" }));
    await act(async () => vi.advanceTimersByTimeAsync(4_000));
    expect(screen.getByRole("button", { name: "Disconnect Discord" })).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Disconnect Discord" }));
    await act(async () => vi.advanceTimersByTimeAsync(3_999));
    expect(api.disconnectDiscord).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Confirm disconnect" })));
    expect(api.disconnectDiscord).toHaveBeenCalledTimes(1);
    expect(toast()?.message).toBe("Discord disconnected. Your listening activity is no longer shared.");
    expect(screen.getByText("Sharing off")).toBeInTheDocument();
  });

  it("Disconnect pressed from the keyboard keeps the focus while it runs, then gives it to the card's heading", async () => {
    let settle: (result: Result<{ ok: true }>) => void = () => {};
    vi.mocked(api.disconnectDiscord).mockReturnValue(new Promise((resolve) => (settle = resolve)));
    const { user, update } = renderCard(connected);
    const button = screen.getByRole("button", { name: "Disconnect Discord" });
    button.focus();
    await user.keyboard("{Enter}{Enter}");
    expect(api.disconnectDiscord).toHaveBeenCalledTimes(1);
    expect(button).toHaveAttribute("aria-disabled", "true");
    expect(button).toBeEnabled();
    expect(button).toHaveFocus();
    await user.keyboard("{Enter}");
    expect(api.disconnectDiscord).toHaveBeenCalledTimes(1);
    await act(async () => settle({ ok: true, value: { ok: true } }));
    expect(button).toHaveFocus();
    // The refreshed settings replace the connected view, the button with it.
    update(notConnected, null);
    expect(screen.queryByRole("button", { name: /Disconnect/ })).toBeNull();
    await waitFor(() => expect(screen.getByRole("heading", { name: "Discord" })).toHaveFocus());
  });

  it("an error flash shows at once; success waits until the settings say connected", async () => {
    const { update } = renderCard(notConnected, { connected: false, error: "denied" });
    expect(toast()).toMatchObject({ variant: "error", message: "Discord connection was cancelled." });
    expect(screen.getByTestId("address").textContent).toBe("/account?tab=connections");

    useUIStore.setState({ toast: null });
    const success = { connected: true, error: null };
    update(notConnected, success);
    expect(toast()).toBeNull();
    update(connected, success);
    expect(toast()).toMatchObject({
      variant: "success",
      message: "Discord connected. Your listening activity will now show up in real time.",
    });
    useUIStore.setState({ toast: null });
    update({ ...connected, sharingLive: true }, success);
    expect(toast()).toBeNull();
  });

  it("previews the playing track with its times and notes", () => {
    renderCard({ ...connected, enabled: false });
    expect(screen.getByText("Nothing playing")).toBeInTheDocument();
    expect(screen.getByText("Sharing is off, so Discord won't show this.")).toBeInTheDocument();
    act(() =>
      playerStore.setState({
        nowPlaying: {
          id: "quorvane:track:a",
          title: "Song",
          artists: [{ id: "1", name: "One" }, { id: "2", name: "Two" }],
          artworkUrl: "/local.png",
          durationMs: 0,
        } as never,
        isPlaying: false,
        progress: 187_400,
        duration: 0,
      }),
    );
    expect(screen.getByText("One, Two")).toBeInTheDocument();
    expect(screen.getByText("03:07")).toBeInTheDocument();
    expect(screen.getByText("--:--")).toBeInTheDocument();
    expect(screen.queryByTestId("discord-preview-artwork")).toBeNull();
  });

  it("paused while sharing dims the preview with its note", () => {
    playerStore.setState({ nowPlaying: { id: "t", title: "S", artists: [], artworkUrl: null, durationMs: 1000 } as never });
    renderCard(connected);
    expect(screen.getByText("Paused. Discord hides your activity until you resume.")).toBeInTheDocument();
  });
});
