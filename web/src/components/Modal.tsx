import { useEffect, useId, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { twMerge } from "tailwind-merge";

export interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  title?: string;
  children?: ReactNode;
  /** Extra classes of the dialog box (to widen it, for example). */
  className?: string;
}

/** A centred dialog over a dimmed backdrop; Escape or a backdrop click closes it. */
export function Modal({ isOpen, onClose, title, children, className }: ModalProps) {
  const titleId = useId();

  useEffect(() => {
    if (!isOpen) return;
    const body = document.body;
    const previous = body.style.overflow;
    body.style.overflow = "hidden";
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.stopPropagation();
        onClose();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => {
      body.style.overflow = previous;
      window.removeEventListener("keydown", onKey);
    };
  }, [isOpen, onClose]);

  if (!isOpen) return null;
  return createPortal(
    <div className="fixed inset-0 z-[300] flex items-center justify-center p-4">
      <div aria-hidden data-testid="modal-backdrop" className="absolute inset-0 bg-black/60" onClick={onClose} />
      <div
        role="dialog"
        aria-modal="true"
        aria-labelledby={title ? titleId : undefined}
        className={twMerge(
          "relative max-h-[calc(100vh-2rem)] w-full max-w-[28rem] overflow-y-auto rounded-xl bg-[rgb(var(--qvn-elevated))] p-6 text-[rgb(var(--qvn-text))] shadow-2xl",
          className,
        )}
      >
        {title && (
          <div className="mb-4 flex items-center justify-between gap-4">
            <h2 id={titleId} className="text-lg font-bold">
              {title}
            </h2>
            <button
              type="button"
              aria-label="Close"
              onClick={onClose}
              className="rounded-full p-1 text-[rgb(var(--qvn-text-muted))] hover:text-[rgb(var(--qvn-text))]"
            >
              <X aria-hidden className="size-5" />
            </button>
          </div>
        )}
        {children}
      </div>
    </div>,
    document.body,
  );
}
