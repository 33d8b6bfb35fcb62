import type { ReactElement, ReactNode } from "react";
import * as Radix from "@radix-ui/react-popover";
import { twMerge } from "tailwind-merge";

export interface PopoverProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The button that opens it (rendered as it is; it gets the expanded state and the focus back on close). */
  trigger: ReactElement;
  /** The panel's accessible name. */
  label: string;
  side?: "top" | "bottom";
  align?: "start" | "center" | "end";
  /** Classes of the panel (its width, padding and colours). */
  className?: string;
  children?: ReactNode;
}

/**
 * A panel beside its button, above the page. Focus moves into it when it
 * opens and back to the button when it closes; Escape (for the innermost layer
 * only) or a press outside closes it.
 */
export function Popover({ open, onOpenChange, trigger, label, side = "bottom", align = "end", className, children }: PopoverProps) {
  return (
    <Radix.Root open={open} onOpenChange={onOpenChange}>
      <Radix.Trigger asChild>{trigger}</Radix.Trigger>
      <Radix.Portal>
        <Radix.Content
          aria-label={label}
          side={side}
          align={align}
          sideOffset={8}
          collisionPadding={8}
          className={twMerge(
            "z-[260] rounded-lg bg-elevated p-4 text-fg shadow-2xl ring-1 ring-ink/10 focus:outline-none",
            className,
          )}
        >
          {children}
        </Radix.Content>
      </Radix.Portal>
    </Radix.Root>
  );
}

export interface AnchoredListProps {
  open: boolean;
  onOpenChange: (open: boolean) => void;
  /** The combobox (a field or a button) that keeps the focus while the list is shown. */
  anchor: ReactElement;
  align?: "start" | "center" | "end";
  className?: string;
  children?: ReactNode;
}

/**
 * The list of a combobox, shown under it: the focus stays on the combobox,
 * which moves the highlight and handles Escape itself; a press outside both
 * closes it. The list is as wide as the combobox unless its classes say otherwise.
 */
export function AnchoredList({ open, onOpenChange, anchor, align = "start", className, children }: AnchoredListProps) {
  const isOnAnchor = (target: EventTarget | null) =>
    target instanceof Element && target.closest("[data-anchored-list-anchor]") !== null;
  return (
    <Radix.Root open={open} onOpenChange={onOpenChange}>
      <Radix.Anchor asChild data-anchored-list-anchor="">
        {anchor}
      </Radix.Anchor>
      <Radix.Portal>
        <Radix.Content
          // A combobox's list, not a dialog: what it holds is read through the combobox.
          role="presentation"
          align={align}
          sideOffset={4}
          collisionPadding={8}
          onOpenAutoFocus={(event) => event.preventDefault()}
          onEscapeKeyDown={(event) => event.preventDefault()}
          onCloseAutoFocus={(event) => event.preventDefault()}
          // Presses on the combobox itself are its own business (it opens, closes or types).
          onPointerDownOutside={(event) => isOnAnchor(event.target) && event.preventDefault()}
          onFocusOutside={(event) => isOnAnchor(event.target) && event.preventDefault()}
          className={twMerge("z-[260] text-fg focus:outline-none", className)}
        >
          {children}
        </Radix.Content>
      </Radix.Portal>
    </Radix.Root>
  );
}
