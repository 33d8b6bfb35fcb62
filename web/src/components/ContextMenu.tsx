import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { m } from "framer-motion";
import { ChevronRight } from "lucide-react";
import {
  estimateMenuHeight,
  MENU_ROW_HEIGHT,
  MENU_WIDTH,
  nextActiveRow,
  placeMenu,
  SUBMENU_OFFSET,
  submenuOpensLeft,
  type ContextMenuState,
  type MenuItem,
} from "./context-menu";

export type { ContextMenuState, MenuItem };

function run(item: MenuItem | undefined, onClose: () => void): void {
  if (!item || item.disabled || item.separator || item.subItems?.length) return;
  item.onSelect?.();
  onClose();
}

function Row({
  item,
  active,
  onPoint,
  onClick,
}: {
  item: MenuItem;
  active: boolean;
  onPoint: () => void;
  onClick: () => void;
}) {
  if (item.separator) return <div role="separator" className="my-1 h-px bg-[rgb(var(--qvn-border-subtle))]" />;
  const hasSub = (item.subItems?.length ?? 0) > 0;
  return (
    <div
      role="menuitem"
      aria-disabled={item.disabled || undefined}
      aria-haspopup={hasSub ? "menu" : undefined}
      data-active={active || undefined}
      onPointerEnter={onPoint}
      onClick={onClick}
      className={`flex h-9 cursor-default select-none items-center gap-3 rounded px-3 text-sm ${
        active ? "bg-[rgb(var(--qvn-highlight))]" : ""
      } ${item.disabled ? "opacity-40" : ""} ${item.destructive ? "text-red-400" : ""}`}
    >
      {item.icon && <span className="flex size-4 shrink-0 items-center justify-center">{item.icon}</span>}
      <span className="min-w-0 flex-1 truncate">{item.label}</span>
      {hasSub && <ChevronRight aria-hidden className="size-4" />}
    </div>
  );
}

export interface ContextSubmenuProps {
  items: MenuItem[];
  onClose: () => void;
  parentIndex: number;
  onBack: () => void;
  openLeft: boolean;
}

/** The submenu of the active row; it takes the keyboard while shown. */
export function ContextSubmenu({ items, onClose, parentIndex, onBack, openLeft }: ContextSubmenuProps) {
  const [active, setActive] = useState(() => nextActiveRow(items, -1, 1));

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape" || event.key === "ArrowLeft") {
        event.preventDefault();
        event.stopImmediatePropagation();
        onBack();
      } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        event.stopImmediatePropagation();
        setActive((index) => nextActiveRow(items, index, event.key === "ArrowDown" ? 1 : -1));
      } else if (event.key === "Enter" || event.key === "ArrowRight") {
        event.preventDefault();
        event.stopImmediatePropagation();
        run(items[active], onClose);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [items, active, onBack, onClose]);

  return (
    <div
      role="menu"
      className="absolute rounded-lg bg-[rgb(var(--qvn-elevated))] p-1.5 shadow-2xl ring-1 ring-[rgb(var(--qvn-border-subtle))]"
      style={{ width: MENU_WIDTH, top: parentIndex * MENU_ROW_HEIGHT, left: openLeft ? -SUBMENU_OFFSET : SUBMENU_OFFSET }}
    >
      {items.map((item, index) => (
        <Row
          key={item.id}
          item={item}
          active={index === active && !item.separator}
          onPoint={() => setActive(index)}
          onClick={() => run(item, onClose)}
        />
      ))}
    </div>
  );
}

export interface ContextMenuProps {
  state: ContextMenuState | null;
  onClose: () => void;
}

/** The context menu at the pointer, kept inside the window, above everything. */
export function ContextMenu({ state, onClose }: ContextMenuProps) {
  if (!state) return null;
  return <OpenMenu key={`${state.x},${state.y},${state.items.length}`} state={state} onClose={onClose} />;
}

function OpenMenu({ state, onClose }: { state: ContextMenuState; onClose: () => void }) {
  const ref = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(() => estimateMenuHeight(state.items.length));
  const [active, setActive] = useState(0);
  const [submenuOpen, setSubmenuOpen] = useState(true);
  const viewport = { width: window.innerWidth, height: window.innerHeight };
  const { left, top } = placeMenu(state.x, state.y, height, viewport);

  useLayoutEffect(() => {
    const measured = ref.current?.offsetHeight;
    if (measured) setHeight(measured);
  }, [state]);

  useEffect(() => {
    const onPointerDown = (event: PointerEvent) => {
      if (ref.current && event.target instanceof Node && ref.current.contains(event.target)) return;
      onClose();
    };
    const onDismiss = () => onClose();
    document.addEventListener("pointerdown", onPointerDown, true);
    window.addEventListener("resize", onDismiss);
    document.addEventListener("scroll", onDismiss, true);
    return () => {
      document.removeEventListener("pointerdown", onPointerDown, true);
      window.removeEventListener("resize", onDismiss);
      document.removeEventListener("scroll", onDismiss, true);
    };
  }, [onClose]);

  const activeItem = state.items[active];
  const activeHasSub = (activeItem?.subItems?.length ?? 0) > 0 && !activeItem?.disabled;

  useEffect(() => {
    if (activeHasSub && submenuOpen) return; // the submenu has the keyboard
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        onClose();
      } else if (event.key === "ArrowDown" || event.key === "ArrowUp") {
        event.preventDefault();
        setSubmenuOpen(true);
        setActive((index) => nextActiveRow(state.items, index, event.key === "ArrowDown" ? 1 : -1));
      } else if (event.key === "Enter" || event.key === "ArrowRight") {
        event.preventDefault();
        if (activeHasSub) setSubmenuOpen(true);
        else run(activeItem, onClose);
      }
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [state.items, activeItem, activeHasSub, submenuOpen, onClose]);

  return createPortal(
    <m.div
      ref={ref}
      role="menu"
      data-testid="context-menu"
      initial={{ opacity: 0, scale: 0.96 }}
      animate={{ opacity: 1, scale: 1 }}
      transition={{ duration: 0.12 }}
      onContextMenu={(event) => event.preventDefault()}
      className="fixed z-[9999] rounded-lg bg-[rgb(var(--qvn-elevated))] p-1.5 text-[rgb(var(--qvn-text))] shadow-2xl ring-1 ring-[rgb(var(--qvn-border-subtle))]"
      style={{ left, top, width: MENU_WIDTH, transformOrigin: "top left" }}
    >
      {state.items.map((item, index) => (
        <Row
          key={item.id}
          item={item}
          active={index === active && !item.separator}
          onPoint={() => {
            setActive(index);
            setSubmenuOpen(true);
          }}
          onClick={() => run(item, onClose)}
        />
      ))}
      {activeHasSub && submenuOpen && activeItem?.subItems && (
        <ContextSubmenu
          key={activeItem.id}
          items={activeItem.subItems}
          onClose={onClose}
          parentIndex={active}
          onBack={() => setSubmenuOpen(false)}
          openLeft={submenuOpensLeft(left, viewport.width)}
        />
      )}
    </m.div>,
    document.body,
  );
}
