import { createContext, useContext, useRef, type CSSProperties, type ReactNode } from "react";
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

const ARROW_KEYS = new Set(["ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight"]);

/** Whether the next option to take the focus got it from an arrow key, so it is to be checked. */
const ArrowMove = createContext<{ current: boolean } | null>(null);

/**
 * Mutually exclusive options, one Tab stop: the arrow keys move to the next or
 * previous option and check it, wrapping at the ends; Space checks the focused one.
 */
export function RadioGroup<T extends string>({ label, value, onChange, className, children }: RadioGroupProps<T>) {
  // The primitive moves the focus a task after the key and checks the option it reaches only while
  // the key is still down; a key sent as a quick press and release (an assistive technology, a test
  // driver, a fast tap) would move without checking. The group checks it itself.
  const arrowMoveRef = useRef(false);
  return (
    <ArrowMove.Provider value={arrowMoveRef}>
      <Radix.Root
        aria-label={label}
        value={value}
        onValueChange={(next) => next !== value && onChange(next as T)}
        loop
        className={className}
        onKeyDown={(event) => {
          arrowMoveRef.current = ARROW_KEYS.has(event.key);
        }}
        onPointerDown={() => {
          arrowMoveRef.current = false;
        }}
      >
        {children}
      </Radix.Root>
    </ArrowMove.Provider>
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
  const arrowMoveRef = useContext(ArrowMove);
  return (
    <Radix.Item
      value={value}
      aria-label={label}
      {...rest}
      onFocus={(event) => {
        if (!arrowMoveRef?.current) return;
        arrowMoveRef.current = false;
        // The same path as a press, so that the group's onValueChange reports it.
        if (event.currentTarget.getAttribute("aria-checked") !== "true") event.currentTarget.click();
      }}
    >
      {children}
    </Radix.Item>
  );
}
