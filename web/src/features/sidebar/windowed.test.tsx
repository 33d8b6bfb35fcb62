import { useRef } from "react";
import { describe, expect, it } from "vitest";
import { act, screen } from "@testing-library/react";
import { DndContext } from "@dnd-kit/core";
import { SortableContext } from "@dnd-kit/sortable";
import { renderWithProviders } from "../../test/render";
import { buildSidebarItems, type SidebarItem } from "./items";
import { CARD_GAP_PX, CARD_MIN_PX, gridColumns, SIDEBAR_OVERSCAN, WindowedEntries } from "./WindowedEntries";

const many = (count: number): SidebarItem[] =>
  buildSidebarItems(
    {
      playlists: Array.from({ length: count }, (_, i) => ({
        id: `p${i}`,
        name: `Playlist ${String(i).padStart(4, "0")}`,
        description: null,
        artworkUrl: null,
        trackCount: 1,
        isCollaborative: false,
        isOwned: true,
        isPinned: false,
        excludeFromTaste: false,
        visibility: "public" as const,
      })),
      folders: [],
      albums: [],
      artists: [],
      likedTracksCount: 0,
      sidebarOrder: null,
    },
    { kind: "all", query: "", sort: "alpha" },
  );

function Harness({ items, asCard = false, draggingId = null }: { items: SidebarItem[]; asCard?: boolean; draggingId?: string | null }) {
  const scroller = useRef<HTMLElement | null>(null);
  // The document here lays nothing out: the scroll area is given the size it would have, and scrolls
  // as a browser's does, telling of it by a scroll event.
  const sized = (element: HTMLElement | null) => {
    if (element) {
      let top = 0;
      Object.defineProperty(element, "clientHeight", { configurable: true, value: 800 });
      Object.defineProperty(element, "clientWidth", { configurable: true, value: 340 });
      Object.defineProperty(element, "scrollTop", { configurable: true, get: () => top });
      Object.defineProperty(element, "scrollHeight", { configurable: true, get: () => parseFloat(element.querySelector("ul")?.style.height ?? "0") });
      element.scrollTo = ((options: ScrollToOptions) => {
        top = options.top ?? top;
        element.dispatchEvent(new Event("scroll"));
      }) as typeof element.scrollTo;
    }
    scroller.current = element;
  };
  return (
    <nav ref={sized}>
      <DndContext>
        <SortableContext items={items.map((item) => item.id)}>
          <WindowedEntries
            items={items}
            scrollRef={scroller}
            width={340}
            asCard={asCard}
            isExpanded={false}
            isCollapsed={false}
            viewMode="list"
            draggingId={draggingId}
          />
        </SortableContext>
      </DndContext>
    </nav>
  );
}

const shownIds = () => screen.getAllByTestId("sidebar-item").map((element) => element.getAttribute("data-item-id"));

describe("the windowed sidebar", () => {
  it.each([
    ["list", false, 1],
    ["grid", true, gridColumns(340, CARD_MIN_PX.normal, CARD_GAP_PX)],
  ])("puts only the first rows of a long %s in the document, in the list's order", (_name, asCard, columns) => {
    const items = many(1850);
    renderWithProviders(<Harness items={items} asCard={asCard} />);
    const shown = shownIds();
    expect(shown.length).toBeGreaterThan(0);
    expect(shown.length).toBeLessThanOrEqual((Math.ceil(800 / 64) + 2 * SIDEBAR_OVERSCAN) * columns);
    expect(shown).toEqual(items.slice(0, shown.length).map((item) => item.id));
  });

  it("keeps an entry being dragged in the document though its row is out of view", () => {
    const items = many(1850);
    renderWithProviders(<Harness items={items} draggingId="p1500" />);
    expect(shownIds()).toContain("p1500");
  });

  it("walks the list with Tab and Shift+Tab in its order past the drawn entries, however fast the presses come", async () => {
    const items = many(1850);
    renderWithProviders(<Harness items={items} />);
    const drawn = shownIds().length;
    const entry = (id: string) => document.querySelector<HTMLElement>(`[data-item-id="${id}"]`)!;
    const press = (count: number, shiftKey = false) =>
      // All the presses arrive before the list draws again.
      act(() => {
        for (let i = 0; i < count; i++)
          document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key: "Tab", shiftKey, bubbles: true, cancelable: true }));
      });
    entry("p0").focus();
    await press(drawn + 40);
    expect(document.activeElement?.getAttribute("data-item-id")).toBe(`p${drawn + 40}`);
    await press(10, true);
    expect(document.activeElement?.getAttribute("data-item-id")).toBe(`p${drawn + 30}`);
    expect(shownIds().length).toBeLessThanOrEqual(drawn + SIDEBAR_OVERSCAN);
  });

  it("shows every entry of a short list", () => {
    const items = many(5);
    renderWithProviders(<Harness items={items} />);
    expect(shownIds()).toEqual(items.map((item) => item.id));
  });
});

describe("gridColumns", () => {
  it.each([
    // Matches the style sheet's auto-fill: as many cards of the least width as fit with their gaps.
    [300, 150, 4, 1],
    [304, 150, 4, 2],
    [460, 150, 4, 3],
    [0, 150, 4, 1],
    [100, 150, 4, 1],
    [Number.NaN, 180, 4, 1],
  ])("%s px of cards at least %s px wide, %s px apart: %s columns", (width, min, gap, columns) => {
    expect(gridColumns(width, min, gap)).toBe(columns);
  });
});
