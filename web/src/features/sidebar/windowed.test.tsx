import { useRef } from "react";
import { describe, expect, it } from "vitest";
import { act, screen } from "@testing-library/react";
import { DndContext } from "@dnd-kit/core";
import { SortableContext } from "@dnd-kit/sortable";
import { renderWithProviders } from "../../test/render";
import { buildSidebarItems, type SidebarItem } from "./items";
import { CARD_GAP_PX, CARD_MIN_PX, entryTarget, gridColumns, SIDEBAR_OVERSCAN, WindowedEntries } from "./WindowedEntries";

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

  it("is one Tab stop, walked with the arrow keys in its order past the drawn entries, however fast the presses come", async () => {
    const items = many(1850);
    renderWithProviders(<Harness items={items} />);
    const drawn = shownIds().length;
    const entry = (id: string) => document.querySelector<HTMLElement>(`[data-item-id="${id}"]`)!;
    const tabStops = () => [...document.querySelectorAll('[data-item-id][tabindex="0"]')].map((e) => e.getAttribute("data-item-id"));
    expect(tabStops()).toEqual([items[0]!.id]);
    const press = (count: number, key: string) =>
      // All the presses arrive before the list draws again.
      act(() => {
        for (let i = 0; i < count; i++)
          document.activeElement!.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
      });
    entry(items[0]!.id).focus();
    await press(drawn + 40, "ArrowDown");
    expect(document.activeElement?.getAttribute("data-item-id")).toBe(items[drawn + 40]!.id);
    await press(10, "ArrowUp");
    expect(document.activeElement?.getAttribute("data-item-id")).toBe(items[drawn + 30]!.id);
    expect(tabStops()).toEqual([items[drawn + 30]!.id]);
    expect(shownIds().length).toBeLessThanOrEqual(drawn + SIDEBAR_OVERSCAN);
    await press(1, "End");
    expect(document.activeElement?.getAttribute("data-item-id")).toBe(items.at(-1)!.id);
    await press(1, "Home");
    expect(document.activeElement?.getAttribute("data-item-id")).toBe(items[0]!.id);
  });

  it("keeps the entry holding the Tab stop in the document when the list scrolls away from it", async () => {
    const items = many(1850);
    renderWithProviders(<Harness items={items} />);
    const entry = (id: string) => document.querySelector<HTMLElement>(`[data-item-id="${id}"]`)!;
    entry(items[0]!.id).focus();
    await act(() => {
      entry(items[0]!.id).dispatchEvent(new KeyboardEvent("keydown", { key: "ArrowDown", bubbles: true, cancelable: true }));
    });
    await act(() => {
      document.querySelector("nav")!.scrollTo({ top: 64 * 1500 });
    });
    expect(shownIds()).toContain(items[1]!.id);
    expect(shownIds()).toContain(items[1500]!.id);
  });

  it.each([
    ["an entry in the middle", "p1", "p2"],
    ["the last entry", "p4", "p3"],
  ])("gives the focus to the entry in its place when %s that had it leaves the list", (_case, gone, next) => {
    const items = many(5);
    const { rerender } = renderWithProviders(<Harness items={items} />);
    act(() => document.querySelector<HTMLElement>(`[data-item-id="${gone}"]`)!.focus());
    rerender(<Harness items={items.filter((item) => item.id !== gone)} />);
    expect(document.activeElement?.getAttribute("data-item-id")).toBe(next);
    expect([...document.querySelectorAll('[data-item-id][tabindex="0"]')].map((e) => e.getAttribute("data-item-id"))).toEqual([next]);
  });

  it("leaves the focus where it went when the entry that had it leaves the list", () => {
    const items = many(5);
    const { rerender } = renderWithProviders(
      <>
        <Harness items={items} />
        <input aria-label="elsewhere" />
      </>,
    );
    act(() => document.querySelector<HTMLElement>('[data-item-id="p1"]')!.focus());
    act(() => screen.getByLabelText("elsewhere").focus());
    rerender(
      <>
        <Harness items={items.filter((item) => item.id !== "p1")} />
        <input aria-label="elsewhere" />
      </>,
    );
    expect(document.activeElement).toBe(screen.getByLabelText("elsewhere"));
  });

  it("shows every entry of a short list", () => {
    const items = many(5);
    renderWithProviders(<Harness items={items} />);
    expect(shownIds()).toEqual(items.map((item) => item.id));
  });
});

describe("entryTarget", () => {
  it.each([
    ["ArrowDown", 0, 1, 1],
    ["ArrowUp", 0, 1, 0],
    ["ArrowDown", 9, 1, 9],
    ["ArrowRight", 3, 1, null],
    ["Home", 5, 1, 0],
    ["End", 2, 1, 9],
    ["Tab", 2, 1, null],
    ["ArrowDown", 1, 3, 4],
    ["ArrowDown", 8, 3, 9],
    ["ArrowUp", 2, 3, 0],
    ["ArrowRight", 2, 3, 3],
    ["ArrowLeft", 0, 3, 0],
  ] as const)("%s from entry %s of ten in %s column(s) goes to %s", (key, from, columns, expected) => {
    expect(entryTarget(key, from, 10, columns)).toBe(expected);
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
