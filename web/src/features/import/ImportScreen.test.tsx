import { afterEach, describe, expect, it, vi } from "vitest";
import { act, screen, waitFor } from "@testing-library/react";
import { useQuery } from "@tanstack/react-query";
import type { ImportJob, ImportOverview } from "../../api/account-contracts";
import { renderWithProviders } from "../../test/render";

const api = vi.hoisted(() => ({ fetchImportOverview: vi.fn(), fetchImportJob: vi.fn(), fetchSpotifyPlaylists: vi.fn(), disconnectSpotify: vi.fn() }));
vi.mock("../../api/endpoints", async (original) => ({ ...(await original<object>()), ...api }));

const { ImportScreen } = await import("./ImportScreen");
const { importQuery } = await import("../../query/queries");
const { POLL_INTERVAL_MS } = await import("./hooks");
const { queryClient: pageQueryClient } = await import("../../query/client");

/** The overview's state as another reader of it sees it: once it reads "error", the screen has drawn that too. */
function OverviewStatus() {
  return <output data-testid="overview-status">{useQuery(importQuery()).status}</output>;
}

const job = (patch: Partial<ImportJob>): ImportJob => ({
  id: "j1",
  spotifyPlaylistId: "p1",
  spotifyPlaylistName: "Road Trip",
  spotifyPlaylistImageUrl: null,
  targetPlaylistId: null,
  status: "running",
  totalTracks: 10,
  processedTracks: 4,
  matchedTracks: 4,
  unmatchedTracks: 0,
  failedTracks: 0,
  errorCode: null,
  createdAtIso: "2026-03-05T00:00:00Z",
  completedAtIso: null,
  ...patch,
});

const overview = (history: ImportJob[]): ImportOverview => ({
  configured: false,
  connected: false,
  connectedAccountLabel: null,
  history,
});

afterEach(() => {
  vi.useRealTimers();
  vi.clearAllMocks();
  pageQueryClient.clear();
});

describe("the import screen", () => {
  it("keeps the history and the current import when reloading the overview fails", async () => {
    api.fetchImportOverview.mockResolvedValue({ ok: true, value: overview([job({}), job({ id: "j0", spotifyPlaylistName: "Old Mix", status: "completed" })]) });
    api.fetchImportJob.mockReturnValue(new Promise(() => {}));
    const { queryClient } = renderWithProviders(
      <>
        <ImportScreen />
        <OverviewStatus />
      </>,
      { route: "/import" },
    );
    expect(await screen.findByText("Old Mix")).toBeInTheDocument();
    expect(screen.getByTestId("import-job")).toHaveTextContent("Road Trip");

    api.fetchImportOverview.mockResolvedValue({
      ok: false,
      failure: { code: "network", message: "Connection lost.", httpStatus: null, retryAfterSeconds: null },
    });
    await queryClient.refetchQueries({ queryKey: ["import"] });
    await waitFor(() => expect(screen.getByTestId("overview-status")).toHaveTextContent("error"));

    expect(screen.queryByText("Connection lost.")).not.toBeInTheDocument();
    expect(screen.getByText("Old Mix")).toBeInTheDocument();
    expect(screen.getByTestId("import-job")).toHaveTextContent("Road Trip");
  });

  it("opens an imported playlist by its id as one path segment", async () => {
    const done = job({ status: "completed", targetPlaylistId: "mix/../../account?x=1" });
    api.fetchImportOverview.mockResolvedValue({ ok: true, value: overview([done]) });
    renderWithProviders(<ImportScreen />, { route: "/import" });
    const open = await screen.findByRole("link", { name: "Open" });
    expect(open).toHaveAttribute("href", "/playlist/mix%2F..%2F..%2Faccount%3Fx%3D1");
  });

  it("Dismiss pressed from the keyboard gives the focus to the screen's heading, not the page's body", async () => {
    api.fetchImportOverview.mockResolvedValue({ ok: true, value: overview([job({})]) });
    api.fetchImportJob.mockResolvedValue({ ok: true, value: { job: job({ status: "completed", processedTracks: 10 }) } });
    vi.useFakeTimers({ shouldAdvanceTime: true });
    const { user } = renderWithProviders(<ImportScreen />, { route: "/import" });
    await screen.findByTestId("import-job");
    // The running import is asked about again after the poll's pause, and then it has finished.
    await act(() => vi.advanceTimersByTimeAsync(POLL_INTERVAL_MS));
    vi.useRealTimers();
    const dismiss = await screen.findByRole("button", { name: "Dismiss" });
    dismiss.focus();
    await user.keyboard("{Enter}");
    expect(screen.queryByTestId("import-job")).toBeNull();
    expect(screen.getByRole("heading", { name: "Import your music", level: 1 })).toHaveFocus();
  });

  it("Disconnect pressed from the keyboard keeps the focus while it runs, then gives it to the heading of the view that follows", async () => {
    const connected = { ...overview([]), configured: true, connected: true, connectedAccountLabel: "demo" };
    api.fetchImportOverview.mockResolvedValue({ ok: true, value: connected });
    api.fetchSpotifyPlaylists.mockResolvedValue({ ok: true, value: { items: [], total: 0, offset: 0, limit: 20 } });
    let settle: (value: unknown) => void = () => {};
    api.disconnectSpotify.mockReturnValue(new Promise((resolve) => (settle = resolve)));
    // The disconnect marks the page's cache stale, so the screen reads from that cache here.
    const { user } = renderWithProviders(<ImportScreen />, { route: "/import", queryClient: pageQueryClient });
    const button = await screen.findByRole("button", { name: "Disconnect" });
    button.focus();
    await user.keyboard("{Enter}");
    expect(button).toHaveTextContent("Disconnecting…");
    expect(button).toHaveAttribute("aria-disabled", "true");
    expect(button).toBeEnabled();
    expect(button).toHaveFocus();
    await user.keyboard("{Enter}");
    expect(api.disconnectSpotify).toHaveBeenCalledTimes(1);
    api.fetchImportOverview.mockResolvedValue({ ok: true, value: { ...connected, connected: false } });
    await act(async () => settle({ ok: true, value: { disconnected: true } }));
    await waitFor(() => expect(screen.getByRole("heading", { name: "Import your music", level: 1 })).toHaveFocus());
  });
});
