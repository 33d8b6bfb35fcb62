import { fireEvent, screen, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import type { MeResponse } from "../../../api/account-contracts";
import { setApiClient, type ApiClient } from "../../../api/client";
import { createTestQueryClient, renderWithProviders } from "../../../test/render";
import { playerStore } from "../playerStore";
import { createSoundSettingsStore } from "../soundSettings";
import { EqualizerPanel } from "./EqualizerPanel";

function panelWith(names: string[]) {
  const store = createSoundSettingsStore({ storage: null, save: () => Promise.resolve(true), now: () => Date.now(), random: Math.random });
  for (const name of names) {
    store.getState().savePreset(name);
    store.getState().saveProfile(name);
  }
  return renderWithProviders(<EqualizerPanel store={store} />);
}

describe("deleting a saved preset or profile from the keyboard", () => {
  it.each(["preset", "profile"])("hands the focus to the next %s's delete button, else the previous one's, else the heading", async (kind) => {
    const { user } = panelWith(["One", "Two", "Three"]);
    const remove = (name: string) => screen.getByRole("button", { name: `Delete ${kind} ${name}` });
    const heading = screen.getByRole("heading", { name: kind === "preset" ? "Presets" : "Sound profiles" });
    for (const [pressed, next] of [
      ["Two", () => remove("Three")],
      ["Three", () => remove("One")],
      ["One", () => heading],
    ] as const) {
      remove(pressed).focus();
      await user.keyboard("{Enter}");
      expect(screen.queryByRole("button", { name: `Delete ${kind} ${pressed}` })).toBeNull();
      expect(next()).toHaveFocus();
    }
  });
});

describe("the playback preferences of the panel", () => {
  afterEach(() => setApiClient(null));

  it("an account without preferences yet gets them all with its first save, as the player uses them", async () => {
    const sent: unknown[] = [];
    setApiClient({
      request: (options: { method?: string; path: string; body?: unknown }) => {
        if (options.method === "PATCH" && options.path === "/api/v1/me") sent.push(options.body);
        return Promise.resolve({ ok: true, value: { ok: true } });
      },
    } as unknown as ApiClient);
    playerStore.getState().hydratePreferences({ volumeNormalization: true, autoplay: false, crossfadeSeconds: 6 });
    const queryClient = createTestQueryClient();
    const me: MeResponse = {
      user: { id: "u1", email: "a@b.test", displayName: "A", handle: "a", avatarUrl: null, bannerUrl: null, role: "user", tier: "free" },
      preferences: null,
      onboardedAt: null,
    };
    queryClient.setQueryData(["me"], me);
    const store = createSoundSettingsStore({ storage: null, save: () => Promise.resolve(true), now: () => Date.now(), random: Math.random });
    renderWithProviders(<EqualizerPanel store={store} />, { queryClient });
    fireEvent.change(screen.getByRole("slider", { name: "Crossfade" }), { target: { value: "3" } });
    await waitFor(() => expect(sent).toHaveLength(1));
    expect(sent[0]).toMatchObject({ crossfadeSeconds: 3, volumeNormalization: true, autoplay: false });
  });
});
