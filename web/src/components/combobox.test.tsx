import { afterEach, describe, expect, it, vi } from "vitest";
import { cleanup, screen } from "@testing-library/react";
import { useState } from "react";
import { renderWithProviders } from "../test/render";
import { AnchoredList } from "./Popover";
import { useComboboxList } from "./combobox";

const FRUITS = ["Apple", "Banana", "Cherry", "Damson"] as const;

/** A field or a select over four options; the select's value starts at "Cherry". */
function Harness({ kind, onChoose }: { kind: "field" | "select"; onChoose: (option: string) => void }) {
  const [open, setOpen] = useState(false);
  const list = useComboboxList({
    options: FRUITS,
    open,
    onOpenChange: setOpen,
    onChoose: (option) => {
      onChoose(option);
      setOpen(false);
    },
    kind,
    openAt: kind === "select" ? 2 : undefined,
  });
  const anchor =
    kind === "field" ? (
      <input {...list.combobox} aria-label="Fruit" onChange={() => setOpen(true)} />
    ) : (
      <button type="button" {...list.combobox} aria-label="Fruit">
        Cherry
      </button>
    );
  return (
    <>
      <AnchoredList open={open} onOpenChange={(opening) => !opening && list.show(false)} anchor={anchor}>
        <ul {...list.list} aria-label="Fruits">
          {FRUITS.map((fruit, index) => (
            <li key={fruit} {...list.option(index)}>
              {fruit}
            </li>
          ))}
        </ul>
      </AnchoredList>
      <button type="button">Elsewhere</button>
    </>
  );
}

function setup(kind: "field" | "select") {
  const chosen = vi.fn<(option: string) => void>();
  const { user } = renderWithProviders(<Harness kind={kind} onChoose={chosen} />);
  const box = screen.getByRole("combobox", { name: "Fruit" });
  box.focus();
  /** What the combobox says: closed, open with nothing highlighted, or the highlighted option. */
  const state = () => {
    if (box.getAttribute("aria-expanded") !== "true") return "closed";
    const id = box.getAttribute("aria-activedescendant");
    if (!id) return "open";
    const option = document.getElementById(id);
    expect(option?.getAttribute("aria-selected")).toBe("true");
    expect(screen.getAllByRole("option", { selected: true })).toHaveLength(1);
    return option?.textContent;
  };
  return { user, box, chosen, state };
}

describe("useComboboxList", () => {
  afterEach(cleanup);

  it.each<[kind: "field" | "select", keys: string, state: string, chosen: string | null]>([
    ["field", "{ArrowDown}", "open", null],
    ["field", "{ArrowDown}{ArrowDown}", "Apple", null],
    ["field", "{ArrowUp}{ArrowUp}", "Damson", null],
    ["field", "{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}{ArrowDown}", "Apple", null],
    ["field", "{ArrowDown}{ArrowDown}{End}", "Damson", null],
    ["field", "{ArrowDown}{ArrowUp}{Home}", "Apple", null],
    // Home and End stay the caret's until an option is highlighted.
    ["field", "{ArrowDown}{End}", "open", null],
    ["field", "{ArrowDown}{ArrowDown}{ArrowDown}{Enter}", "closed", "Banana"],
    ["field", "{ArrowDown}{Enter}", "open", null],
    ["field", "{ArrowDown}{ArrowDown}{Escape}", "closed", null],
    ["select", "{Enter}", "Cherry", null],
    ["select", " ", "Cherry", null],
    ["select", "{ArrowDown}", "Cherry", null],
    ["select", "{ArrowDown}{ArrowDown}", "Damson", null],
    ["select", "{ArrowDown}{ArrowDown}{ArrowDown}", "Apple", null],
    ["select", "{Enter}{Home}", "Apple", null],
    ["select", "{Enter}{ArrowUp}{Enter}", "closed", "Banana"],
    ["select", "{Enter}{End} ", "closed", "Damson"],
    ["select", "{Enter}{Escape}", "closed", null],
  ])("%s: %s leaves it %s", async (kind, keys, expected, choice) => {
    const { user, box, chosen, state } = setup(kind);
    await user.keyboard(keys);
    expect(state()).toBe(expected);
    expect(chosen.mock.calls.map(([option]) => option)).toEqual(choice === null ? [] : [choice]);
    expect(document.activeElement).toBe(box);
  });

  it.each(["field", "select"] as const)("%s: the list names its combobox's parts and closes on a press outside", async (kind) => {
    const { user, box, state } = setup(kind);
    await user.keyboard("{ArrowDown}");
    expect(box.getAttribute("aria-controls")).toBe(screen.getByRole("listbox", { name: "Fruits" }).id);
    await user.click(screen.getByRole("button", { name: "Elsewhere" }));
    expect(state()).toBe("closed");
    expect(screen.queryByRole("listbox")).toBeNull();
  });

  it.each(["field", "select"] as const)("%s: a click on an option chooses it and leaves the focus on the combobox", async (kind) => {
    const { user, box, chosen } = setup(kind);
    await user.keyboard("{ArrowDown}");
    await user.click(screen.getByRole("option", { name: "Damson" }));
    expect(chosen).toHaveBeenCalledWith("Damson");
    expect(document.activeElement).toBe(box);
  });

  it("a select opens and closes on its own click", async () => {
    const { user, box, state } = setup("select");
    await user.click(box);
    expect(state()).toBe("Cherry");
    await user.click(box);
    expect(state()).toBe("closed");
  });

  it("Tab closes the list and moves on", async () => {
    const { user, state } = setup("field");
    await user.keyboard("{ArrowDown}{ArrowDown}");
    await user.tab();
    expect(state()).toBe("closed");
    expect(document.activeElement).toBe(screen.getByRole("button", { name: "Elsewhere" }));
  });
});
