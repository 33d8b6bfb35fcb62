import { useRef, type FocusEvent } from "react";
import { AnimatePresence, m } from "framer-motion";
import { CircleCheck, TriangleAlert, X } from "lucide-react";
import { useUIStore, type Toast } from "./ui-store";

/** Keeps an error toast up while it is pointed at or holds the focus (the store ignores this for other toasts). */
function useToastHold(id: number) {
  const holdToast = useUIStore((s) => s.holdToast);
  const releaseToast = useUIStore((s) => s.releaseToast);
  const inside = useRef({ pointer: false, focus: false });
  const update = (change: Partial<typeof inside.current>) => {
    inside.current = { ...inside.current, ...change };
    if (inside.current.pointer || inside.current.focus) holdToast(id);
    else releaseToast(id);
  };
  return {
    onMouseEnter: () => update({ pointer: true }),
    onMouseLeave: () => update({ pointer: false }),
    onFocus: () => update({ focus: true }),
    onBlur: (event: FocusEvent<HTMLElement>) => {
      if (!event.currentTarget.contains(event.relatedTarget as Node | null)) update({ focus: false });
    },
  };
}

/**
 * One toast. Its hold follows the pointer and the focus on this toast only: a toast dismissed from under
 * the pointer or the focus never sees them leave, and the next one must not inherit that. While it
 * leaves, the next toast is already the current one: its buttons and hold act on this toast alone.
 */
function ToastCard({ toast }: { toast: Toast }) {
  const dismiss = useUIStore((s) => s.dismissToast);
  const isError = toast.variant === "error";
  const hold = useToastHold(toast.id);
  return (
    <m.div
      role={isError ? "alert" : "status"}
      initial={{ opacity: 0, y: 12 }}
      animate={{ opacity: 1, y: 0 }}
      exit={{ opacity: 0, y: 12 }}
      transition={{ duration: 0.22 }}
      {...hold}
      className="pointer-events-auto flex max-w-md items-center gap-3 rounded-lg bg-elevated px-4 py-3 text-sm text-fg shadow-xl ring-1 ring-border-subtle"
    >
      {isError ? (
        <TriangleAlert aria-hidden className="size-4 shrink-0 text-danger" />
      ) : (
        <CircleCheck aria-hidden className="size-4 shrink-0 text-accent-bright" />
      )}
      <span className="min-w-0 break-words">{toast.message}</span>
      <button
        type="button"
        aria-label="Dismiss notification"
        onClick={() => dismiss(toast.id)}
        className="rounded p-1 text-fg-muted hover:text-fg"
      >
        <X aria-hidden className="size-4" />
      </button>
    </m.div>
  );
}

/** The one toast line, centred at the bottom of the window above the player bar. */
export function ToastHost() {
  const toast = useUIStore((s) => s.toast);
  return (
    <div
      className="pointer-events-none fixed inset-x-0 bottom-28 z-[100] flex justify-center px-4"
      aria-live={toast?.variant === "error" ? "assertive" : "polite"}
      data-testid="toast-host"
    >
      <AnimatePresence mode="wait">{toast && <ToastCard key={toast.id} toast={toast} />}</AnimatePresence>
    </div>
  );
}
