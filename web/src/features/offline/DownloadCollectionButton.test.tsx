import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { act, screen, waitFor } from "@testing-library/react";
import { setApiClient, type ApiClient } from "../../api/client";
import { useUIStore } from "../../components/ui-store";
import { installFakeBridge, type FakeBridge } from "../../test/fake-bridge";
import { renderWithProviders } from "../../test/render";
import { DownloadCollectionButton } from "./DownloadCollectionButton";
import { downloadMenuItem, downloadMenuLabel } from "./hooks";
import { downloadManager } from "./instance";
import { track } from "./testing";

let bridge: FakeBridge;
// Downloads of these ids finish at once; the others stay running.
const finishing = new Set<string>();

beforeAll(async () => {
  bridge = installFakeBridge();
  // As the shell does, a cancelled download ends with "cancelled".
  const running = new Map<string, (reason: unknown) => void>();
  bridge.on("offline_download", (args) => {
    const id = String(args.trackId);
    if (finishing.has(id)) return { fileName: `${id}.audio`, bytes: 10 };
    return new Promise((_resolve, reject) => running.set(id, reject));
  });
  bridge.on("offline_cancel", (args) => running.get(String(args.trackId))?.({ code: "cancelled", message: "Cancelled." }));
  setApiClient({
    request: async () => ({ ok: true, value: { success: true, data: [{ id: "x", downloadUrl: [{ quality: "96", url: "https://m/x" }] }] } }),
  } as unknown as ApiClient);
  await downloadManager().start();
});

afterEach(async () => {
  finishing.clear();
  await act(() => downloadManager().removeAll());
});

afterAll(() => {
  setApiClient(null);
  bridge.uninstall();
});

const button = () => screen.getByRole("button");

describe("DownloadCollectionButton", () => {
  it("downloads a collection, shows its progress, and removes it on the next click", async () => {
    finishing.add("a");
    const tracks = [track("a", { artworkUrl: "https://img/a.jpg" }), track("b")];
    const { user } = renderWithProviders(<DownloadCollectionButton kind="album" id="al1" title="Blue" tracks={tracks} />);
    expect(button()).toHaveAccessibleName("Download Blue");
    expect(button()).toHaveAttribute("title", "Download");

    await user.click(button());
    expect(useUIStore.getState().toast?.message).toBe("Downloading Blue");
    expect(downloadManager().store.getState().index.collections["album:al1"]).toMatchObject({
      kind: "album",
      title: "Blue",
      artworkUrl: "https://img/a.jpg",
      trackIds: ["a", "b"],
    });
    await waitFor(() => expect(screen.getByTestId("download-ring")).toHaveAttribute("data-progress", "0.500"));
    expect(button()).toHaveAccessibleName("Downloading Blue. Click to cancel.");
    expect(button()).toHaveAttribute("title", "Downloading");

    await user.click(button());
    expect(useUIStore.getState().toast?.message).toBe("Removed Blue from downloads");
    expect(button()).toHaveAccessibleName("Download Blue");
    expect(downloadManager().store.getState().index.tracks).toEqual({});
  });

  it("reads as downloaded once every song is done; Liked Songs carry no artwork", async () => {
    finishing.add("a").add("b");
    const { user } = renderWithProviders(
      <DownloadCollectionButton kind="liked" title="Liked Songs" tracks={[track("a", { artworkUrl: "https://img/a.jpg" }), track("b")]} />,
    );
    await user.click(button());
    await waitFor(() => expect(button()).toHaveAccessibleName("Remove download of Liked Songs"));
    expect(button()).toHaveAttribute("title", "Remove download");
    expect(downloadManager().store.getState().index.collections.liked?.artworkUrl).toBeNull();
  });

  it("is disabled without tracks", () => {
    renderWithProviders(<DownloadCollectionButton kind="playlist" id="p" title="Empty" tracks={[]} />);
    expect(button()).toBeDisabled();
  });

  it("follows its page's track list while stored, and never empties it from a page without tracks", async () => {
    const { user, rerender } = renderWithProviders(
      <DownloadCollectionButton kind="playlist" id="p1" title="Mix" tracks={[track("a"), track("b")]} />,
    );
    const stored = () => downloadManager().store.getState().index.collections["playlist:p1"]?.trackIds;
    await user.click(button());
    rerender(<DownloadCollectionButton kind="playlist" id="p1" title="Mix" tracks={[track("b"), track("c"), track("b")]} />);
    await waitFor(() => expect(stored()).toEqual(["b", "c"]));
    expect(Object.keys(downloadManager().store.getState().index.tracks).sort()).toEqual(["b", "c"]);
    rerender(<DownloadCollectionButton kind="playlist" id="p1" title="Mix" tracks={[]} />);
    await act(async () => {});
    expect(stored()).toEqual(["b", "c"]);
  });

  it("takes the page's new title when the playlist is renamed, its songs unchanged", async () => {
    const tracks = [track("a"), track("b")];
    const { user, rerender } = renderWithProviders(<DownloadCollectionButton kind="playlist" id="p1" title="Mix" tracks={tracks} />);
    await user.click(button());
    rerender(<DownloadCollectionButton kind="playlist" id="p1" title="Summer" tracks={tracks} />);
    await waitFor(() => expect(downloadManager().store.getState().index.collections["playlist:p1"]?.title).toBe("Summer"));
    expect(downloadManager().store.getState().index.collections["playlist:p1"]?.trackIds).toEqual(["a", "b"]);
  });
});

describe("the track menu's download item", () => {
  it.each([
    ["none", "Download"],
    ["queued", "Cancel download"],
    ["downloading", "Cancel download"],
    ["failed", "Cancel download"],
    ["done", "Remove download"],
  ] as const)("reads %s as %s", (state, label) => {
    expect(downloadMenuLabel(state)).toBe(label);
  });

  it("downloads a song without an entry and removes it otherwise", async () => {
    const song = track("m1");
    const download = downloadMenuItem(song, { disabled: true });
    expect(download).toMatchObject({ label: "Download", disabled: true });
    await act(async () => download.onSelect?.());
    expect(downloadManager().store.getState().index.tracks.m1?.pins).toEqual(["track"]);
    const cancel = downloadMenuItem(song);
    expect(cancel.label).toBe("Cancel download");
    await act(async () => cancel.onSelect?.());
    expect(downloadManager().store.getState().index.tracks.m1).toBeUndefined();
  });
});
