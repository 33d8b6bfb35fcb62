import { useEffect, useRef, useState, type ReactNode } from "react";
import * as Dialog from "@radix-ui/react-dialog";
import { X } from "lucide-react";
import { twMerge } from "tailwind-merge";
import { useFocusReturn } from "./focus-return";

export interface ModalProps {
  isOpen: boolean;
  onClose: () => void;
  title?: string;
  children?: ReactNode;
  /** Extra classes of the dialog box (to widen it, for example). */
  className?: string;
  /** The dialog's name when it shows no title of its own and its heading does not name it. */
  label?: string;
  /** Whether a press on the backdrop closes it (a dialog holding work in progress keeps it off). */
  closeOnBackdrop?: boolean;
}

/**
 * A centred dialog over a dimmed backdrop. Focus moves into it, stays inside
 * while it is open and goes back to what had it before; Escape (for the
 * innermost layer only) or a press on the backdrop closes it.
 */
export function Modal({ isOpen, onClose, title, children, className, label, closeOnBackdrop = true }: ModalProps) {
  const content = useRef<HTMLDivElement>(null);
  const focusReturn = useFocusReturn(isOpen);
  const [headingId, setHeadingId] = useState<string | undefined>(undefined);
  // A click on the backdrop closes the dialog only when it also began there (not a drag out of the dialog).
  const pressOnBackdrop = useRef(false);

  useEffect(() => {
    if (!isOpen) return;
    const body = document.body;
    const previous = body.style.overflow;
    body.style.overflow = "hidden";
    return () => {
      body.style.overflow = previous;
    };
  }, [isOpen]);

  // Without a title the dialog is named by the first heading of its content.
  useEffect(() => {
    if (!isOpen || title || label) return;
    const frame = requestAnimationFrame(() => {
      const heading = content.current?.querySelector<HTMLElement>("h1, h2, h3");
      if (!heading) return;
      if (!heading.id) heading.id = `modal-heading-${Math.random().toString(36).slice(2)}`;
      setHeadingId(heading.id);
    });
    return () => cancelAnimationFrame(frame);
  }, [isOpen, title, label]);

  return (
    <Dialog.Root open={isOpen} onOpenChange={(open) => !open && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay
          data-testid="modal-backdrop"
          className="fixed inset-0 z-[300] flex items-center justify-center bg-black/60 p-4"
          onPointerDown={(event) => {
            pressOnBackdrop.current = event.target === event.currentTarget;
          }}
          onClick={(event) => {
            if (closeOnBackdrop && pressOnBackdrop.current && event.target === event.currentTarget) onClose();
            pressOnBackdrop.current = false;
          }}
        >
          <Dialog.Content
            ref={content}
            aria-modal="true"
            aria-describedby={undefined}
            onPointerDownOutside={(event) => event.preventDefault()}
            onOpenAutoFocus={focusReturn.onOpenAutoFocus}
            onCloseAutoFocus={focusReturn.onCloseAutoFocus}
            {...(title ? {} : label ? { "aria-label": label, "aria-labelledby": undefined } : { "aria-labelledby": headingId })}
            className={twMerge(
              "relative max-h-[calc(100vh-2rem)] w-full max-w-[28rem] overflow-y-auto rounded-xl bg-elevated p-6 text-fg shadow-2xl focus:outline-none",
              className,
            )}
          >
            {title && (
              <div className="mb-4 flex items-center justify-between gap-4">
                <Dialog.Title className="text-lg font-bold">{title}</Dialog.Title>
                <Dialog.Close
                  aria-label="Close"
                  className="rounded-full p-1 text-fg-muted hover:text-fg"
                >
                  <X aria-hidden className="size-5" />
                </Dialog.Close>
              </div>
            )}
            {children}
          </Dialog.Content>
        </Dialog.Overlay>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
