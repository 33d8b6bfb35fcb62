// A combobox and its list: the focus stays on the combobox (a text field, or a button that only picks a
// value), which names the highlighted option with aria-activedescendant and takes the list's keys:
// Up and Down move the highlight round the list, Home and End go to its ends, Enter chooses, Escape
// and Tab close. The list itself is shown by `AnchoredList`, which also closes it on a press outside.

import { useId, useState, type KeyboardEvent, type MouseEvent, type PointerEvent } from "react";

export interface ComboboxListOptions<T> {
  /** The options, in the list's order. */
  options: readonly T[];
  /** Whether the list is shown (the caller may also hide it while it has nothing to show). */
  open: boolean;
  onOpenChange: (open: boolean) => void;
  onChoose: (option: T, index: number) => void;
  /**
   * "field": a text field; Home and End move its caret until an option is highlighted.
   * "select": a button that picks a value; a click (Enter or Space) and the arrows open the list.
   */
  kind: "field" | "select";
  /** The option highlighted as the list opens from the keyboard (a select's current value); none by default. */
  openAt?: number;
}

/** A new index after `key`, round the list; null when the key does not move the highlight. */
export function moveActive(key: string, active: number, count: number): number | null {
  if (count === 0) return null;
  switch (key) {
    case "ArrowDown":
      return active < 0 || active >= count - 1 ? 0 : active + 1;
    case "ArrowUp":
      return active <= 0 ? count - 1 : active - 1;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return null;
  }
}

export function useComboboxList<T>({ options, open, onOpenChange, onChoose, kind, openAt = -1 }: ComboboxListOptions<T>) {
  const listId = useId();
  const [active, setActive] = useState(-1);
  const count = options.length;
  // A highlight past the end (the list got shorter) counts as none.
  const current = open && active < count ? active : -1;
  const optionId = (index: number) => `${listId}-${index}`;

  const show = (shown: boolean) => {
    setActive(shown ? Math.min(openAt, count - 1) : -1);
    onOpenChange(shown);
  };

  const choose = (index: number) => {
    const option = options[index];
    if (option === undefined) return;
    setActive(-1);
    onChoose(option, index);
  };

  const onKeyDown = (event: KeyboardEvent) => {
    const { key } = event;
    if (!open) {
      // A select's Enter and Space reach it as the button's click.
      if (key === "ArrowDown" || key === "ArrowUp") {
        event.preventDefault();
        show(true);
      }
      return;
    }
    if (key === "Escape") {
      event.preventDefault();
      // Only this layer closes: the dialog or panel under the list stays.
      event.stopPropagation();
      show(false);
      return;
    }
    if (key === "Tab") {
      show(false);
      return;
    }
    if (key === "Enter" || (kind === "select" && key === " ")) {
      if (current >= 0) {
        event.preventDefault();
        choose(current);
      } else if (kind === "select") {
        event.preventDefault();
        show(false);
      }
      return;
    }
    if (kind === "field" && (key === "Home" || key === "End") && current < 0) return;
    const next = moveActive(key, current, count);
    if (next !== null) {
      event.preventDefault();
      setActive(next);
    }
  };

  return {
    listId,
    /** The highlighted option's index, -1 for none. */
    active: current,
    setActive,
    /** Opens or closes the list, highlighting `openAt` as it opens. */
    show,
    combobox: {
      role: "combobox" as const,
      "aria-expanded": open,
      "aria-controls": listId,
      "aria-haspopup": "listbox" as const,
      "aria-activedescendant": current >= 0 ? optionId(current) : undefined,
      onKeyDown,
      onClick: kind === "select" ? () => show(!open) : undefined,
    },
    list: { id: listId, role: "listbox" as const },
    option: (index: number) => ({
      id: optionId(index),
      role: "option" as const,
      "aria-selected": index === current,
      onPointerMove: () => {
        if (index !== current) setActive(index);
      },
      // The focus stays on the combobox.
      onPointerDown: (event: PointerEvent) => event.preventDefault(),
      onMouseDown: (event: MouseEvent) => event.preventDefault(),
      onClick: () => choose(index),
    }),
  };
}
