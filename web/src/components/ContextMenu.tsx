import { useCallback, useEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import * as Menu from "@radix-ui/react-dropdown-menu";
import { ChevronRight } from "lucide-react";
import { pointMenuOpeners } from "./focus-return";
import { estimateMenuHeight, MENU_WIDTH, placeMenu, type ContextMenuState, type MenuItem } from "./context-menu";

export type { ContextMenuState, MenuItem };

const SURFACE =
  "z-[9999] rounded-lg bg-elevated p-1.5 text-fg shadow-2xl ring-1 ring-border-subtle focus:outline-none";
const ROW =
  "flex h-9 cursor-default select-none items-center gap-3 rounded px-3 text-sm focus-ring-inset data-[highlighted]:bg-highlight data-[state=open]:bg-highlight aria-disabled:opacity-40";

function RowContent({ item, hasSub }: { item: MenuItem; hasSub: boolean }) {
  return (
    <>
      {item.icon && <span className="flex size-4 shrink-0 items-center justify-center">{item.icon}</span>}
      <span className="min-w-0 flex-1 truncate">{item.label}</span>
      {hasSub && <ChevronRight aria-hidden className="size-4" />}
    </>
  );
}

/**
 * One row. Disabled rows stay reachable by the arrow keys (and are announced
 * as disabled) but do nothing; a row with sub-items opens its submenu beside it.
 */
function Row({ item }: { item: MenuItem }) {
  if (item.separator) return <Menu.Separator className="my-1 h-px bg-border-subtle" />;
  const tone = item.destructive ? " text-danger" : "";
  const subItems = item.subItems ?? [];
  if (subItems.length > 0 && !item.disabled) return <SubRow item={item} subItems={subItems} tone={tone} />;
  return (
    <Menu.Item
      aria-disabled={item.disabled || undefined}
      aria-haspopup={subItems.length > 0 ? "menu" : undefined}
      textValue={item.label}
      onSelect={(event) => {
        if (item.disabled || subItems.length > 0) event.preventDefault();
        else item.onSelect?.();
      }}
      className={ROW + tone}
    >
      <RowContent item={item} hasSub={subItems.length > 0} />
    </Menu.Item>
  );
}

function SubRow({ item, subItems, tone }: { item: MenuItem; subItems: MenuItem[]; tone: string }) {
  const [open, setOpen] = useState(false);
  const trigger = useRef<HTMLDivElement>(null);
  return (
    <Menu.Sub open={open} onOpenChange={setOpen}>
      <Menu.SubTrigger ref={trigger} textValue={item.label} className={ROW + tone}>
        <RowContent item={item} hasSub />
      </Menu.SubTrigger>
      <Menu.Portal>
        <Menu.SubContent
          sideOffset={2}
          alignOffset={-6}
          collisionPadding={8}
          loop
          // Escape in a submenu goes back to its row, like ArrowLeft; only the innermost layer closes.
          onEscapeKeyDown={(event) => {
            event.preventDefault();
            setOpen(false);
            trigger.current?.focus();
          }}
          className={SURFACE}
          style={{ width: MENU_WIDTH }}
        >
          {subItems.map((sub) => (
            <Row key={sub.id} item={sub} />
          ))}
        </Menu.SubContent>
      </Menu.Portal>
    </Menu.Sub>
  );
}

export interface ContextMenuProps {
  state: ContextMenuState | null;
  onClose: () => void;
}

/**
 * The context menu at the pointer (or under the button that opened it), kept
 * inside the window, above everything. Arrow keys, Home/End and type-ahead
 * move through it; Enter, Space or a click choose; Escape, a press outside,
 * a scroll or a window resize close it, and focus goes back to where it was.
 */
export function ContextMenu({ state, onClose }: ContextMenuProps) {
  if (!state) return null;
  return <OpenMenu key={`${state.x},${state.y},${state.items.length}`} state={state} onClose={onClose} />;
}

/** Where an element is in the window, as text to compare. */
function placeOf(element: Element): string {
  const box = element.getBoundingClientRect();
  return `${box.left},${box.top}`;
}

function OpenMenu({ state, onClose }: { state: ContextMenuState; onClose: () => void }) {
  // The menu's content mounts a moment after the menu itself (through its portal).
  const [content, setContent] = useState<HTMLDivElement | null>(null);
  const [opener] = useState(() => state.opener ?? (document.activeElement instanceof HTMLElement ? document.activeElement : null));
  // What the menu stands by: the element it was opened from, else the one under its point. A scroll
  // that moves it takes the menu off its place and closes it; any other scroll leaves the menu open
  // (a list filling in elsewhere, or the view the menu opens in settling as it opens).
  const [anchor] = useState(() => {
    const element = opener && opener !== document.body ? opener : (document.elementFromPoint?.(state.x, state.y) ?? null);
    return element ? { element, at: placeOf(element) } : null;
  });
  const [height, setHeight] = useState(() => estimateMenuHeight(state.items.length));
  const { left, top } = placeMenu(state.x, state.y, height, { width: window.innerWidth, height: window.innerHeight });

  const attach = useCallback((node: HTMLDivElement | null) => {
    setContent(node);
    if (node?.offsetHeight) setHeight(node.offsetHeight);
  }, []);

  // The first row is active when the menu opens (also when a pointer opened it).
  useEffect(() => {
    const frame = requestAnimationFrame(() => content?.querySelector<HTMLElement>('[role="menuitem"]')?.focus());
    return () => cancelAnimationFrame(frame);
  }, [content]);

  useEffect(() => {
    const onScroll = (event: Event) => {
      if (event.target instanceof Node && content?.contains(event.target)) return;
      if (anchor && placeOf(anchor.element) === anchor.at) return;
      onClose();
    };
    const onResize = () => onClose();
    window.addEventListener("resize", onResize);
    document.addEventListener("scroll", onScroll, true);
    return () => {
      window.removeEventListener("resize", onResize);
      document.removeEventListener("scroll", onScroll, true);
    };
  }, [onClose, content, anchor]);

  return (
    <Menu.Root open modal={false} onOpenChange={(open) => !open && onClose()}>
      {/* The point the menu hangs from is a point of the window, so it lives in the document's body like
          the menu: inside a view that is moved (the full-screen player sliding in), a fixed element is
          placed from that view instead of the window, and the menu would open off its place, even
          outside the window where no pointer reaches it. */}
      {createPortal(
        <Menu.Trigger asChild>
          <span
            ref={(node) => {
              if (node && opener) pointMenuOpeners.set(node, opener);
            }}
            aria-hidden
            tabIndex={-1}
            style={{ position: "fixed", left, top, width: 0, height: 0 }}
          />
        </Menu.Trigger>,
        document.body,
      )}
      <Menu.Portal>
        <Menu.Content
          ref={attach}
          data-testid="context-menu"
          side="bottom"
          align="start"
          sideOffset={0}
          avoidCollisions={false}
          loop
          onContextMenu={(event) => event.preventDefault()}
          // Escape gives the focus back at once: the menu library does it a moment after the menu goes,
          // and a key pressed in that moment would land on the page instead of where the menu came from.
          onEscapeKeyDown={() => {
            if (opener?.isConnected) opener.focus({ preventScroll: true });
          }}
          // That moment later, the focus goes back only if it went with the menu: by then a key or a
          // click may have put it somewhere else (a dialog, the next menu), and it stays there.
          onCloseAutoFocus={(event) => {
            event.preventDefault();
            const active = document.activeElement;
            if ((active === null || active === document.body) && opener?.isConnected) opener.focus({ preventScroll: true });
          }}
          className={`${SURFACE} origin-top-left animate-[qvn-menu-in_0.12s_ease-out]`}
          style={{ width: MENU_WIDTH }}
        >
          {state.items.map((item) => (
            <Row key={item.id} item={item} />
          ))}
        </Menu.Content>
      </Menu.Portal>
    </Menu.Root>
  );
}
