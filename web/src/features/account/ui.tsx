// Small pieces the account sections share.

import { useCallback, useEffect, useRef, useState, type ReactNode, type Ref } from "react";
import { m } from "framer-motion";
import { Loader2 } from "lucide-react";
import { twMerge } from "tailwind-merge";

/** How long a section's "saved" line stays. */
export const SAVED_MESSAGE_MS = 3_000;

export const fieldClass =
  "w-full rounded-md border border-border-subtle bg-inset px-3 py-2 text-sm text-fg placeholder:text-fg-muted focus:border-ink";

export const primaryButtonClass =
  "inline-flex items-center justify-center gap-2 rounded-full bg-ink px-5 py-2 text-sm font-bold text-paper transition-transform hover:scale-[1.02] disabled:cursor-not-allowed disabled:opacity-50 disabled:hover:scale-100 aria-disabled:cursor-not-allowed aria-disabled:opacity-50 aria-disabled:hover:scale-100";

export const quietButtonClass =
  "inline-flex items-center justify-center gap-2 rounded-full border border-border-muted px-4 py-1.5 text-sm font-semibold text-fg hover:border-ink disabled:cursor-not-allowed disabled:opacity-50 aria-disabled:cursor-not-allowed aria-disabled:opacity-50";

/** A section, fading in and rising 10 px as it is shown. */
export function SectionFrame({
  title,
  intro,
  children,
  aside,
  heading = true,
  headingRef,
}: {
  title: string;
  intro?: string;
  children: ReactNode;
  aside?: ReactNode;
  /** False when the section's own panels carry their headings. */
  heading?: boolean;
  /** Given when the focus may be put on the heading (a focused control of the section went away). */
  headingRef?: Ref<HTMLHeadingElement>;
}) {
  return (
    <m.section
      aria-label={title}
      initial={{ opacity: 0, y: 10 }}
      animate={{ opacity: 1, y: 0 }}
      transition={{ duration: 0.3 }}
      className="flex flex-col gap-5"
    >
      {heading && (
        <div className="flex items-start justify-between gap-4">
          <div>
            <h2 ref={headingRef} tabIndex={headingRef ? -1 : undefined} className="text-2xl font-bold">
              {title}
            </h2>
            {intro && <p className="mt-1 text-sm text-fg-muted">{intro}</p>}
          </div>
          {aside}
        </div>
      )}
      {children}
    </m.section>
  );
}

export function Card({ children, className }: { children: ReactNode; className?: string }) {
  return (
    <div className={twMerge("rounded-xl border border-border-subtle/50 bg-card/60 p-5", className)}>
      {children}
    </div>
  );
}

export function Spinner({ label }: { label?: string }) {
  return label ? (
    <Loader2 role="status" aria-label={label} className="size-4 animate-spin text-fg-muted" />
  ) : (
    <Loader2 aria-hidden className="size-4 animate-spin" />
  );
}

/** A message that clears itself a few seconds after it is set. */
export function useTransientMessage(durationMs: number = SAVED_MESSAGE_MS) {
  const [message, setMessage] = useState<string | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  useEffect(() => () => {
    if (timer.current !== null) clearTimeout(timer.current);
  }, []);
  const show = useCallback(
    (text: string | null) => {
      if (timer.current !== null) clearTimeout(timer.current);
      timer.current = null;
      setMessage(text);
      if (text !== null) {
        timer.current = setTimeout(() => {
          timer.current = null;
          setMessage(null);
        }, durationMs);
      }
    },
    [durationMs],
  );
  return [message, show] as const;
}
