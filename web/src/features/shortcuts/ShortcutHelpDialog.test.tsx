import { act, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { renderWithProviders } from "../../test/render";
import { installShortcuts } from "./install";
import { ShortcutHelpDialog } from "./ShortcutHelpDialog";

const pressHelp = () => act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "/", ctrlKey: true, cancelable: true })));
const help = () => screen.queryByRole("dialog", { name: "Keyboard shortcuts" });

let removeShortcuts = () => {};
afterEach(() => removeShortcuts());

describe("the help shortcut where no help dialog is mounted", () => {
  // The onboarding page has the key handler but no help dialog; the main frame mounts one when onboarding ends.
  it("opens nothing, then or once the frame with the dialog shows", () => {
    removeShortcuts = installShortcuts(() => {});
    pressHelp();
    renderWithProviders(<ShortcutHelpDialog />);
    expect(help()).toBeNull();
    pressHelp();
    expect(help()).not.toBeNull();
  });

  it("a help left open when its dialog goes away does not show again with the next one", () => {
    removeShortcuts = installShortcuts(() => {});
    const first = renderWithProviders(<ShortcutHelpDialog />);
    pressHelp();
    expect(help()).not.toBeNull();
    first.unmount();
    renderWithProviders(<ShortcutHelpDialog />);
    expect(help()).toBeNull();
  });
});
