import type { CSSProperties, ReactNode } from "react";
import * as Radix from "@radix-ui/react-radio-group";

export interface RadioGroupProps<T extends string> {
  /** The group's accessible name. */
  label: string;
  /** The checked option; one that no item carries leaves every item unchecked. */
  value: T;
  onChange: (value: T) => void;
  className?: string;
  children: ReactNode;
}

/**
 * Mutually exclusive options, one Tab stop: the arrow keys move to the next or
 * previous option and check it, wrapping at the ends; Space checks the focused one.
 */
export function RadioGroup<T extends string>({ label, value, onChange, className, children }: RadioGroupProps<T>) {
  return (
    <Radix.Root aria-label={label} value={value} onValueChange={(next) => onChange(next as T)} loop className={className}>
      {children}
    </Radix.Root>
  );
}

export interface RadioItemProps {
  value: string;
  /** The accessible name, when the visible content is not one (a swatch). */
  label?: string;
  title?: string;
  className?: string;
  style?: CSSProperties;
  children?: ReactNode;
  /** Other attributes for the item's button (data-* marks). */
  [data: `data-${string}`]: string | undefined;
}

/** One option of a `RadioGroup`: a button that is announced as a radio and shows `data-state="checked"`. */
export function RadioItem({ value, label, children, ...rest }: RadioItemProps) {
  return (
    <Radix.Item value={value} aria-label={label} {...rest}>
      {children}
    </Radix.Item>
  );
}
