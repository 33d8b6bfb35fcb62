import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { act, fireEvent, render, screen } from "@testing-library/react";
import { ContextMenu, type ContextMenuState } from "./ContextMenu";

function Opener() {
  const [state, setState] = useState<ContextMenuState | null>(null);
  return (
    <>
      <button type="button" onClick={() => setState({ x: 10, y: 10, items: [{ id: "play", label: "Play now" }] })}>
        Row
      </button>
      <ContextMenu state={state} onClose={() => setState(null)} />
    </>
  );
}

/** The menu opened from the focused row, with the focus on its item; `prepare` sees the row first. */
async function openFromRow(prepare?: (row: HTMLElement) => void) {
  render(<Opener />);
  const row = screen.getByRole("button", { name: "Row" });
  prepare?.(row);
  row.focus();
  fireEvent.click(row);
  const item = await screen.findByRole("menuitem", { name: "Play now" });
  act(() => item.focus());
  return { row, item };
}

/**
 * The menu library hands the focus back a moment after a menu closes (a timer): the clock is held from
 * before the close, so that moment comes exactly when `theMomentLater` runs it, never by waiting.
 */
function holdTheClock() {
  vi.useFakeTimers();
}
const theMomentLater = () => act(() => vi.runAllTimers());

afterEach(() => vi.useRealTimers());

describe("the context menu", () => {
  it("gives the focus back to where it was opened from as Escape closes it, before anything else runs", async () => {
    const { row, item } = await openFromRow();
    holdTheClock();
    fireEvent.keyDown(item, { key: "Escape" });
    // No timer has run yet: a key pressed now goes to the row.
    expect(document.activeElement).toBe(row);
    expect(screen.queryByRole("menu")).toBeNull();

    // The menu opened again at once keeps the focus when the first one's late hand-back comes.
    fireEvent.click(row);
    const again = screen.getByRole("menuitem", { name: "Play now" });
    act(() => again.focus());
    theMomentLater();
    expect(document.activeElement).toBe(again);
    expect(screen.getByRole("menu")).toBeTruthy();
  });

  it("closes on a scroll that moves what it was opened from, and stays open on any other", async () => {
    let top = 100;
    await openFromRow((row) => {
      row.getBoundingClientRect = () => ({ left: 10, top, width: 80, height: 20 }) as DOMRect;
    });
    // Something else scrolled: the row is where it was.
    fireEvent.scroll(document.body);
    expect(screen.queryByRole("menu")).not.toBeNull();
    top = 60;
    fireEvent.scroll(document);
    expect(screen.queryByRole("menu")).toBeNull();
  });

  it("gives the focus back when it went with the menu", async () => {
    const { row, item } = await openFromRow();
    holdTheClock();
    fireEvent.click(item);
    theMomentLater();
    expect(screen.queryByRole("menu")).toBeNull();
    expect(document.activeElement).toBe(row);
  });
});
