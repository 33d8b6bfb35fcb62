import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { screen, waitFor, within } from "@testing-library/react";
import { renderWithProviders } from "../../test/render";
import { AppearanceSection } from "./AppearanceSection";
import { appearanceSettings } from "./store";

const checkedIn = (group: string) =>
  within(screen.getByRole("radiogroup", { name: group }))
    .getAllByRole("radio")
    .filter((radio) => radio.getAttribute("aria-checked") === "true")
    .map((radio) => radio.getAttribute("aria-label") ?? radio.textContent);

describe("AppearanceSection radio groups", () => {
  beforeEach(() => appearanceSettings.update({ background: "gradient" }));
  afterEach(() => appearanceSettings.clear());

  it.each<[group: string, from: string, keys: string, checked: string]>([
    ["Theme", "Dark", "{ArrowRight}", "Light"],
    ["Theme", "Dark", "{ArrowDown}{ArrowDown}", "System"],
    ["Theme", "Dark", "{ArrowLeft}", "System"],
    ["Theme", "Dark", "{ArrowUp}", "System"],
    ["Theme", "Dark", "{ArrowRight}{ArrowRight}{ArrowRight}", "Dark"],
    ["Accent colour", "Green", "{ArrowRight}{ArrowRight}", "Blue"],
    ["Accent colour", "Green", "{ArrowLeft}", "Gold"],
    ["Background", "Gradient", "{ArrowLeft}", "Playing artwork"],
    ["Gradient", "Aurora", "{ArrowRight}", "Midnight"],
    ["Cards", "Glass", "{ArrowDown}", "Solid"],
    ["Player", "Floating", "{ArrowRight}", "Docked"],
  ])("%s: from %s, %s checks and focuses %s", async (group, from, keys, checked) => {
    const { user } = renderWithProviders(<AppearanceSection />);
    within(screen.getByRole("radiogroup", { name: group }))
      .getByRole("radio", { name: from })
      .focus();
    // The group moves the focus a task after the key. Each key is pressed and released at once, as an
    // assistive technology sends it: the option reached is checked all the same.
    for (const [key] of keys.matchAll(/\{[^}]+\}/g)) {
      const before = document.activeElement;
      await user.keyboard(key);
      await waitFor(() => expect(document.activeElement).not.toBe(before));
    }
    expect(checkedIn(group)).toEqual([checked]);
    expect(document.activeElement).toBe(screen.getByRole("radiogroup", { name: group }).querySelector('[aria-checked="true"]'));
  });

  it("is one Tab stop per group, on the checked option, both ways", async () => {
    appearanceSettings.update({ mode: "light", accent: "teal" });
    const { user } = renderWithProviders(<AppearanceSection />);
    screen.getByRole("radio", { name: "Light" }).focus();
    await user.tab();
    expect(document.activeElement).toBe(screen.getByRole("radio", { name: "Teal" }));
    await user.tab({ shift: true });
    expect(document.activeElement).toBe(screen.getByRole("radio", { name: "Light" }));
  });

  it("checks with Space and with a click", async () => {
    const { user } = renderWithProviders(<AppearanceSection />);
    await user.click(screen.getByRole("radio", { name: "Outline" }));
    expect(appearanceSettings.getState().value.cardStyle).toBe("outline");
    screen.getByRole("radio", { name: "Docked" }).focus();
    await user.keyboard(" ");
    expect(appearanceSettings.getState().value.playerStyle).toBe("docked");
  });
});
