import { createContext, useContext, type ReactNode } from "react";
import * as Radix from "@radix-ui/react-tabs";

const Current = createContext<{ value: string; choose: (value: string) => void } | null>(null);

export interface TabsProps<T extends string> {
  /** The chosen tab. */
  value: T;
  onChange: (value: T) => void;
  /**
   * Arrow keys only move the focus and Enter or Space chooses, for tabs whose
   * choice loads something; otherwise the tab the focus reaches is chosen.
   */
  manual?: boolean;
  className?: string;
  children: ReactNode;
}

/**
 * A tab list with its panel: the list is one Tab stop (the chosen tab), the
 * arrow keys move between the tabs and wrap, Home and End go to the first and
 * the last; the panel is named by the chosen tab.
 */
export function Tabs<T extends string>({ value, onChange, manual = false, className, children }: TabsProps<T>) {
  const choose = (next: string) => next !== value && onChange(next as T);
  return (
    <Current.Provider value={{ value, choose }}>
      <Radix.Root
        value={value}
        onValueChange={choose}
        activationMode={manual ? "manual" : "automatic"}
        className={className}
      >
        {children}
      </Radix.Root>
    </Current.Provider>
  );
}

export function TabList({ label, className, children }: { label: string; className?: string; children: ReactNode }) {
  return (
    <Radix.List aria-label={label} loop className={className}>
      {children}
    </Radix.List>
  );
}

export function Tab({ value, className, children }: { value: string; className?: string; children: ReactNode }) {
  const current = useContext(Current);
  return (
    <Radix.Trigger
      value={value}
      className={className}
      // The primitive chooses on a pointer press and on Enter or Space; a bare click (what an
      // assistive technology's "press" sends) chooses too.
      onClick={(event) => event.currentTarget.getAttribute("aria-selected") !== "true" && current?.choose(value)}
    >
      {children}
    </Radix.Trigger>
  );
}

/** The chosen tab's panel; it is built afresh for each tab. */
export function TabPanel({ className, children }: { className?: string; children: ReactNode }) {
  const current = useContext(Current);
  if (current === null) return null;
  return (
    <Radix.Content key={current.value} value={current.value} className={className}>
      {children}
    </Radix.Content>
  );
}
