import { act, fireEvent, render, screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { ShelfScroller } from "./ShelfScroller";

/** A shelf whose row is 1,000 px of content in a 400 px window, scrolled to `scrollLeft`; each scroll is instant. */
function renderShelf(scrollLeft: number) {
  const view = render(
    <ShelfScroller title="Trending now">
      <div>one</div>
      <div>two</div>
    </ShelfScroller>,
  );
  const row = view.container.querySelector<HTMLElement>(".overflow-x-auto")!;
  let left = scrollLeft;
  Object.defineProperty(row, "scrollWidth", { value: 1000 });
  Object.defineProperty(row, "clientWidth", { value: 400 });
  Object.defineProperty(row, "scrollLeft", { get: () => left });
  row.scrollBy = ((options: ScrollToOptions) => {
    left = Math.min(600, Math.max(0, left + (options.left ?? 0)));
    fireEvent.scroll(row);
  }) as typeof row.scrollBy;
  fireEvent.scroll(row);
  return row;
}

describe("ShelfScroller", () => {
  it.each([
    { pressed: "forwards", from: 300, other: "backwards" },
    { pressed: "backwards", from: 300, other: "forwards" },
  ])("the $pressed button that goes at the row's end hands the focus to the $other button", ({ pressed, from, other }) => {
    renderShelf(from);
    const button = screen.getByRole("button", { name: `Scroll Trending now ${pressed}` });
    button.focus();
    act(() => button.click());
    expect(screen.queryByRole("button", { name: `Scroll Trending now ${pressed}` })).toBeNull();
    expect(document.activeElement).toBe(screen.getByRole("button", { name: `Scroll Trending now ${other}` }));
  });
});
