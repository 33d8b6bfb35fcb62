import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { renderWithProviders } from "../../../test/render";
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
