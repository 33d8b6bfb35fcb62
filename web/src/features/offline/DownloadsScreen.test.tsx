import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { act, screen, waitFor } from "@testing-library/react";
import { setApiClient, type ApiClient } from "../../api/client";
import { installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { renderWithProviders } from "../../test/render";
import { DownloadsScreen } from "./DownloadsScreen";
import { downloadManager } from "./instance";
import { track } from "./testing";

let bridge: FakeBridge;

beforeAll(async () => {
  bridge = installFakeBridge();
  // Downloads stay running until cancelled, as the shell ends a cancelled one; a "refused" song is
  // refused once, and its next try runs.
  const running = new Map<string, (reason: unknown) => void>();
  const refused = new Set<string>();
  bridge.on("offline_download", (args) => {
    const id = String(args.trackId);
    if (id.startsWith("refused") && !refused.has(id)) {
      refused.add(id);
      return Promise.reject({ code: "forbidden", message: "This song can't be downloaded." });
    }
    return new Promise((_resolve, reject) => running.set(id, reject));
  });
  bridge.on("offline_cancel", (args) => running.get(String(args.trackId))?.({ code: "cancelled", message: "Cancelled." }));
  setApiClient({
    request: async () => ({ ok: true, value: { success: true, data: [{ id: "x", downloadUrl: [{ quality: "96", url: "https://m/x" }] }] } }),
  } as unknown as ApiClient);
  await downloadManager().start();
});

afterAll(() => {
  setApiClient(null);
  bridge.uninstall();
});

describe("DownloadsScreen", () => {
  it("removing a song from the keyboard leaves the focus on the next row's Remove, then on the heading", async () => {
    await act(() => downloadManager().downloadTracks([track("a"), track("b"), track("c")]));
    const { user } = renderWithProviders(<DownloadsScreen TrackList={() => null} />);
    const removeButtons = () => screen.queryAllByRole("button", { name: /^Remove (?!all)/ });
    await waitFor(() => expect(removeButtons()).toHaveLength(3));
    for (const left of [2, 1, 0]) {
      removeButtons()[0]!.focus();
      await user.keyboard("{Enter}");
      await waitFor(() => expect(removeButtons()).toHaveLength(left));
      if (left > 0) expect(document.activeElement).toBe(removeButtons()[0]);
      else expect(document.activeElement).toBe(screen.getByRole("heading", { name: "Downloads", level: 1 }));
    }
  });

  it("removing all downloads from the keyboard leaves the focus on the heading, not the page", async () => {
    await act(() => downloadManager().downloadTracks([track("d"), track("e")]));
    const { user } = renderWithProviders(<DownloadsScreen TrackList={() => null} />);
    screen.getByRole("button", { name: "Remove all downloads" }).focus();
    await user.keyboard("{Enter}");
    await user.click(screen.getByRole("button", { name: "Remove all" }));
    await waitFor(() => expect(screen.queryByRole("button", { name: "Remove all downloads" })).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("heading", { name: "Downloads", level: 1 })));
  });

  it("Retry all from the keyboard leaves the focus on the heading once the failed songs are on their way", async () => {
    await act(() => downloadManager().downloadTracks([track("refused-1"), track("refused-2")]));
    const { user } = renderWithProviders(<DownloadsScreen TrackList={() => null} />);
    const retry = await screen.findByRole("button", { name: "Retry all" });
    retry.focus();
    await user.keyboard("{Enter}");
    await waitFor(() => expect(screen.queryByRole("button", { name: "Retry all" })).toBeNull());
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole("heading", { name: "Downloads", level: 1 })));
    await act(() => downloadManager().removeAll());
  });
});
